// CMainBrowserDlg: the borderless window in which the title runs, filled by the browser
// control, with a hidden media control for the background music (held by the session's
// music). Every navigation of its browser passes the command-link dispatcher
// (command_dispatcher.cpp, MainWindowCommands).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/active_movie.h"
#include "controls/web_browser.h"
#include "framework/dialog.h"
#include "mainwindow/title_session.h"
#include "plugins/plugin_event_target.h"

namespace lumo {

class CMainBrowserDlg : public CDialog, public IWebBrowserEvents, public IPluginEventTarget {
 public:
  // A main window on a session of its own (tests, or a window that shares nothing).
  explicit CMainBrowserDlg(CWnd* parent = nullptr);
  // A main window on `session`, which its owner (the launcher; for a nested main window, the
  // dispatcher) keeps for as long as the window runs.
  explicit CMainBrowserDlg(CTitleSession& session, CWnd* parent = nullptr);
  ~CMainBrowserDlg() override;

 private:
  std::unique_ptr<CTitleSession> ownSession_;

 public:
  // The pages, the highlighting and the music the dispatcher, the popups, the exit window and
  // the sound notices work on.
  CTitleSession& session;

  // Set by the creator before DoModal.
  std::string startPage;
  // The rights the first navigation carries: those of the page that asked for this window.
  bool startPageFromTitle = true;
  bool rightButtonFlag = false;
  int screenWidth = 0;
  int screenHeight = 0;
  int configuredWidth = 0;
  int configuredHeight = 0;

  // The reader has confirmed leaving: the next request to leave ends the window.
  bool exitConfirmed = false;
  // The browser of the last navigation (where the music indicator is written).
  CWebBrowser2* lastDispatch = nullptr;
  std::unique_ptr<CWebBrowser2> browser;

  // Rewrites the indicator element "top1" of the shown page and runs or pauses the music.
  void UpdateMusicIndicator();
  // 0 toggles Chinese/English, 1 Chinese, 2 English; navigates and returns the address.
  std::string SwitchLanguage(int mode);
  // To the start page of the current chapter (or the chapter above); returns the address.
  std::string GoBack();
  // To the previous page path, if any; returns the address or "".
  std::string GoPreviousPage();
  // Runs the exit window and answers whether the reader confirmed (exit_sequence.cpp).
  bool ShowExitWindow();
  // Saves the shown page with its files (page_saver.cpp).
  void SaveCurrentPage();

  // IPluginEventTarget
  CWebBrowser2* TargetBrowser() override { return browser.get(); }
  void SetHighlightTerms(const std::vector<std::string>& terms) override;

  // Browser events; BeforeNavigate2 is the dispatcher.
  void OnBeforeNavigate2(CWebBrowser2& dispatch, const NavigationRequest& request, bool& cancel) override;
  void OnNavigateComplete2(CWebBrowser2& dispatch, const std::string& url) override;
  void OnDocumentComplete(CWebBrowser2& dispatch, const std::string& url) override;

  void OnCancel() override;  // the exit sequence (exit_sequence.cpp)
  using CDialog::EndDialog;

 protected:
  void DoDataExchange() override;
  bool OnInitDialog() override;
  void OnOK() override {}  // Enter never closes the main window
  void OnDestroy() override;

 public:
  bool PreTranslateMessage(const Msg& msg) override;
  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace lumo
