/*
 * Runs the real launcher on a fake platform and checks what it does to the display and what it
 * gives the main window. Each run is modal and blocks, so the fixture posts a polling step to the
 * fake loop beforehand; that step waits for the main window, copies its state into a plain record
 * and closes it. The tests then compare the record with the calls the fake display has logged. The
 * application context is global, so it is reset before and after each test, and start.ini has to
 * be written before the run that should read it.
 */
#include "shell/launcher_dlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fake_platform.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "mainwindow/main_browser_dlg.h"
#include "shell/shell_context.h"
#include "shell_test_support.h"
#include "windows/window_stack.h"

namespace lumo::test {
namespace {

// What the launcher handed the main window, seen while the main window runs.
struct Handed {
  // Stays false when the main window never came up; the other fields then mean nothing, so tests
  // assert this one first.
  bool ran = false;
  std::string launcherBase;       // the launcher's page base directory
  std::string pageBaseDirectory;  // the main window's (which lower-cases it at each navigation)
  std::string startPage, backgroundMusicPath;
  bool rightButtonFlag = false;
  // The screen size is what the main window lays itself out for; the configured size is SizeX and
  // SizeY from start.ini, or 0 when they are missing.
  int screenWidth = 0, screenHeight = 0, configuredWidth = 0, configuredHeight = 0;
  Rect launcherRect;
  std::string caption;
  bool firstMainWindowIsIt = false;
  bool appMainWindowIsLauncher = false;
};

// Gives each test a title folder of its own with a start page, and a fake platform whose display
// records changes, restores and stages.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppContext() = ShellContext{};
    // The slash at the end matters: expected paths are made by plain joining, as in folder +
    // "start.htm".
    AppContext().programFolder = title.Str() + "/";
    folder = AppContext().programFolder;
    title.Write("start.htm", "<html><body>start</body></html>");
  }
  void TearDown() override { AppContext() = ShellContext{}; }

  // Runs the launcher; `during` runs once inside the main window's modal run, which then ends.
  Handed Run(const std::function<void(CLauncherDlg&)>& configure = nullptr,
             const std::function<void(CLauncherDlg&, CMainBrowserDlg&)>& during = nullptr) {
    Handed handed;
    CLauncherDlg launcher;
    if (configure) configure(launcher);
    // Declared before it is assigned so that the lambda can post itself again. It captures this
    // function's locals by reference, which holds because the loop runs it inside DoModal below,
    // while they still exist.
    std::function<void()> poll;
    int polls = 0;
    poll = [&] {
      CMainBrowserDlg* main = Windows().FirstMainWindow();
      if (!main || !main->IsRunning()) {
        // The limit ends the polling when no main window ever appears; without it the step would
        // post itself for ever and hide the stuck run.
        if (++polls < 100) platform.loop.Post(poll);
        return;
      }
      // Everything is copied now, because the launcher has deleted the main window by the time
      // DoModal returns.
      handed.ran = true;
      handed.launcherBase = launcher.pageBaseDirectory;
      handed.pageBaseDirectory = main->session.pageBaseDirectory;
      handed.startPage = main->startPage;
      handed.backgroundMusicPath = main->session.music.backgroundMusicPath;
      handed.rightButtonFlag = main->rightButtonFlag;
      handed.screenWidth = main->screenWidth;
      handed.screenHeight = main->screenHeight;
      handed.configuredWidth = main->configuredWidth;
      handed.configuredHeight = main->configuredHeight;
      handed.launcherRect = launcher.GetWindowRect();
      // The launcher may have no host at this point, and its caption then counts as empty.
      handed.caption = platform.HostOf(launcher) ? platform.HostOf(launcher)->caption : "";
      handed.firstMainWindowIsIt = main == launcher.MainWindow();
      handed.appMainWindowIsLauncher = AppMainWindow() == &launcher;
      // Comes after the copying, so what a test does here cannot change the recorded values.
      if (during) during(launcher, *main);
      // Without this the nested modal run would never end.
      main->EndDialog(IDCANCEL);
    };
    // Has to be posted first, since DoModal returns only when the whole run is over.
    platform.loop.Post(poll);
    result = launcher.DoModal();
    mainWindowAfterRun = launcher.MainWindow();
    return handed;
  }

  void StartIni(const std::string& content) { title.Write("start.ini", content); }

  TempDir title;
  std::string folder;
  FakePlatform platform;
  int result = 0;
  // Starts as a pointer that is not null, so that finding nullptr later proves the run has set it.
  CMainBrowserDlg* mainWindowAfterRun = reinterpret_cast<CMainBrowserDlg*>(1);
};

