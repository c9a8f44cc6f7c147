// CPopupBrowserDlg: a borderless secondary window showing one page, run modally inside its
// opener's before-navigate handler, with its own small set of command links.
#pragma once

#include <memory>
#include <string>

#include "controls/web_browser.h"
#include "framework/dialog.h"

namespace lumo {

class CMainBrowserDlg;

class CPopupBrowserDlg : public CDialog, public IWebBrowserEvents {
 public:
  explicit CPopupBrowserDlg(CWnd* parent = nullptr);
  ~CPopupBrowserDlg() override;

  // Set by the opener before DoModal.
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
  std::unique_ptr<CWebBrowser2> browser;
  // The window that opened this popup (the main window or another popup); centring falls
  // back on it when there is no parent.
  CWnd* opener = nullptr;

  void OnBeforeNavigate2(CWebBrowser2& dispatch, const NavigationRequest& request, bool& cancel) override;
  void OnNavigateComplete2(CWebBrowser2& dispatch, const std::string& url) override;
  void OnDocumentComplete(CWebBrowser2& dispatch, const std::string& url) override;

 protected:
  void DoDataExchange() override;
  bool OnInitDialog() override;
  bool PreTranslateMessage(const Msg& msg) override;
  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace lumo
