// The main window's three popup links (POPUP:, NEWWIN:, NEWWIN2:): which page the popup shows
// (NEWWIN: alone takes a page holding "%" or ":" as it is), where it stands, how high its
// browser control is (NEWWIN2: makes a large window) and what the main window does with each
// result.
#include <gtest/gtest.h>

#include <ostream>

#include "framework/text.h"
#include "main_window_fixture.h"
#include "windows/popup_browser_dlg.h"

namespace lumo {
static void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.x << "," << r.y << " " << r.width << "x" << r.height << "}";
}
}  // namespace lumo

namespace lumo::test {
namespace {

struct PopupLinkCase {
  const char* name;
  std::string link;
  std::string page;  // what the popup shows first
  bool belowBase;    // the page is taken below the page base directory
  Rect window;       // on the 1024 x 768 screen, over a main window of 1024 x 744
  Rect control;
  bool handBack;
  bool mainIsParent;  // NEWWIN: opens over the main window
};
void PrintTo(const PopupLinkCase& c, std::ostream* os) { *os << c.name; }

const PopupLinkCase kLinks[] = {
    {"Popup", "POPUP:900.500.a.htm", "a.htm", true, {0, 0, 900, 504}, {-2, -2, 938, 526}, true, false},
    {"NewWin", "NEWWIN:900.500.0.0.a.htm", "a.htm", true, {0, 0, 900, 504}, {-2, -2, 938, 526}, false, true},
    {"NewWinPercentPageAlone",
     "NEWWIN:500.400.10.20.a%20b.htm",
     "a%20b.htm",
     false,
     {10, 20, 500, 404},
     {-2, -2, 538, 432},
     false,
     true},
    {"NewWinColonPageAloneTrimmedPosition",
     "NEWWIN:500.400. 10 . 20 .D:\\other\\x.htm",
     "D:\\other\\x.htm",
     false,
     {10, 20, 500, 404},
     {-2, -2, 538, 432},
     false,
     true},
    {"NewWinWebPageAlone",
     "NEWWIN:500.400.0.0.http://example.com/x.htm",
     "http://example.com/x.htm",
     false,
     {0, 0, 500, 404},
     {-2, -2, 538, 432},
     false,
     true},
    {"NewWinCentredOverTheMainWindow",
     "NEWWIN:640.480.-1.-1.unit1/c_01.htm",
     "unit1/c_01.htm",
     true,
     {192, 130, 640, 484},
     {-2, -2, 678, 512},
     false,
     true},
    // A large window: 6 pixels more of browser control than any other popup of that width.
    {"NewWin2Large", "NEWWIN2:900.500.a.htm", "a.htm", true, {0, 0, 900, 504}, {-2, -2, 938, 532}, false, false},
    {"NewWin2Narrow", "NEWWIN2:700.500.a.htm", "a.htm", true, {0, 0, 700, 504}, {-2, -2, 738, 532}, false, false},
    // NEWWIN2: always takes its page below the page base directory.
    {"NewWin2PercentPageBelowBase",
     "NEWWIN2:900.500.a%20b.htm",
     "a%20b.htm",
     true,
     {0, 0, 900, 504},
     {-2, -2, 938, 532},
     false,
     false},
    {"NewWin2ColonPageBelowBase",
     "NEWWIN2:900.500.D:\\x.htm",
     "D:\\x.htm",
     true,
     {0, 0, 900, 504},
     {-2, -2, 938, 532},
     false,
     false},
};

class MainPopupLinkTest : public MainWindowTest, public ::testing::WithParamInterface<PopupLinkCase> {};

TEST_P(MainPopupLinkTest, OpensThePageWhereTheLinkSays) {
  const PopupLinkCase& c = GetParam();
  std::string base;
  std::vector<std::string> shown;
  Rect window, control;
  int handBack = -1, largeAfter = -1;
  CWnd* parent = reinterpret_cast<CWnd*>(1);
  RunInWindow([&] {
    platform.loop.Post([&] {
      auto* popup = dynamic_cast<CPopupBrowserDlg*>(CDialog::ActiveDialog());
      ASSERT_NE(popup, nullptr);
      shown = platform.LastBrowser()->navigations;
      window = platform.hosts.back()->rect;
      control = platform.hosts.back()->control;
      handBack = popup->request.handBack;
      parent = popup->GetParent();
      largeAfter = popup->request.largeWindow;
      platform.hosts.back()->PressKey(VK_ESCAPE);
    });
    base = main.session.pageBaseDirectory;
    Browser().navigations.clear();
    EXPECT_FALSE(Browser().Click(c.link));
    EXPECT_TRUE(Browser().navigations.empty()) << "result 2: the main window stays on its page";
  });
  EXPECT_EQ(shown, std::vector<std::string>{c.belowBase ? base + c.page : c.page});
  EXPECT_EQ(window, c.window);
  EXPECT_EQ(control, c.control);
  EXPECT_EQ(handBack, c.handBack ? 1 : 0);
  EXPECT_EQ(parent, c.mainIsParent ? static_cast<CWnd*>(&main) : nullptr);
  EXPECT_EQ(largeAfter, 0) << "the large-window flag is cleared once the popup is laid out";
}

INSTANTIATE_TEST_SUITE_P(Links, MainPopupLinkTest, ::testing::ValuesIn(kLinks),
                         [](const auto& info) { return std::string(info.param.name); });

// Result 1: the main window goes where the popup left its page. A POPUP: popup hands an
// ordinary link back; the others end that way only through MAINPOPUP:, whose page (a POPUP:
// link) the main window then runs itself.
struct MainResultCase {
  const char* name;
  std::string link;
  bool handsBackItself;
};
void PrintTo(const MainResultCase& c, std::ostream* os) { *os << c.name; }

class MainPopupResultTest : public MainWindowTest, public ::testing::WithParamInterface<MainResultCase> {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Write("a.htm", "<title>a</title>");
    Write("b.htm", "<title>b</title>");
    Write("unit1/c_01.htm", "<title>one</title>");
  }
};

TEST_P(MainPopupResultTest, ResultOneNavigatesTheMainWindow) {
  const MainResultCase& c = GetParam();
  std::vector<std::string> secondShown;
  RunInWindow([&] {
    if (!c.handsBackItself) {
      platform.loop.Post([&] { EXPECT_FALSE(platform.LastBrowser()->Click("MAINPOPUP:300.200.b.htm")); });
      // The POPUP: link that the main window now runs opens a popup of its own.
      platform.loop.Post([&] { secondShown = platform.LastBrowser()->navigations; });
    }
    platform.loop.Post([&] { EXPECT_FALSE(platform.LastBrowser()->Click(FileUrl("unit1/c_01.htm"))); });
    Browser().navigations.clear();
    Browser().navigationRights.clear();
    EXPECT_FALSE(Browser().Click(c.link));
    std::vector<std::string> expected{FileUrl("unit1/c_01.htm")};
    if (!c.handsBackItself) expected.insert(expected.begin(), "POPUP:300.200.b.htm");
    EXPECT_EQ(Browser().navigations, expected);
    EXPECT_EQ(Browser().navigationRights, std::vector<bool>(expected.size(), true));
    EXPECT_EQ(main.session.currentPagePath, "unit1\\c_01.htm");
    EXPECT_EQ(CDialog::ActiveDialog(), &main) << "every popup has ended";
  });
  if (!c.handsBackItself) {
    EXPECT_EQ(secondShown, std::vector<std::string>{LowerAscii(title) + "b.htm"});
  }
}

INSTANTIATE_TEST_SUITE_P(Links, MainPopupResultTest,
                         ::testing::Values(MainResultCase{"Popup", "POPUP:400.300.a.htm", true},
                                           MainResultCase{"NewWin", "NEWWIN:400.300.0.0.a.htm", false},
                                           MainResultCase{"NewWin2", "NEWWIN2:900.500.a.htm", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumo::test
