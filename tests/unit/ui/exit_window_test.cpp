/*
 * Checks the window that asks whether to leave the title: its size, its page, its answers and what
 * the main window makes of them. A test first queues the reader's answer on the fake loop and then
 * opens the exit window, whose modal run picks the answer up. The order matters, because opening
 * the window blocks until it is answered. What the window looked like is collected in `answers`
 * and compared after the run. The last tests follow the exitConfirmed flag from the first request
 * to leave until the main window ends.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/mci.h"
#include "framework/text.h"
#include "main_window_fixture.h"
#include "windows/exit_browser_dlg.h"

namespace lumo::test {
namespace {

// What a scripted exit window saw and how it was answered.
struct ExitAnswer {
  std::string page;  // the page its browser was sent to
  Rect window;       // its placement
  Rect control;      // its browser control's placement
  bool topmost = false;
  bool relatedToMain = false;
};

class ExitWindowTest : public MainWindowTest {
 protected:
  // Queues the reader's answer to the next exit window: a link clicked in its page, or a key
  // (when `link` is empty).
  void AnswerExitWindow(const std::string& link, unsigned key = 0) {
    // `link` and `key` are captured by value because the lambda runs after this function has
    // returned. It acts on the newest host and browser, which belong to the exit window once that
    // is shown.
    platform.loop.Post([this, link, key] {
      FakeWindowHost* host = platform.hosts.back();
      ASSERT_NE(dynamic_cast<CExitBrowserDlg*>(&host->window), nullptr) << "no exit window is shown";
      FakeBrowser* browser = platform.LastBrowser();
      ExitAnswer answer;
      answer.page = browser->navigations.empty() ? "" : browser->navigations.front();
      answer.window = host->rect;
      answer.control = host->control;
      answer.topmost = host->topmost;
      // The null check keeps an unrelated browser from counting as related when the main window
      // has no browser either.
      answer.relatedToMain = browser->related != nullptr && browser->related == main.browser.get();
      // Recorded before the answer is given, since the answer may end the window whose host and
      // browser were just read.
      answers.push_back(answer);
      if (!link.empty())
        browser->Click(link);
      else
        host->PressKey(key);
    });
  }

  void WriteExitSize(int x, int y) {
    Write("start.ini", "[EXITWIN]\nnSizeX=" + std::to_string(x) + "\nnSizeY=" + std::to_string(y) + "\n");
  }

  // Counts stop commands that reached the sequencer, which the musicOn flag alone would not show.
  size_t SequencerStops() const {
    return std::count_if(platform.mci.calls.begin(), platform.mci.calls.end(),
                         [](const FakeMci::Call& c) { return c.command == MCI_STOP; });
  }

  std::vector<ExitAnswer> answers;
};

struct DispatchCase {
  const char* link;  // empty: a key
  unsigned key;
  int result;
  bool stopsMusic;
};

void PrintTo(const DispatchCase& c, std::ostream* os) { *os << (c.link[0] ? c.link : "key ") << c.key; }

class ExitWindowDispatch : public ExitWindowTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(ExitWindowDispatch, EndsWithTheLinksResult) {
  const DispatchCase& c = GetParam();
  // Hides the fixture's `result`, which RunInWindow fills with the main window's result; this one
  // holds the exit window's.
  int result = 0;
  RunInWindow([&] {
    CExitBrowserDlg exitWindow;
    exitWindow.page = title + "out.htm";
    AnswerExitWindow(c.link, c.key);
    result = exitWindow.DoModal();
  });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(main.session.music.musicOn, c.stopsMusic ? 0 : 1);
  EXPECT_EQ(SequencerStops(), c.stopsMusic ? 1u : 0u);
}

// Result 1 means leave and 2 means stay. OK: matches as a prefix in either case, so "Ok:yes"
// confirms too. Enter also gives 1 but leaves the music running, unlike the link.
INSTANTIATE_TEST_SUITE_P(Links, ExitWindowDispatch,
                         ::testing::Values(DispatchCase{"OK:", 0, 1, true}, DispatchCase{"ok:", 0, 1, true},
                                           DispatchCase{"Ok:yes", 0, 1, true}, DispatchCase{"CANCEL:", 0, 2, false},
                                           DispatchCase{"cancel:", 0, 2, false}, DispatchCase{"", VK_RETURN, 1, false},
                                           DispatchCase{"", VK_ESCAPE, 2, false}));

TEST_F(ExitWindowTest, OrdinaryLinksAreFollowedInsideTheWindow) {
  int result = 0;
  RunInWindow([&] {
    CExitBrowserDlg exitWindow;
    exitWindow.page = title + "out.htm";
    platform.loop.Post([&] {
      FakeBrowser* browser = platform.LastBrowser();
      // "OKAY.htm" begins with OK but lacks the colon, so it is loaded as a page and the window
      // stays open.
      EXPECT_TRUE(browser->Click("OKAY.htm"));
      EXPECT_TRUE(browser->Click(title + "more.htm"));
      EXPECT_TRUE(exitWindow.IsRunning());
      platform.HostOf(exitWindow)->RequestClose();
    });
    result = exitWindow.DoModal();
  });
  // Closing the window from its frame counts as declining, just like CANCEL:.
  EXPECT_EQ(result, 2);
  EXPECT_EQ(main.session.music.musicOn, 1);
}

struct SizeCase {
  const char* name;
  int sizeX, sizeY;  // written to start.ini; -1: no start.ini
  Size expected;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class ExitWindowLayout : public ExitWindowTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ExitWindowLayout, SizedCentredTopmostWithOversizedControl) {
  const SizeCase& c = GetParam();
  // A negative size leaves start.ini unwritten, which differs from the "zero" case, where the file
  // exists and holds zeros.
  if (c.sizeX >= 0) WriteExitSize(c.sizeX, c.sizeY);
  RunInWindow([&] {
    CExitBrowserDlg exitWindow;
    exitWindow.page = title + "out.htm";
    AnswerExitWindow("CANCEL:");
    exitWindow.DoModal();
  });
  ASSERT_EQ(answers.size(), 1u);
  // The fixture configures 1024 by 740 and the window stands 744 high, so centring is measured
  // against 744.
  const Rect mainRect{0, 0, 1024, 744};
  const Size& s = c.expected;
  // For 640 by 480 this gives x = (1024 - 640) / 2 = 192 and y = (744 - 480) / 2 = 132. The
  // control then starts at -2, -2 and measures 662 by 490, reaching past the window on all sides.
  EXPECT_EQ(answers[0].window,
            (Rect{(mainRect.width - s.width) / 2, (mainRect.height - s.height) / 2, s.width, s.height}));
  EXPECT_EQ(answers[0].control, (Rect{-2, -2, s.width + 22, s.height + 10}));
  EXPECT_TRUE(answers[0].topmost);
  EXPECT_TRUE(answers[0].relatedToMain);
  EXPECT_EQ(answers[0].page, title + "out.htm");
}

// Zero counts as not configured, and each dimension falls back by itself: 700 by 0 becomes 700 by
// 342.
INSTANTIATE_TEST_SUITE_P(Sizes, ExitWindowLayout,
                         ::testing::Values(SizeCase{"configured", 640, 480, {640, 480}},
                                           SizeCase{"no_start_ini", -1, -1, {496, 342}},
                                           SizeCase{"zero", 0, 0, {496, 342}},
                                           SizeCase{"width_only", 700, 0, {700, 342}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OutPageCase {
  const char* currentPage;
  const char* outPage;
};

void PrintTo(const OutPageCase& c, std::ostream* os) { *os << c.currentPage; }

class ExitOutPage : public ExitWindowTest, public ::testing::WithParamInterface<OutPageCase> {};

// An e_ page leads to out_E.htm, a c_ page to out_C.htm, and anything else, an empty path
// included, to out.htm. For an e_ page inside a c_ folder the page decides.
TEST_P(ExitOutPage, ChosenFromTheCurrentPagePath) {
  const OutPageCase& c = GetParam();
  RunInWindow([&] {
    main.session.currentPagePath = c.currentPage;
    AnswerExitWindow("CANCEL:");
    EXPECT_FALSE(main.ShowExitWindow());
    EXPECT_EQ(main.session.currentPagePath, UpperAscii(c.currentPage));  // upper-cased in place
  });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].page, main.session.pageBaseDirectory + c.outPage);
}

INSTANTIATE_TEST_SUITE_P(Paths, ExitOutPage,
                         ::testing::Values(OutPageCase{"unit2\\e_03.htm", "out_E.htm"},
                                           OutPageCase{"unit2/e_03.htm", "out_E.htm"},
                                           OutPageCase{"c_01.htm", "out_C.htm"}, OutPageCase{"start.htm", "out.htm"},
                                           OutPageCase{"c_unit\\e_01.htm", "out_E.htm"}, OutPageCase{"", "out.htm"}));

// The whole leaving dialogue, one request to leave after the other.
TEST_F(ExitWindowTest, LeavingAsksOnceThenShowsFarewellThenEnds) {
  RunInWindow([&] {
    FakeWindowHost& host = *platform.HostOf(main);
    main.session.currentPagePath = "unit1\\c_02.htm";

    // Declined: the title goes on, and the next request asks again.
    AnswerExitWindow("CANCEL:");
    EXPECT_TRUE(host.PressKey(VK_ESCAPE));
    EXPECT_EQ(main.exitConfirmed, 0);
    EXPECT_TRUE(main.IsRunning());
    EXPECT_EQ(main.session.music.musicOn, 1);
    // Declines in a second way, with the Escape key inside the exit window after the main window
    // was asked to close.
    AnswerExitWindow("", VK_ESCAPE);
    host.RequestClose();
    EXPECT_EQ(main.exitConfirmed, 0);
    ASSERT_EQ(answers.size(), 2u);

    // Confirmed through a QESC: link: the farewell page, the music flag cleared.
    AnswerExitWindow("OK:");
    // Confirming does not end the main window yet: it sets exitConfirmed and shows pw.htm, and
    // only a further request ends the run.
    Browser().Click("qesc:");
    EXPECT_EQ(main.exitConfirmed, 1);
    EXPECT_EQ(main.session.music.musicOn, 0);
    EXPECT_EQ(Browser().navigations.back(), main.session.pageBaseDirectory + "pw.htm");
    EXPECT_TRUE(main.IsRunning());
    ASSERT_EQ(answers.size(), 3u);

    // The next request ends the main window without asking.
    Browser().Click("E-QESC:");
  });
  // IDCANCEL rather than RunInWindow's own 102 shows that E-QESC: ended the window.
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(answers.size(), 3u);
  for (const ExitAnswer& a : answers) EXPECT_EQ(a.page, main.session.pageBaseDirectory + "out_C.htm");
  EXPECT_EQ(main.exitConfirmed, 1);

  auto lines = Trace::Captured();
  size_t exitLines = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("\"ev\":\"exitwin\"") != std::string::npos;
  });
  // One trace line for each of the three exit windows; the final request adds none because it does
  // not ask.
  EXPECT_EQ(exitLines, 3u);
}

TEST_F(ExitWindowTest, EscapeAfterConfirmationEndsWithCancel) {
  RunInWindow([&] {
    AnswerExitWindow("", VK_RETURN);
    main.OnCancel();
    EXPECT_EQ(main.exitConfirmed, 1);
    EXPECT_EQ(main.session.music.musicOn, 1);  // Enter leaves the music alone
    // exitConfirmed is already 1, so Escape ends the main window at once and `answers` stays at
    // one entry.
    platform.HostOf(main)->PressKey(VK_ESCAPE);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(answers.size(), 1u);
}

TEST_F(ExitWindowTest, SecondRequestWhileAskingIsNotAskedAgain) {
  RunInWindow([&] {
    platform.loop.Post([&] {
      // Runs inside the exit window's loop, while the outer OnCancel is still waiting. Two hosts,
      // the main and the exit window, mean that no second question was opened on top.
      main.OnCancel();  // the main window is asked to close behind the exit window
      EXPECT_EQ(platform.hosts.size(), 2u);
      platform.LastBrowser()->Click("CANCEL:");
    });
    main.OnCancel();
    EXPECT_TRUE(main.IsRunning());
  });
  EXPECT_EQ(main.exitConfirmed, 0);
}

}  // namespace
}  // namespace lumo::test