TEST_F(LauncherTest, DisplayIsSwitchedWhenTheScreenIsNot1024Wide) {
  // The width alone decides: 1024x600 stays as it is, while 1280x1024 is switched although it is
  // larger than needed.
  struct Case {
    Size screen;
    bool switched;
  } cases[] = {{{800, 600}, true}, {{1280, 1024}, true}, {{1024, 768}, false}, {{1024, 600}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height));
    platform.screen = c.screen;
    // The token marks the saved mode, so the check at the end can tell that this very mode was put
    // back and not merely one of the same kind.
    const std::string token = std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height);
    platform.display.current = DisplayMode{c.screen.width, c.screen.height, token};
    // The cases share one platform, so the log of the previous case has to go before the counts
    // are taken.
    platform.display.changes.clear();
    platform.display.restored.clear();
    Handed handed = Run();
    ASSERT_TRUE(handed.ran);
    // The main window is laid out for the screen as it was found.
    EXPECT_EQ(handed.screenWidth, c.screen.width);
    EXPECT_EQ(handed.screenHeight, c.screen.height);
    if (c.switched) {
      EXPECT_EQ(platform.display.changes, (std::vector<std::pair<int, int>>{{1024, 768}}));
      // The launcher covers the switched screen, while the main window above still has the size
      // found before the switch.
      EXPECT_EQ(handed.launcherRect, (Rect{0, 0, 1024, 768}));
      ASSERT_EQ(platform.display.restored.size(), 1u);  // back at the end, once
      EXPECT_EQ(platform.display.restored[0].token, token);
    } else {
      EXPECT_TRUE(platform.display.changes.empty());
      EXPECT_TRUE(platform.display.restored.empty());
      EXPECT_EQ(handed.launcherRect, (Rect{0, 0, c.screen.width, c.screen.height}));
    }
    EXPECT_TRUE(platform.messageBoxes.empty());
  }
}

TEST_F(LauncherTest, FailedSwitchIsReportedAndTheRunGoesOn) {
  platform.screen = {800, 600};
  platform.display.current = DisplayMode{800, 600, "800x600"};
  // The attempt to switch fails, which must lead to one message and not to the end of the run.
  platform.display.canChange = false;
  Handed handed = Run();
  ASSERT_EQ(platform.messageBoxes.size(), 1u);
  EXPECT_EQ(platform.messageBoxes[0].text,
            "This system needs a display resolution of 1024*768; changing it automatically failed");
  EXPECT_TRUE(handed.ran);
  EXPECT_EQ(handed.launcherRect, (Rect{0, 0, 800, 600}));
  // The saved mode is put back anyway: the attempt may have changed something.
  ASSERT_EQ(platform.display.restored.size(), 1u);
  EXPECT_EQ(platform.display.restored[0].token, "800x600");
}

TEST_F(LauncherTest, KeepDisplayModeLeavesTheScreenAlone) {
  platform.screen = {800, 600};
  // Set before DoModal, because the launcher decides about the display during its run. An 800-wide
  // screen would otherwise be switched.
  Handed handed = Run([](CLauncherDlg& l) { l.keepDisplayMode = true; });
  EXPECT_TRUE(handed.ran);
  EXPECT_TRUE(platform.display.changes.empty());
  EXPECT_TRUE(platform.display.restored.empty());
  EXPECT_TRUE(platform.messageBoxes.empty());
}

TEST_F(LauncherTest, ModeIsRestoredWhenTheRunIsBrokenOff) {
  platform.screen = {1280, 1024};
  platform.display.current = DisplayMode{1280, 1024, "1280x1024"};
  {
    // The inner block ends the launcher's life before the checks, so the mode must be back by then
    // even though an exception left DoModal.
    CLauncherDlg launcher;
    // Nothing ends the main window: the fake loop gives up with StuckModalRun.
    EXPECT_THROW(launcher.DoModal(), StuckModalRun);
  }
  ASSERT_EQ(platform.display.restored.size(), 1u);
  EXPECT_EQ(platform.display.restored[0].token, "1280x1024");
}

