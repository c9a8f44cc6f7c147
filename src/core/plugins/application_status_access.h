// CApplicationStatusAccess: what the shell is showing, for plug-ins (through the C table of
// include/lumo/plugin.h) and for the shell itself (page saving reads CurrentUrl and
// CurrentTitle). The dispatcher records every page shown; the main window attaches its
// browser so that the document queries answer from the page on screen.
//
// Plug-ins call the queries from any thread. One recursive lock guards the stored values and
// the attached browser. Document reads run on the user-interface thread: a query from another
// thread posts the read to the UI loop and waits for it at most UiReadTimeout(), without
// holding the lock, so the UI thread can always take the lock meanwhile.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumo/plugin.h"

namespace lumo {

class CWebBrowser2;

class CApplicationStatusAccess {
 public:
  CApplicationStatusAccess();
  ~CApplicationStatusAccess();
  CApplicationStatusAccess(const CApplicationStatusAccess&) = delete;
  CApplicationStatusAccess& operator=(const CApplicationStatusAccess&) = delete;

  // The pointer handed to every plug-in; the same for the object's whole life.
  lumo_status_access* Interface();
  // The object behind a pointer that Interface() answered.
  static CApplicationStatusAccess* FromInterface(lumo_status_access* iface);

  // Keeps a copy of `installDir` and points the interface's public field at it. Earlier copies
  // stay alive until destruction: a plug-in may still hold the old pointer.
  void SetInstallDirectory(const std::string& installDir);
  // Records the page shown: URL, then title, then a copy of the post data (null empties it).
  void SetCurrentResource(const std::string& title, const std::string& url, const std::vector<unsigned char>* postData);
  // The browser whose document the Host* document queries read; null detaches. The owner must
  // detach before the browser is destroyed. UI thread.
  void AttachBrowser(CWebBrowser2* browser);
  CWebBrowser2* AttachedBrowser() const;

  // How long a query from another thread waits for the UI thread (about two seconds).
  void SetUiReadTimeout(std::chrono::milliseconds timeout);
  std::chrono::milliseconds UiReadTimeout() const;

  // The queries, in the order of the interface's slots. Null (nullopt) means "not available".
  std::string CurrentUrl();
  std::optional<std::vector<unsigned char>> CurrentPostData();
  std::string CurrentTitle();
  std::optional<std::string> CurrentHtmlString();
  std::optional<std::string> CurrentPlainText();
  std::optional<std::string> CurrentSelectText();
  std::string HostUrl();
  std::optional<std::vector<unsigned char>> HostPostData();
  std::optional<std::string> HostTitle();
  std::optional<std::string> HostHtmlString();
  std::optional<std::string> HostPlainText();
  std::optional<std::string> HostSelectText();

 private:
  enum class DocumentPart { Title, BodyHtml, PlainText, Selection };
  struct Shared;  // the lock and the attached browser, shared with pending UI reads
  struct Block;   // the C interface followed by a pointer back to this object

  std::optional<std::string> ReadDocument(DocumentPart part);
  static std::optional<std::string> ReadOnUiThread(Shared& shared, DocumentPart part);

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Block> block_;
  std::string title_;
  std::string url_;
  std::vector<unsigned char> postData_;
  std::vector<std::unique_ptr<std::string>> installDirectories_;
  std::chrono::milliseconds uiReadTimeout_{2000};
};

}  // namespace lumo
