/*
 * Takes the application object through whole runs on the fake platform and checks what they do to
 * the lock, the scratch directory, the message boxes, the display mode and the install directory.
 * A test normally queues a callback with WhenMainWindowRuns before it starts the app, since
 * InitInstance does not return until the main window has ended. What holds during the run is
 * stored in locals by the callback and checked afterwards. ExitInstance comes last and removes the
 * scratch directory; EmergencyCleanup does so after a run that broke off.
 */
#include "shell/shell_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fake_platform.h"
#include "framework/trace.h"
#include "lumo/plugin.h"
#include "mainwindow/main_browser_dlg.h"
#include "plugins/application_status_access.h"
#include "plugins/plugin_manager.h"
#include "shell/launcher_dlg.h"
#include "shell/shell_context.h"
#include "shell_run_fixture.h"
#include "shell_test_support.h"

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

class ShellAppTest : public ShellRunTest {
 protected:
  // The switch goes into the user's file and the catalog into the machine-wide one, the two places
  // that Options() points the store at.
  void ErrorSwitch(const std::string& text) {
    config.Write("home/lumo/registry.ini", "[lumo.ApplicationWorkParameters\\main]\nIsOutputErrorInfo=" + text + "\n");
  }
  void Catalog(const std::string& dir) {
    config.Write("etc/lumo/registry.ini", "[Software\\Brisantel\\lumo]\nCatalog=" + dir + "\n");
  }

  // The percent signs are plain characters of the directory's name, and the name has to match what
  // CScratchDirectory creates below the runtime directory.
  std::string Scratch() const { return runtime.Str() + "/%ps%tmp%"; }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : platform.messageBoxes) texts.push_back(box.text);
    return texts;
  }
};

TEST_F(ShellAppTest, RunsTheTitleAndCleansUp) {
  bool scratchDuringRun = false;
  // Both locals start with the value that fails the checks below, so a callback that did not run
  // cannot pass for a good result.
  CSingleInstance::Result secondCopy = CSingleInstance::Result::kAcquired;
  WhenMainWindowRuns([&](CMainBrowserDlg&) {
    scratchDuringRun = fs::is_directory(Scratch());
    // A second lock object in the same process is refused like another copy of the program, so no
    // child process is needed.
    CSingleInstance other(runtime.Str() + "/lumo.lock");
    secondCopy = other.Acquire();
  });
  CShellApp app(Options());
  EXPECT_TRUE(app.InitInstance());
  EXPECT_TRUE(scratchDuringRun);
  EXPECT_EQ(secondCopy, CSingleInstance::Result::kAlreadyRunning);
  // The lock is free once the launcher has ended, before the scratch directory goes.
  CSingleInstance next(runtime.Str() + "/lumo.lock");
  EXPECT_EQ(next.Acquire(), CSingleInstance::Result::kAcquired);
  next.Release();
  EXPECT_TRUE(fs::is_directory(Scratch()));
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_FALSE(fs::exists(Scratch()));
  // ExitInstance leaves the global context filled in. The fixture resets it before and after a
  // test, so nothing is carried into the next one.
  EXPECT_EQ(AppContext().programFolder, title.Str() + "/");
  EXPECT_EQ(AppContext().plugins, app.Plugins());
  EXPECT_TRUE(platform.messageBoxes.empty());
}

TEST_F(ShellAppTest, RunsEvenWithoutAUsableRuntimeDirectory) {
  // Neither the lock nor the scratch directory can be made: both are traced, the title runs.
  ShellOptions options = Options();
  options.runtimeDirectory = runtime.Str() + "/missing";
  bool ran = false;
  WhenMainWindowRuns([&](CMainBrowserDlg&) { ran = true; });
  CShellApp app(std::move(options));
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(ran);
  // A scratch directory that could not be made has an empty path, and the run must not create the
  // missing parent folder on its own either.
  EXPECT_EQ(app.Scratch().Path(), "");
  EXPECT_FALSE(fs::exists(runtime.Str() + "/missing"));
}

TEST_F(ShellAppTest, SecondCopyEndsSilentlyAndLeavesTheFirstAlone) {
  // The first copy: its lock and its scratch directory with a file in it.
  CSingleInstance first(runtime.Str() + "/lumo.lock");
  // The first copy is played by a bare lock and a bare scratch directory, without an application
  // object.
  ASSERT_EQ(first.Acquire(), CSingleInstance::Result::kAcquired);
  CScratchDirectory firstScratch;
  ASSERT_TRUE(firstScratch.Create(runtime.Str()));
  runtime.Write("%ps%tmp%/in-use.htm", "x");

  // No callback is queued to end a main window. A second copy that went on past the lock would
  // therefore break off with StuckModalRun instead of returning 0.
  CShellApp second(Options());
  EXPECT_EQ(second.Run(), 0);
  EXPECT_TRUE(platform.messageBoxes.empty());
  EXPECT_TRUE(platform.hosts.empty());
  // The refusal comes before the plugin manager is made.
  EXPECT_EQ(second.Plugins(), nullptr);
  EXPECT_TRUE(fs::exists(Scratch() + "/in-use.htm"));
  EXPECT_TRUE(first.Held());
  // The file is still inside, so Remove has to delete the directory together with its contents.
  EXPECT_TRUE(firstScratch.Remove());
}

