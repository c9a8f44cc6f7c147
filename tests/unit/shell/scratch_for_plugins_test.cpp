// Plug-ins and the scratch directory: the shell names it in LUMO_SCRATCH_DIR before the first
// plug-in loads, and a page the plug-ins put there gets its title read like any other page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "framework/trace.h"
#include "lumo/plugin.h"
#include "mainwindow/main_browser_dlg.h"
#include "shell/shell_app.h"
#include "shell/shell_context.h"
#include "shell_run_fixture.h"
#include "shell_test_support.h"

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "%" written as a file URL carries it.
std::string FileUrl(const std::string& path) {
  std::string url = "file://";
  for (char c : path) url += c == '%' ? std::string("%25") : std::string(1, c);
  return url;
}

class ScratchForPlugins : public ShellRunTest {
 protected:
  void SetUp() override {
    ShellRunTest::SetUp();
    // A resident plug-in that logs LUMO_SCRATCH_DIR at each load and every page recorded.
    std::filesystem::create_directories(title.Path() / "Component");
    std::filesystem::copy_file(std::filesystem::path(LUMO_BINARY_DIR) / "tests" / "plugin_libs" / "environment.so",
                               title.Path() / "Component" / "environment.so");
    title.Write("Component/env.ini", "");
    title.Write("Component/AddIn.ini",
                "[插件数目]\n插件数目=1\n[插件列表]\n0=Env\n[Env]\nDLL文件名=environment.so\n"
                "DLL对应的初始化文件=env.ini\nDLL处理的协议=env;\n");
  }

  // The log's lines that begin with `what`.
  std::vector<std::string> Log(const std::string& what) const {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(title.Path() / "Component" / "env.ini.log"))
      if (line.rfind(what + " ", 0) == 0) lines.push_back(line);
    return lines;
  }
};

TEST_F(ScratchForPlugins, PluginsFindTheScratchDirectoryAndItsPagesHaveTitles) {
  // A value from the environment the shell was started in is replaced.
  ScopedEnv env{{LUMO_SCRATCH_DIR_ENV, "/somewhere/else"}};
  const std::string scratch = runtime.Str() + "/%ps%tmp%";
  WhenMainWindowRuns([&](CMainBrowserDlg& main) {
    // What a plug-in would do: write a page into the directory and send the window there,
    // with a Windows separator before the name.
    std::ofstream(scratch + "/results.htm") << "<html><title>Results</title></html>";
    static_cast<FakeBrowser*>(main.browser.get())->Click(FileUrl(scratch + "\\results.htm"));
  });
  CShellApp app(Options(runtime.Str()));
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(app.Scratch().Path(), scratch);
  EXPECT_EQ(AppContext().scratchDirectory, scratch);
  app.ExitInstance();

  // Probe and resident reload: the variable is there at both loads.
  EXPECT_EQ(Log("init"), std::vector<std::string>(2, "init " + scratch));
  const std::vector<std::string> records = Log("record");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().substr(records.back().rfind(' ') + 1), "results");
}

TEST_F(ScratchForPlugins, NoScratchDirectoryLeavesTheVariableUnset) {
  ScopedEnv env{{LUMO_SCRATCH_DIR_ENV, "/somewhere/else"}};
  WhenMainWindowRuns([](CMainBrowserDlg&) {});
  CShellApp app(Options(runtime.Str() + "/missing"));
  ASSERT_TRUE(app.InitInstance());
  app.ExitInstance();
  EXPECT_EQ(app.Scratch().Path(), "");
  EXPECT_EQ(Log("init"), std::vector<std::string>(2, "init (unset)"));
}

}  // namespace
}  // namespace lumo::test
