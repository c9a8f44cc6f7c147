// The rights of a page (start programs, save, run javascript: addresses) travel with every
// window it opens and every address handed back: a window opened on behalf of a page of the
// web has web rights, whatever its first address is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "framework/text.h"
#include "main_window_fixture.h"
#include "mainwindow/page_origin.h"

namespace lumo::test {
namespace {

struct RightsCase {
  std::string name;
  std::string link;        // clicked in the main window's page
  bool linkFromTitle;      // the rights of that page
  std::string popupClick;  // then clicked in the window it opens ("" to close it with Escape)
  bool popupClickFromTitle;
  bool firstNavigationRights;  // what the opened window's first navigation carries
  size_t spawned;              // programs started in the end
};
void PrintTo(const RightsCase& c, std::ostream* os) { *os << c.name; }

class PageRights : public MainWindowTest, public ::testing::WithParamInterface<RightsCase> {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Write("Tools/Setup.sh", "#!/bin/sh\n");
    ::chmod((root / "Tools/Setup.sh").c_str(), 0755);
    Write("notice/a.htm", "<title>a</title>");
    Write("other.htm", "<title>other</title>");
  }
};

TEST_P(PageRights, TravelWithTheWindowsAPageOpens) {
  const RightsCase& c = GetParam();
  std::optional<bool> firstRights;
  RunInWindow([&] {
    platform.loop.Post([&] {
      FakeBrowser* opened = platform.LastBrowser();
      ASSERT_NE(opened, &Browser());
      ASSERT_FALSE(opened->navigationRights.empty());
      firstRights = opened->navigationRights[0];
      if (!c.popupClick.empty()) opened->Click(c.popupClick, c.popupClickFromTitle);
      CDialog* innermost = CDialog::ActiveDialog();
      if (innermost && innermost != &main) innermost->EndDialog(2);
    });
    Browser().Click(c.link, c.linkFromTitle);
  });
  ASSERT_TRUE(firstRights.has_value());
  EXPECT_EQ(*firstRights, c.firstNavigationRights);
  EXPECT_EQ(platform.shell.spawned.size(), c.spawned);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageRights,
    ::testing::Values(
        // A window opened on a command link runs it with the rights of the page that asked.
        RightsCase{"NewWinOnProgramFromWeb", "NEWWIN:1.1.0.0.RUNEXE:tools/setup.sh", false, "", false, false, 0},
        RightsCase{"NewWinOnProgramFromTitle", "NEWWIN:1.1.0.0.RUNEXE:tools/setup.sh", true, "", false, true, 1},
        RightsCase{"NewWinOnScriptFromWeb", "NEWWIN:1.1.0.0.javascript:alert(1)", false, "", false, false, 0},
        RightsCase{"NewWin2FromWeb", "NEWWIN2:300.200.notice/a.htm", false, "", false, false, 0},
        RightsCase{"NewMainFromWeb", "NEWMAIN:other.htm", false, "", false, false, 0},
        // What a popup hands back keeps the rights of the page in which it was clicked.
        RightsCase{"HandBackFromWebFrame", "POPUP:400.300.notice/a.htm", true, "EXECUTE:tools\\setup.sh", false, true,
                   0},
        RightsCase{"HandBackFromTitle", "POPUP:400.300.notice/a.htm", true, "EXECUTE:tools\\setup.sh", true, true, 1},
        // The popup's own program link is judged by the popup page's rights.
        RightsCase{"PopupProgramFromWeb", "NEWWIN:1.1.0.0.notice/a.htm", true, "RUNEXE:tools/setup.sh", false, true,
                   0}),
    [](const ::testing::TestParamInfo<RightsCase>& info) { return info.param.name; });

TEST_F(MainWindowTest, MainPopupFromAPageOfTheWebOpensAPopupWithWebRights) {
  Write("notice/a.htm", "<title>a</title>");
  std::vector<std::string> pages;
  std::vector<bool> rights;
  RunInWindow([&] {
    platform.loop.Post([&] {
      // Runs in the second popup, which the main window opens once the first has ended.
      platform.loop.Post([&] {
        pages = platform.LastBrowser()->navigations;
        rights = platform.LastBrowser()->navigationRights;
        CDialog::ActiveDialog()->EndDialog(2);
      });
      platform.LastBrowser()->Click("MAINPOPUP:400.300.notice/a.htm", false);
    });
    Browser().Click("NEWWIN:1.1.0.0.notice/a.htm", true);
  });
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], LowerAscii(title) + "notice/a.htm");
  EXPECT_FALSE(rights[0]);
}

TEST(PageOrigin, LocalFilesOutsideTheTitle) {
  struct Case {
    std::string url;
    bool outside;
  } cases[] = {
      {"file:///etc/passwd", true},
      {"file:///Title/Unit1/C_01.htm", false},
      {"FILE:///TITLE/unit1/c_01.htm#top", false},
      {"file:///title/../etc/passwd", true},
      {"file:///title/unit1/../../etc/passwd", true},
      {"file:///titles/x.htm", true},
      {"file://localhost/title/x.htm", false},
      {"file:///title", false},
      {"/etc/passwd", true},
      {"\\title\\unit1\\a.htm", false},
      {"http://example.com/etc/passwd", false},
      {"RUNEXE:tools/x.sh", false},
      {"unit1/c_01.htm", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLocalFileOutsideTitle(c.url, "/title/"), c.outside) << c.url;
  EXPECT_FALSE(IsLocalFileOutsideTitle("file:///etc/passwd", ""));
}

TEST_F(MainWindowTest, APageOfTheWebOpensNoFileOfTheDiskOutsideTheTitle) {
  Write("unit1/c_01.htm", "<title>c1</title>");
  RunInWindow([&] {
    EXPECT_FALSE(Browser().Click("file:///etc/passwd", false));
    EXPECT_TRUE(Browser().Click(FileUrl("unit1/c_01.htm"), false));
    EXPECT_TRUE(Browser().Click("file:///etc/passwd", true));
    // A popup opened for a page of the web, on a file of the disk.
    platform.loop.Post([&] {
      FakeBrowser* popup = platform.LastBrowser();
      EXPECT_TRUE(popup->loaded.empty());
      CDialog::ActiveDialog()->EndDialog(2);
    });
    Browser().Click("NEWWIN:1.1.0.0.file:///etc/passwd", false);
  });
}

}  // namespace
}  // namespace lumo::test
