// CPopupBrowserDlg: a borderless secondary window showing one page, run modally inside its
// opener's before-navigate handler, with its own small set of command links (PopupCommands).
//
// A popup is opened from a request value (popup_request.h) with OpenPopup. Result 1 means
// "show `page`" (a page or a command link handed back); any other result means nothing is to
// be done. Popups nest (a popup opens further popups for its own POPUP: and NEWWIN: links); the
// window stack (window_stack.h) caps the nesting so that a page that keeps opening popups
// cannot exhaust the stack: DoModal refuses to run beyond the cap (answering 2).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "controls/web_browser.h"
#include "framework/dialog.h"
#include "mainwindow/command_table.h"
#include "windows/popup_request.h"

namespace lumo {

class CMainBrowserDlg;
class CPopupBrowserDlg;

// Runs a popup for `request` modally and answers what it handed back, if it ended with result
// 1. `opener` is the window whose link asked (centring falls back on it when there is no
// `parent`, and on the innermost running dialog when it is null too); `mainWindow` is the main
// window whose music, pages and highlighting the popup's links act on (null: none).
std::optional<PopupHandBack> OpenPopup(const PopupRequest& request, CWnd* opener, CMainBrowserDlg* mainWindow,
                                       CWnd* parent = nullptr);

// The request for a navigation that asked for a window of its own (`request.newWindow`):
// sized and placed as the request says (800 x 600, centred, where it says nothing), following
// its own links (no hand-back).
PopupRequest NewWindowRequest(const std::string& pageBaseDirectory, const NavigationRequest& request);

// What one navigation of a popup hands the handlers of its command links.
struct PopupCall;
std::span<const CommandRow<PopupCall>> PopupCommands();

class CPopupBrowserDlg : public CDialog, public IWebBrowserEvents {
 public:
  // Size of dialog template 130 in pixels (200 x 175 dialog units with an 8 x 16 cell).
  static constexpr Size kTemplateSize{400, 350};

  explicit CPopupBrowserDlg(CWnd* parent = nullptr);
  CPopupBrowserDlg(const PopupRequest& request, CWnd* parent);
  ~CPopupBrowserDlg() override;

  // What the popup is to be (set before DoModal). The popup keeps its own copy: largeWindow
  // holds for the first layout only, and rightButtonFilter takes the main window's flag when
  // left clear.
  PopupRequest request;
  // The main window whose music, pages and highlighting this popup's links act on.
  CMainBrowserDlg* mainWindow = nullptr;
  // The window that opened this popup (the main window or another popup).
  CWnd* opener = nullptr;
  // Set while the popup's own navigation (its first page, an address from the socket) runs:
  // a hand-back popup lets that one through.
  bool navigating = false;
  // The popup's page: the request's first, and on result 1 what the opener is to show.
  std::string page;
  // On result 1: the rights of the page in which `page` was asked for.
  bool pageFromTitlePage = true;
  std::unique_ptr<CWebBrowser2> browser;

  // Runs the popup modally and answers its result (1: show `page`; 2: nothing to do). Beyond
  // the nesting cap the popup is not shown and the answer is 2.
  int DoModal();
  // Shows the popup modeless above `owner` (CDialog::Create) and returns at once; `ended` is
  // called from the loop once it has ended (Escape, Enter, window.close() in its page, its
  // owner's window gone). False, with nothing shown, beyond the cap on modeless windows.
  bool ShowModeless(CWnd* owner, std::function<void()> ended);

  // Shows the page of a navigation that asked for a window of its own in a popup over
  // `opener` (NewWindowRequest); Escape or window.close() ends it.
  static void RunNewWindow(CWnd* opener, CMainBrowserDlg* mainWindow, const std::string& pageBaseDirectory,
                           const NavigationRequest& request);

  void OnBeforeNavigate2(CWebBrowser2& dispatch, const NavigationRequest& request, bool& cancel) override;
  void OnNavigateComplete2(CWebBrowser2& dispatch, const std::string& url) override;
  void OnDocumentComplete(CWebBrowser2& dispatch, const std::string& url) override;
  void OnWindowClosing(CWebBrowser2& dispatch) override;

  // Ends the popup with result 1: its opener is to show `address`, with `fromTitlePage`'s rights.
  void HandBack(const std::string& address, bool fromTitlePage);
  // Runs a child popup for this popup's POPUP: (handBack set) or NEWWIN: link.
  void OpenChild(const std::string& args, bool childHandsBack, bool fromTitlePage);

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

  CWnd* centreOver_ = nullptr;  // where the window is centred when it has no parent
};

}  // namespace lumo
