// A run of the application object on the fake platform: a title folder as the working
// directory, private runtime and configuration folders, and a way to act once the main window
// runs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fake_platform.h"
#include "framework/trace.h"
#include "mainwindow/main_browser_dlg.h"
#include "shell/shell_app.h"
#include "shell/shell_context.h"
#include "shell_test_support.h"
#include "windows/window_stack.h"

namespace lumo::test {

class ShellRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppContext() = ShellContext{};
    title.Write("start.htm", "<html><body>start</body></html>");
    oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(title.Path());
  }
  void TearDown() override {
    std::filesystem::current_path(oldCwd);
    AppContext() = ShellContext{};
    Trace::Close();
  }

  ShellOptions Options() { return Options(runtime.Str()); }
  ShellOptions Options(const std::string& runtimeDirectory) {
    ShellOptions o;
    o.programFolder = title.Str() + "/";
    o.runtimeDirectory = runtimeDirectory;
    o.settings = CSettingsStore({config.Str() + "/etc"}, config.Str() + "/home");
    return o;
  }

  // Runs `during` once the main window runs, then (unless told not to) ends it as its closing would.
  void WhenMainWindowRuns(const std::function<void(CMainBrowserDlg&)>& during, bool endIt = true) {
    pollsLeft_ = 100;
    poll_ = [this, during, endIt] {
      CMainBrowserDlg* main = Windows().FirstMainWindow();
      if (!main || !main->IsRunning()) {
        if (--pollsLeft_ > 0) platform.loop.Post(poll_);
        return;
      }
      during(*main);
      if (endIt && main->IsRunning()) main->EndDialog(IDCANCEL);
    };
    platform.loop.Post(poll_);
  }

  TempDir title, runtime, config;
  std::filesystem::path oldCwd;
  FakePlatform platform;

 private:
  std::function<void()> poll_;
  int pollsLeft_ = 0;
};

}  // namespace lumo::test
