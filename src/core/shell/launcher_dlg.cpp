/*
 * Shows a black dialog the size of the screen, settles the display mode and the page folder, then
 * runs the main browser window modally and ends when that closes. OnInitDialog does the preparing
 * and posts the message on which WindowProc calls OpenMainWindow. The launcher owns both the title
 * session and the main window that refers to it, so the window is destroyed before the session. A
 * changed display mode is put back from OnDestroy, with the destructor as a second chance.
 */
#include "shell/launcher_dlg.h"

#include <filesystem>

#include "framework/file_system.h"
#include "framework/messages.h"
#include "framework/profile.h"
#include "framework/trace.h"
#include "mainwindow/main_browser_dlg.h"
#include "shell/shell_context.h"
#include "shell/system_language.h"
#include "shell/title_folder.h"
#include "windows/window_stack.h"

namespace lumo {

namespace {

constexpr int kTitleWidth = 1024;
constexpr int kTitleHeight = 768;

}  // namespace

// The main window is built from *session_, and members are initialised in the order they are
// declared, so session_ has to be declared before mainWindow_.
CLauncherDlg::CLauncherDlg(CWnd* parent)
    : CDialog("CLauncherDlg", HasPlatform() ? Platform().ScreenSize() : Size{}, parent),
      session_(std::make_unique<CTitleSession>()),
      mainWindow_(std::make_unique<CMainBrowserDlg>(*session_, nullptr)) {
  blackBackground = true;
  SetAppMainWindow(this);
  Windows().SetFirstMainWindow(mainWindow_.get());
}

CLauncherDlg::~CLauncherDlg() {
  RestoreDisplayMode();  // when the run ended in an unusual way
  // After OnOK both pointers are already null, and these steps then do nothing harmful.
  if (Windows().FirstMainWindow() == mainWindow_.get()) Windows().SetFirstMainWindow(nullptr);
  mainWindow_.reset();
  session_.reset();
  if (AppMainWindow() == this) SetAppMainWindow(nullptr);
}

// The name is joined without a separator, so programFolder has to end in one.
std::string CLauncherDlg::StartIni() const { return AppContext().programFolder + "start.ini"; }

bool CLauncherDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Size screen = Platform().ScreenSize();
  // The screen is measured before ApplyDisplayPlan, which bases its plan and its trace records on
  // these two fields.
  screenWidth = screen.width;
  screenHeight = screen.height;
  SetWindowPos({0, 0, screenWidth, screenHeight});
  opened = 0;
  displayModeChanged = 0;

  ApplyDisplayPlan();

  const std::string ini = StartIni();
  std::string caption = GetPrivateProfileString("STATUSNAME", "StatusName", "", ini);
  ChoosePageBaseDirectory();
  if (Host()) Host()->SetWindowText(caption);

  // The main window opens once the launcher is up, from the launcher's own modal loop.
  CWnd::PostMessage(GetSafeHwnd(), WM_LAUNCHER_OPEN_MAIN, 0, 0);
  return true;
}

// Switches the screen, or shows the stage scaled (the screen left alone and, for the rules, a
// 1024 x 768 screen from then on), or leaves everything as it is.
void CLauncherDlg::ApplyDisplayPlan() {
  IDisplayMode& display = Platform().Display();
  // The values are matched by position to the fields of DisplayFacts. Three of them are bools, so
  // a changed order there would still compile and swap their meaning.
  const DisplayFacts facts{{screenWidth, screenHeight},
                           display.CanChange(kTitleWidth, kTitleHeight),
                           keepDisplayMode,
                           !display.CanPlaceWindows()};
  const DisplayPlan plan = PlanDisplay(displayChoice, facts);
  if (plan == DisplayPlan::kSwitch) return ChangeDisplayMode();
  if (plan == DisplayPlan::kKeep) {
    if (screenWidth != kTitleWidth) Trace::Emit("display.kept", {{"width", screenWidth}, {"height", screenHeight}});
    return;
  }
  const bool shown = display.ShowStage(kStageSize, plan == DisplayPlan::kWindow);
  Trace::Emit("display.kept",
              {{"width", screenWidth}, {"height", screenHeight}, {"plan", DisplayPlanName(plan)}, {"ok", shown}});
  // If the stage could not be shown, the measured size stays and the start goes on with it.
  if (!shown) return;
  screenWidth = kStageSize.width;
  screenHeight = kStageSize.height;
}

