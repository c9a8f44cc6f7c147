// CLauncherDlg: the first window and the application's main window. A black borderless
// window over the whole screen that switches the display to 1024 x 768 when the screen has
// another width, reads start.ini, chooses the folder of the pages and runs the main window
// modally on top of itself. When the main window ends the launcher ends and the display mode
// comes back.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/dialog.h"
#include "framework/messages.h"
#include "shell/display_plan.h"

namespace lumo {

class CMainBrowserDlg;
class CTitleSession;

// The page folders of a title divided by language, below the title folder.
inline constexpr const char* kChinesePageFolder = "chinese\\";
inline constexpr const char* kEnglishPageFolder = "English\\";
// Whether start.ini's isDivsystem value puts the pages in one folder per language.
constexpr bool LanguageDivisionOn(int isDivsystem) { return isDivsystem == 1; }

// Posted by the launcher to itself once it is up: open the main window.
constexpr unsigned WM_LAUNCHER_OPEN_MAIN = WM_USER + 0x150;

class CLauncherDlg : public CDialog {
 public:
  explicit CLauncherDlg(CWnd* parent = nullptr);
  ~CLauncherDlg() override;

  // Leaves the display mode as it is (the --keep-display-mode option). Set before DoModal.
  bool keepDisplayMode = false;
  // Switch, scale or show in a window (display_plan.h). Set before DoModal.
  DisplayChoice displayChoice = DisplayChoice::kAuto;

  // The main window while the launcher owns it (null once OnOK has deleted it).
  CMainBrowserDlg* MainWindow() const { return mainWindow_.get(); }
  // The main window's title session, which the launcher owns with it (null once OnOK ran).
  CTitleSession* Session() const { return session_.get(); }
  // Puts back the display mode found at start, if the launcher changed it. Runs once; the
  // end of the launcher's run calls it, and so may an emergency exit.
  void RestoreDisplayMode();

  // The launcher's state.
  bool rightButtonFlag = false;
  int screenWidth = 0;
  int screenHeight = 0;
  int opened = 0;
  std::optional<DisplayMode> savedDisplayMode;
  int displayModeChanged = 0;
  std::string pageBaseDirectory;

  static constexpr const char* kDisplayModeMessage =
      N_("This system needs a display resolution of 1024*768; changing it automatically failed");

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnDestroy() override;
  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;

 private:
  std::string StartIni() const;
  void ChangeDisplayMode();
  void ApplyDisplayPlan();
  void ChoosePageBaseDirectory();
  void OpenMainWindow();

  std::unique_ptr<CTitleSession> session_;
  std::unique_ptr<CMainBrowserDlg> mainWindow_;
};

}  // namespace lumo
