// CMainBrowserDlg: the borderless window in which the title runs, filled by the browser
// control, with a hidden media control for the background music. Every navigation of its
// browser passes the command-link dispatcher (command_dispatcher.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/active_movie.h"
#include "controls/web_browser.h"
#include "framework/dialog.h"
#include "media/mci_device.h"
#include "media/sound_player.h"
#include "plugins/plugin_event_target.h"

namespace lumo {

// Highlights `terms` in the body of every document of the page shown in `browser` (a title's
// text may stand in any of its frames), writing back the bodies that changed. nullopt when
// there is no body to look at; else whether every write succeeded.
std::optional<bool> HighlightPage(CWebBrowser2& browser, const std::vector<std::string>& terms, const char* tag);

class CMainBrowserDlg : public CDialog, public IWebBrowserEvents, public IPluginEventTarget {
 public:
  explicit CMainBrowserDlg(CWnd* parent = nullptr);
  ~CMainBrowserDlg() override;

  // State read and written by the dispatcher, the popups, the exit sequence and the plug-in
  // event window. The creator sets pageBaseDirectory, startPage, rightButtonFlag,
  // backgroundMusicPath, screen and configured sizes before DoModal.
  int musicOn = 1;
  std::string pageBaseDirectory;
  std::string startPage;
  // The rights the first navigation carries: those of the page that asked for this window.
  bool startPageFromTitle = true;
  bool rightButtonFlag = false;
  CWebBrowser2* lastDispatch = nullptr;
  CMciSequencer sequencer;
  int musicEnabled = 0;
  std::string backgroundMusicPath;
  int screenWidth = 0;
  int screenHeight = 0;
  int configuredWidth = 0;
  int configuredHeight = 0;
  int exitConfirmed = 0;
  std::string currentPagePath;
  std::string previousPagePath;
  CSoundPlayer soundPlayer;
  bool highlightPending = false;
  std::vector<std::string> highlightTerms;
  std::unique_ptr<CWebBrowser2> browser;
  std::unique_ptr<CActiveMovie3> media;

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
  // MM_MCINOTIFY for the sound player, received by `receiver` (this window or a popup).
  static void HandleSoundNotification(CMainBrowserDlg& main, HWND receiver, WPARAM code);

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