void CLauncherDlg::ChangeDisplayMode() {
  IDisplayMode& display = Platform().Display();
  // The current mode must be read before Change, since RestoreDisplayMode returns to this value.
  savedDisplayMode = display.Current();
  displayModeChanged = 1;  // set before the attempt: the saved mode is put back at the end anyway
  bool changed = display.Change(kTitleWidth, kTitleHeight);
  Trace::Emit("display.change", {{"from_width", screenWidth},
                                 {"from_height", screenHeight},
                                 {"width", kTitleWidth},
                                 {"height", kTitleHeight},
                                 {"ok", changed}});
  // A failed change does not stop the start: the reader gets a message and the launcher window
  // keeps the measured size.
  if (changed)
    SetWindowPos({0, 0, kTitleWidth, kTitleHeight});
  else
    AfxMessageBox(Tr(kDisplayModeMessage), MB_OK);
}

void CLauncherDlg::RestoreDisplayMode() {
  if (!displayModeChanged) return;
  // Cleared before the attempt, so the mode is put back at most once per change, even though
  // OnDestroy and the destructor both call this.
  displayModeChanged = 0;
  if (!savedDisplayMode || !HasPlatform()) return;
  bool restored = Platform().Display().Restore(*savedDisplayMode);
  Trace::Emit("display.restore",
              {{"width", savedDisplayMode->width}, {"height", savedDisplayMode->height}, {"ok", restored}});
}

void CLauncherDlg::ChoosePageBaseDirectory() {
  const std::string& folder = AppContext().programFolder;
  // The section name is looked up exactly as spelt here, so it must match start.ini. With the key
  // missing the value is 0.
  if (!LanguageDivisionOn(GetPrivateProfileInt("DIV_SYSTEM_LANGUGAGETYPE", "isDivsystem", 0, StartIni()))) {
    pageBaseDirectory = folder;
    return;
  }
  LANGID language = GetSystemDefaultLangID();
  pageBaseDirectory = ChoosePageFolder(folder, true, language);
  Trace::Emit("launcher.language", {{"langid", static_cast<int>(language)}, {"folder", pageBaseDirectory}});
}

LRESULT CLauncherDlg::WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) {
  // A mouse move over the launcher opens the main window just as the posted message does.
  // Whichever comes first wins, and neither message reaches CDialog.
  if (message == WM_LAUNCHER_OPEN_MAIN || message == WM_MOUSEMOVE) {
    OpenMainWindow();
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

void CLauncherDlg::OpenMainWindow() {
  if (opened || !mainWindow_) return;
  // Set before DoModal, which does not return until the main window closes. A mouse move arriving
  // meanwhile would otherwise open it a second time.
  opened = 1;
  const std::string ini = StartIni();
  const std::string& folder = AppContext().programFolder;
  const CProfileFile startIni(ini);  // one reading for the three values
  std::string music = startIni.GetString("MIDI", "filename", "");
  int sizeX = startIni.GetInt("MAINWIN", "SizeX", 0);
  int sizeY = startIni.GetInt("MAINWIN", "SizeY", 0);

  rightButtonFlag = true;
  CMainBrowserDlg& main = *mainWindow_;
  main.startPage = pageBaseDirectory + "start.htm";
  main.rightButtonFlag = rightButtonFlag;
  // The session and the window get their values before DoModal, so they are in place when the
  // window starts.
  session_->pageBaseDirectory = pageBaseDirectory;
  session_->music.backgroundMusicPath = folder + "midi\\" + music;
  main.screenWidth = screenWidth;
  main.screenHeight = screenHeight;
  main.configuredWidth = sizeX;
  main.configuredHeight = sizeY;
  main.DoModal();
  // OnOK destroys the main window, so the reference main must not be used after this call.
  OnOK();
}

void CLauncherDlg::OnOK() {
  // The window goes, then its session: the sound player and the sequencer close with it.
  if (Windows().FirstMainWindow() == mainWindow_.get()) Windows().SetFirstMainWindow(nullptr);
  // The window holds a reference to the session and therefore goes first. Both are gone before
  // EndDialog, and a later OpenMainWindow returns at its null check.
  mainWindow_.reset();
  session_.reset();
  EndDialog(IDOK);
}

void CLauncherDlg::OnDestroy() { RestoreDisplayMode(); }

}  // namespace lumo