TEST_F(ShellAppTest, InstallPathWarningOnlyWithTheErrorSwitch) {
  struct Case {
    std::optional<std::string> errorSwitch;
    bool warned;
  } cases[] = {{std::nullopt, false}, {"abc", false}, {"0", false}, {"1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errorSwitch.value_or("(absent)"));
    // The user's file of the previous case has to go, or its switch would still be read in a case
    // that writes none.
    fs::remove_all(config.Path() / "home");
    if (c.errorSwitch) ErrorSwitch(*c.errorSwitch);
    // The platform outlives the single case, so boxes of an earlier run would be counted again.
    platform.messageBoxes.clear();
    size_t boxesBeforeLauncher = 0;
    WhenMainWindowRuns([&](CMainBrowserDlg&) {});
    Trace::CaptureInMemory();
    CShellApp app(Options());
    ASSERT_TRUE(app.InitInstance());
    app.ExitInstance();
    // The warning comes before the launcher's window opens.
    auto lines = Trace::Captured();
    // The count stops at the first traced window opening. A warning shown after it would still be
    // among the box texts but missing here, which is how the two checks below tell a late warning
    // from a timely one.
    for (const std::string& line : lines) {
      if (line.find("window.open") != std::string::npos) break;
      if (line.find(CShellApp::kInstallPathWarning) != std::string::npos) ++boxesBeforeLauncher;
    }
    auto texts = BoxTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), CShellApp::kInstallPathWarning), c.warned ? 1 : 0);
    EXPECT_EQ(boxesBeforeLauncher, c.warned ? 1u : 0u);
    EXPECT_EQ(app.errorReport, c.warned);
    EXPECT_EQ(AppContext().errorReport, c.warned);
    // Without Catalog the working directory stands in.
    EXPECT_EQ(app.InstallDirectory(), fs::current_path().string());
    EXPECT_STREQ(app.Plugins()->Status().Interface()->installDirectory, fs::current_path().c_str());
  }
}

TEST_F(ShellAppTest, CatalogIsTheInstallDirectory) {
  // With the switch on, a missing install path would be warned about, so the absence of the
  // warning below is due to Catalog alone.
  ErrorSwitch("1");
  Catalog("/media/disc/atlas/");
  WhenMainWindowRuns([](CMainBrowserDlg&) {});
  CShellApp app(Options());
  ASSERT_TRUE(app.InitInstance());
  app.ExitInstance();
  EXPECT_EQ(app.InstallDirectory(), "/media/disc/atlas");
  EXPECT_STREQ(app.Plugins()->Status().Interface()->installDirectory, "/media/disc/atlas");
  auto texts = BoxTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), CShellApp::kInstallPathWarning), 0);
}

TEST_F(ShellAppTest, PluginsAreLookedForInTheWorkingDirectory) {
  for (const std::string& dir : {title.Str(), std::string("/")}) {
    SCOPED_TRACE(dir);
    // The program folder in Options() stays the title folder, so the title runs even from "/". The
    // fixture's TearDown restores the old working directory.
    fs::current_path(dir);
    WhenMainWindowRuns([](CMainBrowserDlg&) {});
    CShellApp app(Options());
    ASSERT_TRUE(app.InitInstance());
    app.ExitInstance();
    // The root loses its "/" before "\Component" is appended.
    EXPECT_EQ(app.Plugins()->BasePath(), (dir == "/" ? std::string() : dir) + "\\Component");
  }
}

TEST_F(ShellAppTest, UnwindingEndsEveryWindowTheNormalWay) {
  platform.screen = {800, 600};
  // This is the mode the run has to return to: exactly one restore is expected, and it must carry
  // this token.
  platform.display.current = DisplayMode{800, 600, "800x600"};
  int ended = 0;
  // The function posts itself again, so it needs a handle to itself. It captures a weak pointer
  // because a shared one would form a cycle that is not freed; this local keeps the function alive
  // during the run.
  auto tick = std::make_shared<std::function<void()>>();
  // What the signal handler does, tick by tick: end the innermost dialog until none runs.
  *tick = [&, weak = std::weak_ptr(tick)] {
    // False means that no dialog is left, and the chain of ticks stops there.
    if (CShellApp::EndInnermostDialog()) {
      ++ended;
      platform.loop.Post(*weak.lock());
    }
  };
  // The last argument leaves the window open after the callback, so the ticks are what ends it.
  WhenMainWindowRuns([&](CMainBrowserDlg&) { platform.loop.Post(*tick); }, false);
  CShellApp app(Options());
  EXPECT_TRUE(app.InitInstance());
  app.ExitInstance();
  EXPECT_GE(ended, 1);
  ASSERT_EQ(platform.display.restored.size(), 1u);
  EXPECT_EQ(platform.display.restored[0].token, "800x600");
  EXPECT_FALSE(fs::exists(Scratch()));
}

TEST_F(ShellAppTest, FailedRunLeavesNothingLocked) {
  platform.screen = {1280, 1024};
  platform.display.current = DisplayMode{1280, 1024, "1280x1024"};
  {
    CShellApp app(Options());
    // Nothing ends the main window: the run breaks off with an exception.
    EXPECT_THROW(app.InitInstance(), StuckModalRun);
    // InitInstance did not return normally, so this call takes the place of ExitInstance and
    // removes the scratch directory.
    app.EmergencyCleanup();
    EXPECT_FALSE(fs::exists(Scratch()));
  }
  // The app has been destroyed by now as well, and still the display was put back once, not a
  // second time by the destructor.
  EXPECT_EQ(platform.display.restored.size(), 1u);
  CSingleInstance next(runtime.Str() + "/lumo.lock");
  EXPECT_EQ(next.Acquire(), CSingleInstance::Result::kAcquired);
}

}  // namespace
}  // namespace lumo::test