TEST_F(LauncherTest, StartIniDecidesWhatTheMainWindowGets) {
  // Values are given for keys that count and for two that do not, so the checks show which ones
  // the launcher acts on.
  StartIni(
      "[STATUSNAME]\nStatusName=Atlas\n"
      "[MIDI]\nfilename=bg.mid\n"
      "[MAINWIN]\nSizeX=1024\nSizeY=740\n"
      "[URL]\nURL=elsewhere.htm\n[RBUTTOM]\nRBUTTOM=f\n");
  Handed handed = Run();
  ASSERT_TRUE(handed.ran);
  EXPECT_EQ(handed.caption, "Atlas");
  EXPECT_EQ(handed.launcherBase, folder);
  EXPECT_EQ(handed.pageBaseDirectory, LowerAscii(folder));
  EXPECT_EQ(handed.startPage, folder + "start.htm");  // URL does not take effect
  EXPECT_TRUE(handed.rightButtonFlag);                // nor does RBUTTOM
  // The launcher puts its own midi folder, with a Windows separator, before the file name from
  // start.ini.
  EXPECT_EQ(handed.backgroundMusicPath, folder + "midi\\bg.mid");
  EXPECT_EQ(handed.configuredWidth, 1024);
  EXPECT_EQ(handed.configuredHeight, 740);
}

TEST_F(LauncherTest, MissingStartIniGivesDefaults) {
  Handed handed = Run();
  ASSERT_TRUE(handed.ran);
  EXPECT_EQ(handed.caption, "");
  EXPECT_EQ(handed.startPage, folder + "start.htm");
  // With no file name only the folder prefix is left, so the path is not empty even when there is
  // no music.
  EXPECT_EQ(handed.backgroundMusicPath, folder + "midi\\");
  EXPECT_EQ(handed.configuredWidth, 0);
  EXPECT_EQ(handed.configuredHeight, 0);
}

TEST_F(LauncherTest, LanguageFolderFollowsTheSystemLanguage) {
  struct Case {
    // Only "1" turns the language folders on; with "0" or "2" the base is the program folder.
    const char* isDiv;
    const char* locale;
    const char* folders;  // which language folders the title has: "", "E", "C", "CE"
    // The part expected after the program folder. A language that is recognised gets its folder
    // without a check that it exists: en_GB with only a chinese folder still gives "English\".
    // Only other languages look at what is there, so the locale C with the same folder gives
    // "chinese\".
    std::string base;
  } cases[] = {
      {"1", "zh_CN.UTF-8", "CE", "chinese\\"},
      {"1", "zh_TW.UTF-8", "CE", "chinese\\"},
      {"1", "en_US.UTF-8", "CE", "English\\"},
      {"1", "en_GB.UTF-8", "C", "English\\"},
      // Neither Chinese nor English: English when the title has it, else Chinese, else the
      // program folder itself.
      {"1", "fr_FR.UTF-8", "CE", "English\\"},
      {"1", "C", "C", "chinese\\"},
      {"1", "de_DE.UTF-8", "", ""},
      // No division: the program folder, whatever the language.
      {"2", "zh_CN.UTF-8", "CE", ""},
      {"0", "en_US.UTF-8", "CE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.isDiv) + " " + c.locale + " " + c.folders);
    TempDir t;
    // Replaces the folder from SetUp, so that each case sees only its own start.ini and language
    // folders.
    AppContext().programFolder = t.Str() + "/";
    t.Write("start.ini", std::string("[DIV_SYSTEM_LANGUGAGETYPE]\nisDivsystem=") + c.isDiv + "\n");
    if (std::string(c.folders).find('C') != std::string::npos) t.Mkdir("chinese");
    if (std::string(c.folders).find('E') != std::string::npos) t.Mkdir("english");  // found without regard to case
    // LANGUAGE can outrank LC_ALL where messages are concerned, so it is removed to let the case's
    // locale decide. Both go back to their old values at the end of each pass.
    ScopedEnv env{{"LANGUAGE", std::nullopt}, {"LC_ALL", c.locale}};
    Handed handed = Run();
    ASSERT_TRUE(handed.ran);
    EXPECT_EQ(handed.launcherBase, t.Str() + "/" + c.base);
    EXPECT_EQ(handed.pageBaseDirectory, LowerAscii(t.Str() + "/" + c.base));
    EXPECT_EQ(handed.startPage, t.Str() + "/" + c.base + "start.htm");
  }
}

TEST_F(LauncherTest, MainWindowOpensOnceAndIsReachableWhileItLives) {
  // Has to start before the run, or the opening of the window would not be recorded.
  Trace::CaptureInMemory();
  Handed handed = Run(nullptr, [&](CLauncherDlg& launcher, CMainBrowserDlg&) {
    // A mouse movement over the launcher, or the opening message again, opens nothing more.
    CWnd::SendMessage(launcher.GetSafeHwnd(), WM_MOUSEMOVE, 0, 0);
    CWnd::SendMessage(launcher.GetSafeHwnd(), WM_LAUNCHER_OPEN_MAIN, 0, 0);
  });
  int opened = 0;
  // Both texts must stand in the same line, as the launcher and other windows may leave
  // window.open lines too.
  for (const std::string& line : Trace::Captured())
    if (line.find("\"window.open\"") != std::string::npos && line.find("CMainBrowserDlg") != std::string::npos)
      ++opened;
  Trace::Close();
  EXPECT_TRUE(handed.ran);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(handed.firstMainWindowIsIt);
  EXPECT_TRUE(handed.appMainWindowIsLauncher);
  // The launcher ends with IDOK although the main window was closed with IDCANCEL.
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(mainWindowAfterRun, nullptr);  // OnOK deleted it
  EXPECT_EQ(Windows().FirstMainWindow(), nullptr);
  EXPECT_EQ(AppMainWindow(), nullptr);
}

}  // namespace
}  // namespace lumo::test

