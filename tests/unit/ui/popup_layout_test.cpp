// Where a popup's window and browser control end up: the rules for 1024-pixel-wide screens
// and for all others, the template size for -1, centring over parent, opener or screen, and
// the -1 position rules.
#include <gtest/gtest.h>

#include <ostream>

#include "popup_test_fixture.h"

namespace lumo {
// Readable rectangles in failure messages (found by argument-dependent lookup).
static void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.x << "," << r.y << " " << r.width << "x" << r.height << "}";
}
}  // namespace lumo

namespace lumo::test {
namespace {

enum class Over { Screen, Parent, Opener };

struct LayoutCase {
  const char* name;
  Size screen;
  int w, h, x, y;
  int largeWindow;
  Over over;
  Rect overRect;  // the parent's or opener's window
  Rect window;
  Rect control;
  bool raised;  // brought to the top while laying out
};

const LayoutCase kCases[] = {
    {"wide_700x500", {1024, 768}, 700, 500, 0, 0, 0, Over::Screen, {}, {0, 0, 700, 504}, {-2, -2, 738, 532}, false},
    {"wide_900x500", {1024, 768}, 900, 500, 0, 0, 0, Over::Screen, {}, {0, 0, 900, 504}, {-2, -2, 938, 526}, false},
    {"wide_900x500_large",
     {1024, 768},
     900,
     500,
     0,
     0,
     1,
     Over::Screen,
     {},
     {0, 0, 900, 504},
     {-2, -2, 938, 532},
     false},
    {"wide_full_width_raised",
     {1024, 768},
     1024,
     740,
     0,
     0,
     0,
     Over::Screen,
     {},
     {0, 0, 1024, 744},
     {-2, -2, 1062, 766},
     true},
    {"wide_template_size", {1024, 768}, -1, -1, 0, 0, 0, Over::Screen, {}, {0, 0, 400, 354}, {-2, -2, 438, 382}, false},
    {"wide_position_given",
     {1024, 768},
     300,
     200,
     30,
     40,
     0,
     Over::Screen,
     {},
     {30, 40, 300, 204},
     {-2, -2, 338, 232},
     false},
    {"wide_centred_over_parent",
     {1024, 768},
     640,
     480,
     -1,
     -1,
     0,
     Over::Parent,
     {0, 0, 1024, 768},
     {192, 142, 640, 484},
     {-2, -2, 678, 512},
     false},
    {"wide_centred_left_top_100",
     {1024, 768},
     640,
     480,
     -1,
     100,
     0,
     Over::Parent,
     {0, 0, 1024, 768},
     {192, 100, 640, 484},
     {-2, -2, 678, 512},
     false},
    {"wide_left_50_centred_top",
     {1024, 768},
     640,
     480,
     50,
     -1,
     0,
     Over::Parent,
     {0, 0, 1024, 768},
     {50, 142, 640, 484},
     {-2, -2, 678, 512},
     false},
    {"wide_centred_over_opener",
     {1024, 768},
     400,
     300,
     -1,
     -1,
     0,
     Over::Opener,
     {100, 100, 600, 400},
     {200, 148, 400, 304},
     {-2, -2, 438, 332},
     false},
    {"narrow_700x500", {800, 600}, 700, 500, 0, 0, 0, Over::Screen, {}, {0, 0, 700, 500}, {-2, -2, 720, 532}, false},
    {"narrow_800x500", {800, 600}, 800, 500, 0, 0, 0, Over::Screen, {}, {0, 0, 820, 532}, {-2, -2, 820, 532}, false},
    {"narrow_800x500_large_ignored",
     {800, 600},
     800,
     500,
     0,
     0,
     1,
     Over::Screen,
     {},
     {0, 0, 820, 532},
     {-2, -2, 820, 532},
     false},
    {"narrow_template_size",
     {800, 600},
     -1,
     -1,
     0,
     0,
     0,
     Over::Screen,
     {},
     {0, 0, 400, 350},
     {-2, -2, 420, 382},
     false},
    {"narrow_wider_than_screen_centred",
     {800, 600},
     1000,
     600,
     -1,
     -1,
     0,
     Over::Parent,
     {0, 0, 800, 600},
     {-110, -16, 1020, 632},
     {-2, -2, 1020, 632},
     false},
    {"large_screen_centred_over_screen",
     {1280, 1024},
     700,
     500,
     -1,
     -1,
     0,
     Over::Screen,
     {},
     {290, 262, 700, 500},
     {-2, -2, 720, 532},
     false},
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class PopupLayoutTest : public PopupTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PopupLayoutTest, PlacesWindowAndControl) {
  const LayoutCase& c = GetParam();
  platform.screen = c.screen;
  PlacedWindow over(c.overRect);
  CPopupBrowserDlg popup(c.over == Over::Parent ? &over : nullptr);
  Configure(popup, true, c.w, c.h);
  popup.request.x = c.x;
  popup.request.y = c.y;
  popup.request.largeWindow = c.largeWindow;
  popup.opener = c.over == Over::Opener ? &over : nullptr;

  Rect window, control;
  int raised = 0;
  int result = Run(popup, {[&] {
                     FakeWindowHost* host = platform.HostOf(popup);
                     ASSERT_NE(host, nullptr);
                     window = host->rect;
                     control = host->control;
                     raised = host->raised;
                     popup.EndDialog(2);
                   }});

  EXPECT_EQ(result, 2);
  EXPECT_EQ(window, c.window);
  EXPECT_EQ(control, c.control);
  // Opening shows the window once; a full-width popup is raised during the layout as well.
  EXPECT_EQ(raised, c.raised ? 2 : 1);
  EXPECT_EQ(popup.request.largeWindow, 0);
  ASSERT_NE(platform.browsers.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PopupLayoutTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST_F(PopupTest, FirstPageLoadsInSharedWebProcessAndRefreshesIndicatorOnce) {
  CPopupBrowserDlg popup;
  Configure(popup, true, 400, 300, "Notes/Note1.htm");
  FakeBrowser* seen = nullptr;
  Run(popup, {[&] {
        seen = &BrowserOf(popup);
        EXPECT_EQ(seen->related, main.browser.get());
        EXPECT_EQ(seen->navigations, std::vector<std::string>{"D:\\t\\Notes/Note1.htm"});
        EXPECT_EQ(seen->loaded, seen->navigations);  // loading, not handed back
        EXPECT_EQ(popup.navigating, 0);              // cleared by NavigateComplete2
        popup.EndDialog(2);
      }});
  // The indicator was rewritten for the popup's first page, once: one Run of the music.
  EXPECT_EQ(platform.mediaLog, std::vector<std::string>{"Run"});
  EXPECT_EQ(MainBrowser().elements["top1"], "<b>Mute</b>");
  EXPECT_TRUE(Traced("popup.open", "\"rect\":{\"x\":0,\"y\":0,\"w\":400,\"h\":304}"));
}

TEST_F(PopupTest, CentresOverInnermostDialogWhenNoOpenerIsGiven) {
  // An outer popup covering part of the screen; the inner one, given neither parent nor
  // opener, centres over it.
  CPopupBrowserDlg outer;
  Configure(outer, false, 600, 400);
  Rect inner;
  Run(outer, {[&] {
        CPopupBrowserDlg child;
        Configure(child, true, 200, 100);
        child.opener = nullptr;
        child.request.x = child.request.y = -1;
        platform.loop.Post([&] {
          inner = platform.HostOf(child)->rect;
          child.EndDialog(2);
        });
        child.DoModal();
        outer.EndDialog(2);
      }});
  // outer: 600 x 404 at (0, 0); inner 200 x 104 centred over it.
  EXPECT_EQ(inner, (Rect{200, 150, 200, 104}));
}

}  // namespace
}  // namespace lumo::test
