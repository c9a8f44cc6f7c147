/*
 * Runs the main window on fakes of the browser, the window host and the media player, and checks
 * what it does at start, on input and when its navigation methods are called. Each test works
 * inside the callback given to RunInWindow, while the window is up. What start-up reads, such as
 * the configured sizes and the music path, is set before that call; session state for a single
 * method is set inside it. Results are read from the fakes' records: the navigations, the element
 * texts and the ordered media log. Placement, language switching and the way back are tables with
 * one test body each.
 */
#include <gtest/gtest.h>

#include "main_window_fixture.h"

namespace lumo::test {
namespace {

struct PlacementCase {
  int screenWidth, sizeX, sizeY;
  Rect window;
  Rect control;
};
// GoogleTest finds this by argument-dependent lookup, so a failing row is reported by its values
// and not as raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* os) {
  *os << "screen " << c.screenWidth << ", size " << c.sizeX << "x" << c.sizeY;
}

class MainWindowPlacement : public MainWindowTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(MainWindowPlacement, FollowsTheTable) {
  const PlacementCase& c = GetParam();
  main.screenWidth = c.screenWidth;
  main.configuredWidth = c.sizeX;
  main.configuredHeight = c.sizeY;
  // The configured screen width and the real screen are separate inputs: the 800 row still runs on
  // a 1024 x 768 screen.
  platform.screen = {c.screenWidth == 800 ? 1024 : c.screenWidth, 768};
  RunInWindow([&] {
    FakeWindowHost* host = platform.HostOf(main);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->rect, c.window);
    EXPECT_EQ(host->control, c.control);
  });
}

// The control is the configured size plus 20 and 22, even for a size of 0, which gives 20 x 22. An
// 800 x 600 window is centred on 1024 x 768: (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84. The
// other windows stand at 0,0 with 4 added to the height (740 becomes 744), or 24 in the row
// configured for a width of 800 (740 becomes 764).
INSTANTIATE_TEST_SUITE_P(Table, MainWindowPlacement,
                         ::testing::Values(PlacementCase{800, 1024, 740, {0, 0, 1024, 764}, {-2, -2, 1044, 762}},
                                           PlacementCase{1024, 1024, 740, {0, 0, 1024, 744}, {-2, -2, 1044, 762}},
                                           PlacementCase{1024, 800, 600, {112, 84, 800, 600}, {-2, -2, 820, 622}},
                                           PlacementCase{1280, 1000, 700, {0, 0, 1000, 704}, {-2, -2, 1020, 722}},
                                           PlacementCase{1024, 0, 0, {112, 84, 800, 600}, {-2, -2, 20, 22}}));

TEST_F(MainWindowTest, StartsOnTheStartPageWithItsMusic) {
  main.session.music.backgroundMusicPath = title + "midi\\bg.mid";
  RunInWindow([&] {
    EXPECT_EQ(Browser().navigations.front(), title + "start.htm");
    // The start page's navigation resumes the music before the file is set; then the file.
    std::vector<std::string> expected{"Run", "FileName=" + title + "midi\\bg.mid", "AutoStart=true", "PlayCount=999",
                                      "Volume=0"};
    // The whole log is compared, so an extra command or another order fails as well.
    EXPECT_EQ(platform.mediaLog, expected);
  });
}

TEST_F(MainWindowTest, MusicIndicatorNamesTheActionAClickOffers) {
  RunInWindow([&] {
    // Loading the document is enough to rewrite the label; no explicit update is needed for the
    // first change.
    Browser().LoadDocument(FileUrl("start.htm"), {{"top1", "<b>Music</b> 音乐"}});
    EXPECT_EQ(Browser().elements["top1"], "<b>Mute</b> 静音");
    EXPECT_EQ(main.session.music.musicEnabled, 1);
    main.UpdateMusicIndicator();  // a second update while music plays changes nothing
    EXPECT_EQ(Browser().elements["top1"], "<b>Mute</b> 静音");
    // musicOn is the input here; the update brings the label, musicEnabled and the player into
    // line with it.
    main.session.music.musicOn = false;
    main.UpdateMusicIndicator();
    EXPECT_EQ(Browser().elements["top1"], "<b>Music</b> 音乐");
    EXPECT_EQ(main.session.music.musicEnabled, 0);
    EXPECT_EQ(platform.mediaLog.back(), "Pause");
  });
}

TEST_F(MainWindowTest, PageWithoutIndicatorLeavesFlagsAndMusicAlone) {
  RunInWindow([&] {
    Browser().LoadDocument(FileUrl("start.htm"), {});
    // Drops the commands logged at start-up, so that an empty log below speaks for the update
    // alone.
    platform.mediaLog.clear();
    // The music is on: an indicator written would set the flag.
    main.session.music.musicEnabled = false;
    main.UpdateMusicIndicator();
    EXPECT_FALSE(main.session.music.musicEnabled);
    EXPECT_TRUE(platform.mediaLog.empty());
  });
}

