// A main window run modally on the fake platform, with a small title folder on disk.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "fake_platform.h"
#include "framework/trace.h"
#include "mainwindow/main_browser_dlg.h"
#include "shell/shell_context.h"
#include "windows/window_stack.h"

namespace lumo::test {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Trace::CaptureInMemory();
    // Parameterised tests are named "Case/3": one folder, not two.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    root = std::filesystem::temp_directory_path() / ("lumo-mw-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    title = root.string() + "/";
    AppContext() = ShellContext{};
    AppContext().programFolder = title;
    Windows().SetFirstMainWindow(&main);
    main.session.pageBaseDirectory = title;
    main.startPage = title + "start.htm";
    main.screenWidth = 1024;
    main.screenHeight = 768;
    main.configuredWidth = 1024;
    main.configuredHeight = 740;
    main.rightButtonFlag = true;
    Write("start.htm", "<html><head><title>Start</title></head><body>start</body></html>");
  }

  void TearDown() override {
    Windows().SetFirstMainWindow(nullptr);
    AppContext() = ShellContext{};
    std::filesystem::remove_all(root);
  }

  void Write(const std::string& relative, const std::string& content) {
    std::filesystem::path p = root / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }

  // Runs `body` inside the main window's modal run, then ends the window.
  void RunInWindow(const std::function<void()>& body) {
    platform.loop.Post([&] {
      body();
      if (main.IsRunning()) main.EndDialog(IDCANCEL + 100);
    });
    result = main.DoModal();
  }

  FakeBrowser& Browser() { return *static_cast<FakeBrowser*>(main.browser.get()); }

  // A page URL as the engine reports it: file:/// and the real path.
  std::string FileUrl(const std::string& relative) { return "file://" + title + relative; }

  FakePlatform platform;
  CMainBrowserDlg main;
  std::filesystem::path root;
  std::string title;
  int result = 0;
};

}  // namespace lumo::test
