/*
 * Checks how the main window handles a link clicked in a page, first as pure text and then inside
 * a running window. The text tests feed addresses, link fields and page paths straight to the
 * helpers. The window tests put a small title folder on disk, run the main window modally on the
 * fake platform and click links through the fake browser. They then compare its navigations, the
 * session's page paths, the media log, the started programs and the trace. Each click runs within
 * a modal run, so whatever a nested window must do is posted to the loop beforehand.
 */
#include "mainwindow/command_dispatcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "framework/text.h"
#include "main_window_fixture.h"
#include "mainwindow/command_dispatcher.h"
#include "mainwindow/command_table.h"
#include "mainwindow/link_fields.h"

namespace lumo::test {
namespace {

// The scheme matches in either case, a localhost host is dropped, and the query and fragment are
// cut after the path. A percent sign without two hex digits stays as it is, so "100%.HTM"
// survives, and an address that is not a file URL comes back unchanged.
TEST(CommandDispatcherText, FileUrlReducesToTheLocalPath) {
  struct Case {
    std::string url, path;
  } cases[] = {
      {"FILE:///HOME/A/UNIT1/C_01.HTM", "/HOME/A/UNIT1/C_01.HTM"},
      {"file://localhost/t/a.htm", "/t/a.htm"},
      {"FILE:///T/%E7%AC%AC%E4%B8%80%E8%AF%BE.HTM", "/T/第一课.HTM"},
      {"FILE:///T/A%20B.HTM?X=1#TOP", "/T/A B.HTM"},
      {"FILE:///T/100%.HTM", "/T/100%.HTM"},
      {"HTTP://X/Y", "HTTP://X/Y"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileUrlToLocalPath(c.url), c.path) << c.url;
}

// Both forms turn "$" into "#"; only the working form changes case. Bytes outside ASCII must pass
// through untouched, or a UTF-8 file name would no longer match the one on disk.
TEST(CommandDispatcherText, WorkingAddressUpperCasesAsciiOnly) {
  EXPECT_EQ(WorkingAddress("popup:400.300.第一课$a.htm"), "POPUP:400.300.第一课#A.HTM");
  EXPECT_EQ(AsWrittenAddress("popup:400.300.Notes$A.htm"), "popup:400.300.Notes#A.htm");
}

// Only the first `count` dots separate numbers, so "400.300.a.b.htm" leaves "a.b.htm" as the page.
// A field that is not a number gives 0, "12px" gives 12, and blanks around a number are ignored.
// Without any dot the whole text is the page: "400" yields {0, 0} and "400".
TEST(CommandDispatcherText, LinkFields) {
  struct Case {
    std::string text;
    int count;
    std::vector<int> numbers;
    std::string page;
  } cases[] = {
      {"400.300.unit1/a.htm", 2, {400, 300}, "unit1/a.htm"},
      {"400.300.a.b.htm", 2, {400, 300}, "a.b.htm"},
      {"400", 2, {0, 0}, "400"},
      {"abc.def.x.htm", 2, {0, 0}, "x.htm"},
      {"-1.-1.a.htm", 2, {-1, -1}, "a.htm"},
      {"..", 2, {0, 0}, ""},
      {"", 2, {0, 0}, ""},
      {"500.400. 10 . 20 .D:\\other\\x.htm", 4, {500, 400, 10, 20}, "D:\\other\\x.htm"},
      {"12px.7.p", 2, {12, 7}, "p"},
  };
  for (const Case& c : cases) {
    LinkFields f = CutLinkFields(c.text, c.count, true);
    EXPECT_EQ(f.numbers, c.numbers) << c.text;
    EXPECT_EQ(f.page, c.page) << c.text;
  }
}

// A chapter page needs its c_ or e_ name below a folder, so "unit1/e_02.htm" counts and a bare
// "e_01.htm" does not. A path starting with c_mtll qualifies, while one starting with e_mtll does
// not.
TEST(CommandDispatcherText, PreviousPageRule) {
  struct Case {
    std::string current;
    bool becomesPrevious;
  } cases[] = {
      {"unit1\\c_02.htm", true},   {"unit1/e_02.htm", true},   {"e_01.htm", false},       {"unit1\\x_02.htm", false},
      {"c_mtll\\index.htm", true}, {"e_mtll/page.htm", false}, {"UNIT1\\C_02.HTM", true}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsChapterPageForPrevious(c.current), c.becomesPrevious) << c.current;
}

TEST(CommandDispatcherText, RelativePathIgnoresTheSeparatorAndCase) {
  std::string base = "/Title/English\\";
  EXPECT_EQ(RelativePagePath(base, "/TITLE/ENGLISH/UNIT1/E_01.HTM"), "unit1/e_01.htm");
  // The base is lower-cased in place as a side effect of the call. The window tests below
  // therefore expect LowerAscii(title) in addresses built from the page base directory.
  EXPECT_EQ(base, "/title/english\\");
  EXPECT_EQ(RelativePagePath(base, "HTTP://X/A.HTM"), "http://x/a.htm");
}

TEST(CommandDispatcherText, TitleIsReadFromTheHeadOfALargeFile) {
  auto path = std::filesystem::temp_directory_path() / ("lumo-title-" + std::to_string(::getpid()) + ".mpg");
  {
    // The inner braces close the stream, so the content is on disk before the title is read.
    std::ofstream out(path, std::ios::binary);
    out << "<title>Clip</title>";
    out << std::string(3 << 20, 'x') << "<title>late</title>";
  }
  // The path is passed upper-cased, so the file has to be found regardless of case. The second
  // title sits behind 3 MiB of filler and must not replace the first.
  EXPECT_EQ(ReadPageTitle(UpperAscii(path.string()), "%ps%tmp%"), "clip");
  std::filesystem::remove(path);
}

class Dispatcher : public MainWindowTest {
 protected:
  // The base SetUp has to run first, because it creates the folder and sets `root` and `title`,
  // which Write and the lines below use.
  void SetUp() override {
    MainWindowTest::SetUp();
    Write("unit1/c_01.htm", "<HTML>\n<HEAD><TITLE>Lesson\nOne</TITLE></HEAD></HTML>");
    Write("unit1/c_02.htm", "<html><title>two</title></html>");
    Write("unit1/c_00.htm", "<html><title>chapter</title></html>");
    // A legacy page in GBK: "第一课" as its title.
    Write("\xE7\xAC\xAC\xE4\xB8\x80\xE8\xAF\xBE.htm", "<title>\xB5\xDA\xD2\xBB\xBF\xCE</title>");
    // The mixed-case name and the execute bit both matter: links below ask for "tools/setup.sh" in
    // lower case and expect this file to be spawned.
    Write("Tools/Setup.sh", "#!/bin/sh\n");
    ::chmod((root / "Tools/Setup.sh").c_str(), 0755);
    Write("docs/readme.txt", "hello");
    // With a file already set, BACKMUSIC: must leave it alone, which is why the music table
    // expects no "FileName=" entry for that command.
    main.session.music.backgroundMusicPath = title + "midi\\bg.mid";
  }

  // Clicks `url` in the shown page once the window runs; `check` then looks at the effects.
  void Click(const std::string& url, const std::function<void(bool loaded)>& check, bool fromTitle = true) {
    RunInWindow([&] {
      // Showing the start page has already left its own traces, so the logs are emptied and the
      // page paths reset just before the click. `check` receives the value of Click, which is true
      // when the load may go on and false when it was cancelled.
      platform.mediaLog.clear();
      Browser().navigations.clear();
      main.session.currentPagePath = "unit1\\c_02.htm";
      main.session.previousPagePath = "";
      check(Browser().Click(url, fromTitle));
    });
  }
};

struct MusicCase {
  std::string url;
  int musicOnBefore;
  std::vector<std::string> media;
  int musicOnAfter;
};
// GoogleTest finds this function by argument lookup and prints the case with it instead of its raw
// bytes.
void PrintTo(const MusicCase& c, std::ostream* os) { *os << c.url << " (music " << c.musicOnBefore << ")"; }

class DispatcherMusic : public Dispatcher, public ::testing::WithParamInterface<MusicCase> {};

TEST_P(DispatcherMusic, CommandsDriveTheMediaControlAndFlags) {
  const MusicCase& c = GetParam();
  RunInWindow([&] {
    main.session.music.musicOn = c.musicOnBefore;
    platform.mediaLog.clear();
    EXPECT_FALSE(Browser().Click(c.url));
    EXPECT_EQ(platform.mediaLog, c.media) << c.url;
    EXPECT_EQ(main.session.music.musicOn, c.musicOnAfter) << c.url;
    // The navigation list is not cleared here, so its single entry is the start page's.
    EXPECT_TRUE(Browser().navigations.size() == 1) << "no navigation of its own: " << c.url;
  });
}

// When music was on, the log starts with a "Run" that comes before the command's own effect.
// MIDITOGGLE: from 1 thus gives "Run", "Pause" and flag 0, while from 0 it gives a single "Run"
// and flag 1. MIDIGOON: sets the flag without touching the media control.
INSTANTIATE_TEST_SUITE_P(
    Table, DispatcherMusic,
    ::testing::Values(MusicCase{"midiplay:", 0, {"Run"}, 1}, MusicCase{"MIDIPLAY:x", 1, {"Run", "Run"}, 1},
                      MusicCase{"MIDISTOP:", 1, {"Run", "Stop"}, 0}, MusicCase{"MiDiToGgLe:", 1, {"Run", "Pause"}, 0},
                      MusicCase{"miditoggle:", 0, {"Run"}, 1},
                      MusicCase{
                          "BACKMUSIC:midi/song.mid", 1, {"Run", "AutoStart=true", "PlayCount=999", "Volume=0"}, 1},
                      MusicCase{"MIDIGOON:", 0, {}, 1}, MusicCase{"MIDICLOSE:", 1, {"Run"}, 0}));

TEST_F(Dispatcher, MidiLinksFailOnTheNeverOpenedSequencer) {
  // The failure is only kept in LastError; the reader sees no message box.
  Click("MIDIGOON:", [&](bool) { EXPECT_EQ(main.session.music.sequencer.LastError(), MCIERR_INVALID_DEVICE_ID); });
  EXPECT_TRUE(platform.messageBoxes.empty());
}

TEST_F(Dispatcher, BackMusicSetsTheFileOnlyWhenNoneIsSet) {
  main.session.music.backgroundMusicPath.clear();
  Click("BACKMUSIC:midi/Song.mid", [&](bool) {
    // The start page's navigation has lower-cased the page base directory.
    EXPECT_EQ(main.session.music.backgroundMusicPath, LowerAscii(title) + "midi/Song.mid");
    // Entry 0 is the "Run" logged because music is on, so the file name is entry 1. The case of
    // "Song.mid" stays as the link wrote it.
    EXPECT_EQ(platform.mediaLog[1], "FileName=" + LowerAscii(title) + "midi/Song.mid");
  });
}

TEST_F(Dispatcher, ScriptLinkToAVideoPausesTheMusicAndRuns) {
  Click("javascript:showmpg(1)", [&](bool loaded) {
    EXPECT_TRUE(loaded);
    EXPECT_EQ(platform.mediaLog, std::vector<std::string>{"Pause"});
    EXPECT_EQ(main.session.currentPagePath, "unit1\\c_02.htm");
  });
}

// With text after the colon the address is no command but an ordinary page, and is recorded as
// such.
TEST_F(Dispatcher, QuitEndsTheWindowOnlyForTheWholeAddress) {
  Click("QUIT:NOW", [&](bool loaded) {
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(main.IsRunning());
    EXPECT_EQ(main.session.currentPagePath, "quit:now");
  });
  Click("quit:", [&](bool) {});
  // RunInWindow ends a window that is still running with IDCANCEL + 100, which is 102. Getting
  // IDOK therefore proves that the link itself ended it.
  EXPECT_EQ(result, IDOK);
}

// The load is cancelled and replaced by one navigation to the same page, unit1\c_02.htm, in the
// other set. An unknown or empty language also switches: "CHANGE:French" leads from chinese to
// english.
TEST_F(Dispatcher, ChangeSwitchesThePageSet) {
  struct Case {
    std::string url, from, to;
  } cases[] = {{"CHANGE:ENGLISH.HTM", "chinese", "english"},
               {"change:chinese.htm", "english", "chinese"},
               {"CHANGE:French", "chinese", "english"},
               {"CHANGE:", "english", "chinese"},
               {"MTDW://CHANGE:", "chinese", "english"}};
  for (const Case& c : cases) {
    // The base must be set again for each case, since the start page's navigation and the command
    // both change it.
    main.session.pageBaseDirectory = title + c.from + "\\";
    Click(c.url, [&](bool loaded) {
      EXPECT_FALSE(loaded);
      ASSERT_EQ(Browser().navigations.size(), 1u) << c.url;
      EXPECT_EQ(Browser().navigations[0], LowerAscii(title) + c.to + "\\unit1\\c_02.htm") << c.url;
    });
  }
}

TEST_F(Dispatcher, GoBackAndGoPreviousPage) {
  Click("goback", [&](bool loaded) {
    EXPECT_FALSE(loaded);
    ASSERT_EQ(Browser().navigations.size(), 1u);
    // From unit1\c_02.htm the way back leads to page 00 of the same folder. The address shows the
    // upper-cased path with the lower-case ".htm" appended, while the session records it in lower
    // case.
    EXPECT_EQ(Browser().navigations[0], LowerAscii(title) + "UNIT1\\C_00.htm");
    EXPECT_EQ(main.session.currentPagePath, "unit1\\c_00.htm");
    EXPECT_EQ(main.session.previousPagePath, "UNIT1\\C_02.HTM");  // upper-cased in place by GoBack
  });
  // Click empties previousPagePath again, so the page recorded by the goback above is not
  // available here.
  Click("GOPREPAGE", [&](bool) {
    EXPECT_TRUE(Browser().navigations.empty());  // no previous page yet
  });
}

TEST_F(Dispatcher, OrdinaryPagesAreRecorded) {
  Click(FileUrl("unit1/c_01.htm"), [&](bool loaded) {
    EXPECT_TRUE(loaded);
    EXPECT_EQ(main.session.currentPagePath, "unit1\\c_01.htm");
    // The page being left, unit1\c_02.htm, satisfies the chapter page rule and so becomes the
    // previous page.
    EXPECT_EQ(main.session.previousPagePath, "unit1\\c_02.htm");
  });
  auto lines = Trace::Captured();
  bool seen = false;
  for (const auto& l : lines) seen = seen || Contains(l, "\"title\":\"lessonone\"");
  EXPECT_TRUE(seen) << "the title is read from the file, lower-cased, lines joined";
}

TEST_F(Dispatcher, ChinesePercentEncodedLegacyPage) {
  // The address carries the name as percent-encoded UTF-8 while the file holds its title in GBK.
  // Both have to end up as the same UTF-8 text.
  Click("file://" + title + "%E7%AC%AC%E4%B8%80%E8%AF%BE.htm", [&](bool loaded) {
    EXPECT_TRUE(loaded);
    EXPECT_EQ(main.session.currentPagePath, "第一课.htm");
  });
  bool seen = false;
  for (const auto& l : Trace::Captured()) seen = seen || Contains(l, "\"title\":\"第一课\"");
  EXPECT_TRUE(seen);
}

TEST_F(Dispatcher, WebPagesGetNoTitleAndEmptyAddressesAreCancelled) {
  Click("http://example.com/X.htm", [&](bool loaded) {
    EXPECT_TRUE(loaded);
    EXPECT_EQ(main.session.currentPagePath, "http://example.com/x.htm");
  });
  Click("", [&](bool loaded) { EXPECT_FALSE(loaded); });
}

TEST_F(Dispatcher, StartingProgramsOnlyFromTitlePages) {
  Click("EXECUTE:tools\\setup.sh", [&](bool loaded) { EXPECT_FALSE(loaded); });
  ASSERT_EQ(platform.shell.spawned.size(), 1u);
  EXPECT_EQ(platform.shell.spawned[0], std::vector<std::string>{(root / "Tools/Setup.sh").string()});

  Click("RUNEXE:tools/setup.sh", [&](bool) {});
  ASSERT_EQ(platform.shell.spawned.size(), 2u);
  // This file lacks the execute bit and is expected among the opened documents, not the spawned
  // programs.
  Click("RUNEXE:docs/readme.txt", [&](bool) {});
  ASSERT_EQ(platform.shell.opened.size(), 1u);
  EXPECT_EQ(platform.shell.opened[0], (root / "docs/readme.txt").string());

  Click("RUNEXPLO:" + title + "tools", [&](bool loaded) { EXPECT_FALSE(loaded); });
  ASSERT_EQ(platform.shell.explored.size(), 1u);
  EXPECT_EQ(platform.shell.explored[0], (root / "Tools").string());

  for (const char* url : {"EXECUTE:tools\\setup.sh", "RUNEXE:tools/setup.sh", "RUNEXPLO:/tmp", "SAVEFILE:"})
    Click(
        url, [&](bool loaded) { EXPECT_FALSE(loaded) << url; }, /*fromTitle=*/false);
  // The totals still stand at the two programs and one folder from the title page clicks, so none
  // of the four web page links got through.
  EXPECT_EQ(platform.shell.spawned.size(), 2u);
  EXPECT_EQ(platform.shell.explored.size(), 1u);
  EXPECT_TRUE(platform.saveRequests.empty());
  int refused = 0;
  for (const auto& l : Trace::Captured()) refused += Contains(l, "refused: not a page of the title");
  EXPECT_EQ(refused, 4);
}

// The keyword table the title checker reads agrees with the handler: every keyword is a
// command (its navigation is cancelled), refused for a page of the web exactly when the table
// says it is for title pages only. Keywords that open or end windows are left out.
TEST_F(Dispatcher, TheKeywordTableDescribesTheHandler) {
  for (const auto& entry : MainWindowCommands()) {
    const CommandKeyword& row = entry.command;
    if (row.match == KeywordMatch::kStep) continue;
    if (row.endsDispatch &&
        (row.keyword == "POPUP:" || row.keyword == "NEWWIN:" || row.keyword == "NEWWIN2:" ||
         row.keyword == "NEWMAIN:" || row.keyword == "QUIT:" || row.keyword == "QESC:" || row.keyword == "E-QESC:"))
      continue;
    const std::string link = std::string(row.keyword) + "tools/setup.sh";
    // Capture starts afresh for each row, otherwise one row's refusal would also be found for the
    // rows after it.
    Trace::CaptureInMemory();
    Click(
        link, [&](bool loaded) { EXPECT_FALSE(loaded) << link; }, /*fromTitle=*/false);
    bool refused = false;
    for (const auto& l : Trace::Captured()) refused = refused || Contains(l, "refused: not a page of the title");
    EXPECT_EQ(refused, row.titlePagesOnly) << link;
  }
}

TEST_F(Dispatcher, PopupOpensWithItsFieldsAndHandsBack) {
  Write("notice/a.htm", "<title>a</title>");
  RunInWindow([&] {
    // The popup's own loop: it shows its page, then the reader follows an ordinary link.
    platform.loop.Post([&] {
      FakeBrowser* popupBrowser = platform.LastBrowser();
      ASSERT_NE(popupBrowser, &Browser());
      FakeWindowHost* host = platform.hosts.back();
      EXPECT_EQ(host->rect.width, 400);
      // The link asks for a height of 300 and the window gets 304; the width of 400 is taken as
      // given.
      EXPECT_EQ(host->rect.height, 304);
      EXPECT_EQ(popupBrowser->navigations.at(0), LowerAscii(title) + "notice/a.htm");
      popupBrowser->Click(FileUrl("unit1/c_01.htm"));
    });
    Browser().navigations.clear();
    EXPECT_FALSE(Browser().Click("POPUP:400.300.notice/a.htm"));
    // The popup does not follow the ordinary link itself: it ends, and its opener navigates there
    // and records the page.
    ASSERT_EQ(Browser().navigations.size(), 1u);
    EXPECT_EQ(Browser().navigations[0], FileUrl("unit1/c_01.htm"));
    EXPECT_EQ(main.session.currentPagePath, "unit1\\c_01.htm");
  });
}

TEST_F(Dispatcher, NestedMainWindowRunsOnTopAndReturns) {
  Write("other.htm", "<title>other</title>");
  RunInWindow([&] {
    platform.loop.Post([&] {
      FakeBrowser* nested = platform.LastBrowser();
      ASSERT_NE(nested, &Browser());
      EXPECT_EQ(nested->navigations.at(0), LowerAscii(title) + "other.htm");
      EXPECT_EQ(nested->related, &Browser());
      // QUIT: ends only the window whose page holds the link, so the outer main window must still
      // be running afterwards.
      nested->Click("QUIT:");
    });
    EXPECT_FALSE(Browser().Click("NEWMAIN:other.htm"));
    EXPECT_TRUE(main.IsRunning());
  });
}

}  // namespace
}  // namespace lumo::test
