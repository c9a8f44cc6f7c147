// CPopupBrowserDlg: a borderless secondary window showing one page, run modally inside its
// opener's before-navigate handler, with its own small set of command links.
//
// Openers fill the public fields and call DoModal. Result 1 means "show `page`" (a page or a
// command link handed back); any other result means nothing is to be done. Popups nest (a
// popup opens further popups for its own POPUP: and NEWWIN: links); the nesting depth is
// capped so that a page that keeps opening popups cannot exhaust the stack: DoModal refuses to
// run beyond the cap (answering 2), and an opener that wants to say why asks CanOpenAnother().
#pragma once

#include <memory>
#include <string>

#include "controls/web_browser.h"
#include "framework/dialog.h"

namespace lumo {

class CMainBrowserDlg;

class CPopupBrowserDlg : public CDialog, public IWebBrowserEvents {
 public:
  // Size of dialog template 130 in pixels (200 x 175 dialog units with an 8 x 16 cell).
  static constexpr Size kTemplateSize{400, 350};
  // Most popups that may run one inside the other.
  static constexpr int kMaxNesting = 16;
  // The opening tag that highlighted search terms are wrapped in.
  static constexpr const char* kHighlightTag = "<font color=\"FF5809\">";

  explicit CPopupBrowserDlg(CWnd* parent = nullptr);
  ~CPopupBrowserDlg() override;

  // Set by the opener before DoModal.
  // Swallow right-button presses and double-clicks. When the opener leaves it clear, DoModal
  // takes it from the main window's right-button flag, so popups filter right clicks exactly
  // when the title asked the main window to.
  bool rightButtonFilter = false;
  int largeWindow = 0;
  CMainBrowserDlg* mainWindow = nullptr;
  int handBack = 0;
  int navigating = 0;
  int height = 0;
  int width = 0;
  int x = 0;
  int y = 0;
  std::string pageBaseDirectory;
  std::string page;  // on result 1: what the opener is to show
  // The rights of the page that asked for this popup: its first navigation carries them, so a
  // popup opened on behalf of a page of the web has web rights.
  bool openerFromTitlePage = true;
  // On result 1: the rights of the page in which `page` was asked for.
  bool pageFromTitlePage = true;
  std::unique_ptr<CWebBrowser2> browser;
  // The window that opened this popup (the main window or another popup); centring falls
  // back on it when there is no parent, and on the innermost running dialog when this is
  // not set either.
  CWnd* opener = nullptr;

  // Runs the popup modally and answers its result (1: show `page`; 2: nothing to do). Beyond
  // the nesting cap the popup is not shown and the answer is 2.
  int DoModal();

  // Shows the page of a navigation that asked for a window of its own (`request.newWindow`)
  // in a popup over `opener`: sized and placed by the request (800 x 600, centred, where it
  // says nothing), following its own links (no hand-back); Escape or window.close() ends it.
  static void RunNewWindow(CWnd* opener, CMainBrowserDlg* mainWindow, const std::string& pageBaseDirectory,
                           const NavigationRequest& request);
  // Whether one more popup may be opened now (the nesting cap is not reached).
  static bool CanOpenAnother();
  // How many popups are running, one inside the other.
  static int Depth();
  // The innermost running popup, or null. UI thread only.
  static CPopupBrowserDlg* Innermost();

  void OnBeforeNavigate2(CWebBrowser2& dispatch, const NavigationRequest& request, bool& cancel) override;
  void OnNavigateComplete2(CWebBrowser2& dispatch, const std::string& url) override;
  void OnDocumentComplete(CWebBrowser2& dispatch, const std::string& url) override;
  void OnWindowClosing(CWebBrowser2& dispatch) override;

 protected:
  void DoDataExchange() override;
  bool OnInitDialog() override;
  void OnOK() override;      // Enter: result 2
  void OnCancel() override;  // Escape or a close request: result 2
  void OnDestroy() override;
  bool PreTranslateMessage(const Msg& msg) override;
  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;

 private:
  // Lays the window and the browser control out from the requested size and position.
  void Layout();
  // Runs a child popup for this popup's POPUP: (handBack set) or NEWWIN: link.
  void OpenChild(const std::string& keyword, const std::string& args, bool childHandsBack, bool fromTitlePage);

  CWnd* centreOver_ = nullptr;  // where the window is centred when it has no parent
  CPopupBrowserDlg* outer_ = nullptr;
};

}  // namespace lumo