TEST_F(MainWindowTest, KeyAndMouseFilter) {
  RunInWindow([&] {
    FakeWindowHost& host = *platform.HostOf(main);
    size_t before = Browser().navigations.size();
    for (unsigned vk : {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_F5}) EXPECT_TRUE(host.PressKey(vk)) << vk;
    EXPECT_TRUE(host.PressKey(VK_RETURN));  // swallowed, and the window stays
    EXPECT_TRUE(main.IsRunning());
    EXPECT_FALSE(host.PressKey('A'));
    EXPECT_TRUE(main.PreTranslateMessage({0, WM_RBUTTONDOWN, 0, 0}));
    EXPECT_TRUE(main.PreTranslateMessage({0, WM_RBUTTONDBLCLK, 0, 0}));
    // The same double click was swallowed just above; with the flag down it passes through.
    main.rightButtonFlag = false;
    EXPECT_FALSE(main.PreTranslateMessage({0, WM_RBUTTONDBLCLK, 0, 0}));
    // F5 and the arrow keys are swallowed without causing a navigation, so the count is unchanged.
    EXPECT_EQ(Browser().navigations.size(), before);
  });
}

TEST_F(MainWindowTest, MessageFromPopupMakesTheMusicFollowTheFlag) {
  RunInWindow([&] {
    platform.mediaLog.clear();
    main.session.music.musicOn = false;
    // The message carries no value: both parameters are 0, and the handler reads musicOn. The flag
    // must therefore be set before each send.
    CWnd::SendMessage(main.GetSafeHwnd(), WM_MUSIC_FOLLOW_FLAG, 0, 0);
    main.session.music.musicOn = true;
    CWnd::SendMessage(main.GetSafeHwnd(), WM_MUSIC_FOLLOW_FLAG, 0, 0);
    EXPECT_EQ(platform.mediaLog, (std::vector<std::string>{"Pause", "Run"}));
  });
}

struct LanguageCase {
  std::string base, current;
  int mode;
  std::string target;
};
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.current << " (mode " << c.mode << ")"; }

class SwitchLanguageCases : public MainWindowTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(SwitchLanguageCases, NavigatesToTheSamePageInTheOtherSet) {
  const LanguageCase& c = GetParam();
  RunInWindow([&] {
    main.session.pageBaseDirectory = c.base;
    main.session.currentPagePath = c.current;
    Browser().autoComplete = false;
    EXPECT_EQ(main.SwitchLanguage(c.mode), c.target);
    EXPECT_EQ(Browser().navigations.back(), c.target);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwitchLanguageCases,
    ::testing::Values(LanguageCase{"D:\\TITLE\\English\\", "unit1\\e_02.htm", 0, "d:\\title\\chinese\\unit1\\e_02.htm"},
                      LanguageCase{"D:\\chinese\\title\\chinese\\", "a.htm", 0, "d:\\english\\title\\english\\a.htm"},
                      LanguageCase{"/t/English\\", "x.htm", 1, "/t/chinese\\x.htm"},
                      LanguageCase{"/t/english\\", "x.htm", 2, "/t/english\\x.htm"},
                      LanguageCase{"/t/chinese\\", "x.htm", 2, "/t/english\\x.htm"},
                      LanguageCase{"/t/chinese\\", "x.htm", 7, "/t/chinese\\x.htm"},
                      LanguageCase{"/t/chinese\\", "FILE:/x/y.htm", 0, "FILE:/x/y.htm"}));

struct GoBackCase {
  std::string current;
  std::string target;  // after the page base directory
};
void PrintTo(const GoBackCase& c, std::ostream* os) { *os << c.current; }

class GoBackCases : public MainWindowTest, public ::testing::WithParamInterface<GoBackCase> {};

TEST_P(GoBackCases, GoesToTheChapterStart) {
  RunInWindow([&] {
    Browser().autoComplete = false;
    main.session.pageBaseDirectory = "/t/";
    main.session.currentPagePath = GetParam().current;
    EXPECT_EQ(main.GoBack(), "/t/" + GetParam().target);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoBackCases,
    ::testing::Values(GoBackCase{"unit1\\c_03.htm", "UNIT1\\C_00.htm"}, GoBackCase{"unit1/c_03.htm", "UNIT1\\C_00.htm"},
                      GoBackCase{"unit1\\c_00.htm", "C_index.htm"},
                      GoBackCase{"book\\unit1\\c_00.htm", "BOOK\\C_00.htm"}, GoBackCase{"e_05.htm", "E_index.htm"},
                      GoBackCase{"unit2\\e_04.htm", "UNIT2\\E_00.htm"}, GoBackCase{"", "E_index.htm"}));

TEST_F(MainWindowTest, GoPreviousPageWithoutOneDoesNothing) {
  RunInWindow([&] {
    size_t before = Browser().navigations.size();
    // With no previous page recorded the answer is empty and no navigation starts.
    EXPECT_EQ(main.GoPreviousPage(), "");
    EXPECT_EQ(Browser().navigations.size(), before);
    main.session.previousPagePath = "unit1\\c_02.htm";
    EXPECT_EQ(main.GoPreviousPage(), main.session.pageBaseDirectory + "unit1\\c_02.htm");
  });
}

TEST_F(MainWindowTest, HighlightingOnDocumentComplete) {
  RunInWindow([&] {
    // The terms are set once for both loads: the first write fails and leaves the highlight
    // pending, so the second completed document tries again.
    main.SetHighlightTerms({"apple"});
    Browser().failBodyWrite = true;
    Browser().LoadDocument(FileUrl("start.htm"), {}, "<p>apple pie</p>");
    EXPECT_TRUE(main.session.highlightPending);  // a failed write stays pending
    Browser().failBodyWrite = false;
    Browser().LoadDocument(FileUrl("start.htm"), {}, "<p>apple pie</p>");
    EXPECT_FALSE(main.session.highlightPending);
    EXPECT_EQ(Browser().body, "<p><font color=\"FF5809\">apple</font> pie</p>");
  });
}

}  // namespace
}  // namespace lumo::test
