// Window sizes and positions beyond any screen (link numbers and start.ini values read like
// atoi, saturating at the int limits) used to overflow in the layouts' sums and in centring.
// They are kept within kMaxWindowExtent; the windows still open.
#include <climits>

#include "main_window_fixture.h"
#include "windows/exit_browser_dlg.h"
#include "windows/popup_browser_dlg.h"

namespace lumo::test {
namespace {

class WindowExtentRegression : public MainWindowTest {
 protected:
  // Clicks `link` in the main window and answers the popup's window and control rectangles.
  std::pair<Rect, Rect> PopupPlacement(const std::string& link) {
    std::pair<Rect, Rect> placement;
    RunInWindow([&] {
      platform.loop.Post([&] {
        CPopupBrowserDlg* popup = Windows().InnermostPopup();
        ASSERT_NE(popup, nullptr);
        placement = {platform.HostOf(*popup)->rect, platform.HostOf(*popup)->control};
        popup->EndDialog(2);
      });
      Browser().Click(link);
    });
    return placement;
  }
};

TEST_F(WindowExtentRegression, HugePopupSizesAreBounded) {
  auto [rect, control] = PopupPlacement("POPUP:99999999999.99999999999.start.htm");
  EXPECT_EQ(rect.width, kMaxWindowExtent);
  EXPECT_EQ(control.width, kMaxWindowExtent + 38);
  EXPECT_EQ(control.height, kMaxWindowExtent + 26);
}

TEST_F(WindowExtentRegression, ExtremePopupPositionsAndNegativeSizesAreBounded) {
  auto [rect, control] = PopupPlacement("NEWWIN:-99999999999.-99999999999.99999999999.-99999999999.start.htm");
  EXPECT_EQ(rect.x, kMaxWindowExtent);
  EXPECT_EQ(rect.y, -kMaxWindowExtent);
  EXPECT_EQ(rect.width, -kMaxWindowExtent);
}

TEST_F(WindowExtentRegression, HugeConfiguredMainWindowSizeIsBounded) {
  main.screenWidth = 1280;
  main.configuredWidth = INT_MAX;
  main.configuredHeight = INT_MAX;
  RunInWindow([&] {
    EXPECT_EQ(platform.HostOf(main)->rect.width, kMaxWindowExtent);
    EXPECT_EQ(platform.HostOf(main)->control.width, kMaxWindowExtent + 20);
  });
}

TEST_F(WindowExtentRegression, HugeExitWindowSizeFromStartIniIsBounded) {
  Write("start.ini", "[EXITWIN]\nnSizeX=99999999999\nnSizeY=99999999999\n");
  Write("out.htm", "<title>out</title>");
  RunInWindow([&] {
    CExitBrowserDlg exitWindow;
    EXPECT_EQ(exitWindow.width, kMaxWindowExtent);
    exitWindow.page = title + "out.htm";
    platform.loop.Post([&] {
      EXPECT_EQ(platform.HostOf(exitWindow)->control.width, kMaxWindowExtent + 22);
      exitWindow.EndDialog(2);
    });
    exitWindow.DoModal();
  });
}

}  // namespace
}  // namespace lumo::test