namespace lumo::test {
namespace {

// The display plan as the launcher applies it: the stage shown scaled leaves the screen alone,
// shows no message, and hands the main window a 1024 x 768 screen to lay itself out on.
TEST_F(LauncherTest, ScaledStageLeavesTheScreenAndLaysOutForTheStage) {
  struct Case {
    const char* what;
    DisplayChoice choice;
    // What the fake display can do: offer a 1024 mode, and let the program place its windows,
    // which is false for the Wayland case.
    bool offersMode, placesWindows;
    bool expectStage, expectWindowed, expectSwitch;
  } cases[] = {
      {"auto, no 1024 mode: scaled, no message", DisplayChoice::kAuto, false, true, true, false, false},
      {"auto, a 1024 mode: switched", DisplayChoice::kAuto, true, true, false, false, true},
      {"auto, Wayland: scaled", DisplayChoice::kAuto, true, false, true, false, false},
      {"scale", DisplayChoice::kScale, true, true, true, false, false},
      {"window", DisplayChoice::kWindow, true, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform.screen = {1920, 1080};
    platform.display.current = DisplayMode{1920, 1080, "1920x1080"};
    // With auto, a mode on offer leads to a switch only if windows can be placed too; when either
    // is missing, the stage is scaled instead.
    platform.display.offersStageMode = c.offersMode;
    platform.display.placesWindows = c.placesWindows;
    // Emptied for each case, because a stage left from the one before would upset the count below.
    platform.display.stages.clear();
    platform.display.changes.clear();
    platform.messageBoxes.clear();
    Handed handed = Run([&](CLauncherDlg& l) { l.displayChoice = c.choice; });
    ASSERT_TRUE(handed.ran);
    EXPECT_TRUE(platform.messageBoxes.empty());
    EXPECT_EQ(!platform.display.changes.empty(), c.expectSwitch);
    ASSERT_EQ(platform.display.stages.size(), c.expectStage ? 1u : 0u);
    // A switched display has no stage, so there is no first element to look at.
    if (!c.expectStage) continue;
    EXPECT_EQ(platform.display.stages[0].size, (Size{1024, 768}));
    EXPECT_EQ(platform.display.stages[0].windowed, c.expectWindowed);
    // The main window sees the stage's size and not the 1920x1080 of the screen, so its layout
    // needs no knowledge of the scaling.
    EXPECT_EQ(handed.screenWidth, 1024);
    EXPECT_EQ(handed.screenHeight, 768);
  }
}

TEST_F(LauncherTest, SwitchChosenKeepsItsFailureMessageAndAStageThatCannotShowLeavesTheScreen) {
  platform.screen = {1920, 1080};
  platform.display.current = DisplayMode{1920, 1080, "1920x1080"};
  platform.display.canChange = false;
  // No 1024 mode is on offer, where auto would scale. The explicit switch is tried all the same
  // and fails with its message, and no stage takes its place.
  platform.display.offersStageMode = false;
  Handed handed = Run([](CLauncherDlg& l) { l.displayChoice = DisplayChoice::kSwitch; });
  ASSERT_EQ(platform.messageBoxes.size(), 1u);
  EXPECT_TRUE(platform.display.stages.empty());

  platform.messageBoxes.clear();
  // The fake now refuses to show a stage. The request is still logged, hence one entry below, but
  // no message appears.
  platform.display.stageShown = false;
  handed = Run([](CLauncherDlg& l) { l.displayChoice = DisplayChoice::kScale; });
  EXPECT_TRUE(platform.messageBoxes.empty());
  EXPECT_EQ(platform.display.stages.size(), 1u);
  EXPECT_EQ(handed.screenWidth, 1920);  // the platform had no stage: the screen as it is
}

}  // namespace
}  // namespace lumo::test
