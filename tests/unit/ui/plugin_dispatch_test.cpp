// The dispatcher's plug-in step with the sample plug-in (examples/plugins) loaded from the
// title's Component folder: what the main window does with each action code ProcessUrl
// answers, and what the plug-in is told.
#include <gtest/gtest.h>

#include <algorithm>

#include "../plugins/plugin_test_support.h"
#include "framework/text.h"
#include "main_window_fixture.h"
#include "plugins/application_status_access.h"
#include "plugins/plugin_manager.h"

namespace lumo::test {
namespace {

class PluginDispatchTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Write("unit1/c_01.htm", "<html><head><title>One</title></head><body>one</body></html>");
    std::filesystem::create_directories(root / "Component");
    std::filesystem::copy_file(SamplePluginLibrary(), root / "Component" / "demo_plugin.so");
    std::filesystem::copy_file(std::filesystem::path(LUMO_SOURCE_DIR) / "examples" / "plugins" / "AddIn.ini",
                               root / "Component" / "AddIn.ini");
    Write("Component/demo.ini", "log=demo.log\n");
    plugins = std::make_unique<CPluginManager>();
    plugins->SetEventTarget([this]() -> IPluginEventTarget* { return &main; });
    plugins->LoadRegistry(root.string() + "\\Component");
    plugins->Status().SetInstallDirectory(root.string());
    AppContext().plugins = plugins.get();
  }
  void TearDown() override {
    AppContext().plugins = nullptr;
    plugins.reset();
    MainWindowTest::TearDown();
  }

  // The calls the plug-in logged since the last look, as "Export\targ\targ".
  std::vector<std::string> PluginCalls() {
    std::vector<std::string> lines = ReadLines(root / "Component" / "demo.log");
    std::vector<std::string> fresh(lines.begin() + static_cast<long>(std::min(seen, lines.size())), lines.end());
    seen = lines.size();
    return fresh;
  }

  // Clicks `url` in the start page and answers whether the navigation went ahead; `check` looks
  // at the effects before the window ends.
  void Click(const std::string& url, bool fromTitle, const std::function<void(bool)>& check) {
    RunInWindow([&] {
      PluginCalls();
      Browser().navigations.clear();
      Browser().navigationRights.clear();
      Browser().written.clear();
      Browser().title = "The shown page";  // what the engine answers for the document's title
      bool loaded = Browser().Click(url, fromTitle);
      platform.loop.RunPending();  // the write request
      check(loaded);
    });
  }

  std::unique_ptr<CPluginManager> plugins;
  size_t seen = 0;
};

TEST_F(PluginDispatchTest, ActionOneWritesTheAnswerIntoTheShownPageAndTellsThePlugin) {
  Click("demo://write/Hello%20there", true, [&](bool loaded) {
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(Browser().navigations.empty());
    ASSERT_EQ(Browser().written.size(), 1u);
    const std::string& page = Browser().written[0];
    EXPECT_NE(page.find("<p id=\"demo-answer\">HELLO THERE</p>"), std::string::npos) << page;
    EXPECT_NE(page.find("<p id=\"demo-page\">start.htm / "), std::string::npos) << page;
    // The plug-in gets the working address (upper-cased), then hears of it with the title of
    // the page it was written into.
    EXPECT_EQ(PluginCalls(),
              (std::vector<std::string>{"SetComponentIdName\tDemoPlugin\t", "ProcessUrl\tDEMO://WRITE/HELLO%20THERE\t",
                                        "RecordAction\tDEMO://WRITE/HELLO%20THERE\tThe shown page"}));
    EXPECT_EQ(main.session.currentPagePath, "start.htm");
  });
}

TEST_F(PluginDispatchTest, AnAnswerWaitingBehindManyLaterAnswersIsStillWrittenWhole) {
  // The first write waits behind a navigate request, which keeps the later writes from taking
  // its place; many answers come before it runs. It must still write its own text.
  RunInWindow([&] {
    Browser().written.clear();
    Browser().Click("demo://write/the%20first%20answer%20of%20all", true);
    Browser().Click("MTDW://unit1/c_01.htm", true);
    for (int i = 0; i < 80; ++i) Browser().Click("demo://write/answer%20number%20" + std::to_string(i), true);
    platform.loop.RunPending();
    ASSERT_EQ(Browser().written.size(), 2u);
    EXPECT_NE(Browser().written[0].find("<p id=\"demo-answer\">THE FIRST ANSWER OF ALL</p>"), std::string::npos)
        << Browser().written[0];
    EXPECT_NE(Browser().written[1].find("<p id=\"demo-answer\">ANSWER NUMBER 79</p>"), std::string::npos)
        << Browser().written[1];
  });
}

TEST_F(PluginDispatchTest, ActionTwoNavigatesToTheAnswerWithTheRightsOfTheLink) {
  for (bool fromTitle : {true, false}) {
    Click("demo://go/unit1/c_01.htm", fromTitle, [&](bool loaded) {
      EXPECT_FALSE(loaded);
      const std::string answer = root.string() + "/UNIT1/C_01.HTM";
      EXPECT_EQ(Browser().navigations, std::vector<std::string>{answer});
      EXPECT_EQ(Browser().navigationRights, std::vector<bool>{fromTitle});
      EXPECT_TRUE(Browser().written.empty());
      // The answer passed through the dispatcher as an ordinary page: found without regard to
      // letter case, its title read, recorded, and told to the plug-in.
      EXPECT_EQ(Browser().location, answer);
      EXPECT_EQ(main.session.currentPagePath, "unit1/c_01.htm");
      std::vector<std::string> calls = PluginCalls();
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls.back(), "RecordAction\tunit1/c_01.htm\tone");
    });
  }
}

TEST_F(PluginDispatchTest, ActionThreeSwallowsTheLinkAndAnyOtherLetsItGoOn) {
  Click("demo://swallow/x", true, [&](bool loaded) {
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(Browser().navigations.empty());
    EXPECT_TRUE(Browser().written.empty());
    EXPECT_EQ(main.session.currentPagePath, "start.htm");
    for (const std::string& call : PluginCalls()) EXPECT_EQ(call.rfind("RecordAction", 0), std::string::npos) << call;
  });
  // Action 0: the plug-in does not stop the navigation; the address is an ordinary one then.
  Click("demo://other/x", true, [&](bool loaded) {
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(Browser().written.empty());
    EXPECT_EQ(main.session.currentPagePath, "demo://other/x");
    std::vector<std::string> calls = PluginCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "RecordAction\tdemo://other/x\t");
  });
}

}  // namespace
}  // namespace lumo::test
