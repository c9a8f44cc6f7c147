// Pages that open windows of their own (target="_blank", window.open): their page is shown in a
// popup of its own and never becomes the opener's page; command links they name still run.
#include <gtest/gtest.h>

#include <optional>

#include "framework/text.h"
#include "main_window_fixture.h"
#include "windows/popup_browser_dlg.h"

namespace lumo::test {
namespace {

// Builds the request a page makes when it asks for a window of its own; -1 in a field of the
// rectangle means that the page did not give that value.
NavigationRequest NewWindow(const std::string& url, Rect features = {-1, -1, -1, -1}) {
  NavigationRequest request;
  request.url = url;
  request.newWindow = true;
  request.newWindowRect = features;
  return request;
}

struct NewWindowCase {
  std::string name;
  Rect features;
  Rect window;  // where it is laid out: centred over the main window, 4 added to the height
};
void PrintTo(const NewWindowCase& c, std::ostream* os) { *os << c.name; }

class NewWindowTest : public MainWindowTest, public ::testing::WithParamInterface<NewWindowCase> {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Write("unit1/c_01.htm", "<title>one</title>");
    Write("notes/n.htm", "<title>note</title>");
  }
};

TEST_P(NewWindowTest, AnOrdinaryPageOpensInAWindowOfItsOwn) {
  const NewWindowCase& c = GetParam();
  std::optional<Rect> rect;
  std::vector<std::string> shown;
  bool handsBack = true;
  RunInWindow([&] {
    Browser().Click(FileUrl("unit1/c_01.htm"));
    // Has to be queued before Raise, which does not return until the new window has ended.
    platform.loop.Post([&] {
      FakeBrowser* window = platform.LastBrowser();
      rect = platform.hosts.back()->rect;
      // A link followed inside it stays there.
      window->Click(FileUrl("unit1/c_01.htm"));
      // Taken after the inner click, so it holds two pages: the one asked for and the one followed
      // inside the window.
      shown = window->loaded;
      auto* popup = dynamic_cast<CPopupBrowserDlg*>(CDialog::ActiveDialog());
      ASSERT_NE(popup, nullptr);
      handsBack = popup->request.handBack;
      ASSERT_TRUE(popup->IsRunning());
      platform.hosts.back()->PressKey(VK_ESCAPE);
    });
    // False tells the opener's browser not to carry out the navigation itself; the popup has
    // already run and closed by then.
    EXPECT_FALSE(Browser().Raise(NewWindow(FileUrl("notes/n.htm"), c.features)));
    EXPECT_EQ(main.session.currentPagePath, "unit1\\c_01.htm") << "the new window's page is not the main window's";
    EXPECT_EQ(Browser().location, FileUrl("unit1/c_01.htm"));
  });
  ASSERT_TRUE(rect.has_value());
  EXPECT_EQ(*rect, c.window);
  EXPECT_FALSE(handsBack);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], FileUrl("notes/n.htm"));
}

// Without a position the window is centred over the main window of 1024 x 744, using the height
// with the 4 added. For 400 x 300 that is (1024 - 400) / 2 = 312 and (744 - 304) / 2 = 220.
// Without a size it is 800 x 600, which gives 112 and (744 - 604) / 2 = 70.
INSTANTIATE_TEST_SUITE_P(Cases, NewWindowTest,
                         ::testing::Values(NewWindowCase{"Features", {50, 40, 300, 200}, {50, 40, 300, 204}},
                                           NewWindowCase{"NoFeatures", {-1, -1, -1, -1}, {112, 70, 800, 604}},
                                           NewWindowCase{"SizeOnly", {-1, -1, 400, 300}, {312, 220, 400, 304}}),
                         [](const ::testing::TestParamInfo<NewWindowCase>& info) { return info.param.name; });

TEST_F(MainWindowTest, ACommandLinkAskingForANewWindowStillRuns) {
  RunInWindow([&] {
    main.session.music.musicOn = true;
    platform.mediaLog.clear();
    EXPECT_FALSE(Browser().Raise(NewWindow("MIDITOGGLE:")));
    // The toggle turned the music off, which shows that the command ran although the request asked
    // for a window.
    EXPECT_EQ(main.session.music.musicOn, 0);
    // The one host is the main window's own.
    EXPECT_EQ(platform.hosts.size(), 1u) << "no window opened";
  });
}

TEST_F(MainWindowTest, APopupsPageOpensANewWindowOverThePopup) {
  Write("notes/n.htm", "<title>note</title>");
  Write("notes/m.htm", "<title>more</title>");
  std::vector<std::string> popupLoaded;
  RunInWindow([&] {
    platform.loop.Post([&] {
      FakeBrowser* popup = platform.LastBrowser();
      // Runs over the second window, and so must be queued before the Raise that opens it.
      platform.loop.Post([&] {
        EXPECT_EQ(platform.LastBrowser()->navigations.at(0), FileUrl("notes/m.htm"));
        // Ends the innermost dialog, here the second window. Raise then returns, and the same call
        // further down ends the first popup, which has become the active one again.
        CDialog::ActiveDialog()->EndDialog(2);
      });
      EXPECT_FALSE(popup->Raise(NewWindow(FileUrl("notes/m.htm"))));
      // Read after the second window has closed and before the popup ends, while its browser still
      // exists.
      popupLoaded = popup->loaded;
      CDialog::ActiveDialog()->EndDialog(2);
    });
    Browser().Click("NEWWIN:500.400.0.0.notes/n.htm");
  });
  ASSERT_EQ(popupLoaded.size(), 1u) << "the popup keeps its own page";
}

TEST_F(MainWindowTest, WindowCloseFromThePageEndsItsPopup) {
  Write("notes/n.htm", "<title>note</title>");
  bool returned = false;
  RunInWindow([&] {
    platform.loop.Post([&] {
      FakeBrowser* popup = platform.LastBrowser();
      popup->events.OnWindowClosing(*popup);  // nothing else ends this popup's run
    });
    Browser().Click("NEWWIN2:300.200.notes/n.htm");
    // Reached only if the click returns, which needs the popup's modal run to have ended.
    returned = true;
  });
  EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace lumo::test
