// RUNEXE: command lines: how a line is cut into words, which file is the program, and that the
// main window and a popup start the same program with the same arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>

#include "framework/text.h"
#include "main_window_fixture.h"
#include "mainwindow/title_program.h"
#include "windows/popup_browser_dlg.h"

namespace lumo::test {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

TEST(CommandLine, SplitsAtBlanksQuotesGroupAndNothingElseIsSpecial) {
  struct Case {
    std::string line;
    Words words;
  } cases[] = {
      {"tools/mark.sh hello", {"tools/mark.sh", "hello"}},
      {"  a   b\tc  ", {"a", "b", "c"}},
      {"\"My Tools/run.sh\" -x", {"My Tools/run.sh", "-x"}},
      {"run.sh \"two words\" three", {"run.sh", "two words", "three"}},
      {"a \"\" b", {"a", "", "b"}},
      {"pre\"fix suf\"fix", {"prefix suffix"}},
      {"run.sh \"unclosed to the end", {"run.sh", "unclosed to the end"}},
      // No shell: variables, patterns, home folders, separators and single quotes are text.
      {"run.sh $HOME *.txt ~ a;b `id` 'q r' a|b >out",
       {"run.sh", "$HOME", "*.txt", "~", "a;b", "`id`", "'q", "r'", "a|b", ">out"}},
      // Backslashes are the separators of Windows paths, not escapes.
      {"tools\\setup.exe C:\\data\\ \\\"x", {"tools\\setup.exe", "C:\\data\\", "\\x"}},
      {"", {}},
      {" \t ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;

  // Where each word lies in the line, and whether it was quoted.
  std::vector<CommandWord> words = CutCommandLine(" ab \"c d\"e");
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].begin, 1u);
  EXPECT_EQ(words[0].end, 3u);
  EXPECT_FALSE(words[0].quoted);
  EXPECT_EQ(words[1].text, "c de");
  EXPECT_EQ(words[1].begin, 4u);
  EXPECT_EQ(words[1].end, 10u);
  EXPECT_TRUE(words[1].quoted);
}

// A title folder with a script, a script in a folder whose name holds a blank, a document and
// a Windows program.
class TitleCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("lumo-command-" + std::to_string(::getpid()));
    fs::remove_all(root);
    AppContext() = ShellContext{};
    Write("Tools/Mark.sh", "#!/bin/sh\n", 0755);
    Write("My Tools/Run.sh", "#!/bin/sh\n", 0755);
    Write("docs/readme.txt", "hello", 0644);
    Write("SETUP.EXE", std::string("MZ\x90\0", 4), 0644);
    base = root.string() + "/";
  }
  void TearDown() override {
    AppContext() = ShellContext{};
    fs::remove_all(root);
  }
  void Write(const std::string& relative, const std::string& content, int mode) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << content;
    ::chmod((root / relative).c_str(), mode);
  }

  fs::path root;
  std::string base;
  FakePlatform platform;
};

TEST_F(TitleCommandTest, TheFirstWordIsTheProgramTheRestItsArguments) {
  struct Case {
    std::string line;
    bool wine;
    Words spawned;  // empty: nothing spawned
    std::string opened;
    TitleStartOutcome outcome;
  } cases[] = {
      {"tools/mark.sh hello", false, {"Tools/Mark.sh", "hello"}, "", TitleStartOutcome::kRan},
      {"TOOLS\\MARK.SH", false, {"Tools/Mark.sh"}, "", TitleStartOutcome::kRan},
      {"tools/mark.sh \"two words\" $HOME",
       false,
       {"Tools/Mark.sh", "two words", "$HOME"},
       "",
       TitleStartOutcome::kRan},
      {"\"my tools/run.sh\" a", false, {"My Tools/Run.sh", "a"}, "", TitleStartOutcome::kRan},
      // Written for Windows, without quotes: the shortest leading run of words that names a
      // file is the program.
      {"my tools/run.sh a b", false, {"My Tools/Run.sh", "a", "b"}, "", TitleStartOutcome::kRan},
      {"setup.exe /S", true, {"wine", "SETUP.EXE", "/S"}, "", TitleStartOutcome::kRanWithWine},
      // A document is opened; arguments mean nothing to it.
      {"docs/readme.txt extra", false, {}, "docs/readme.txt", TitleStartOutcome::kOpened},
      {"tools/gone.sh x", false, {}, "", TitleStartOutcome::kMissing},
      // A quoted program is taken as written, blanks and all.
      {"\"my tools/run.sh a\"", false, {}, "", TitleStartOutcome::kMissing},
      // No program at all: the page base directory is not opened instead.
      {"", false, {}, "", TitleStartOutcome::kMissing},
      {"\"\" tools/mark.sh", false, {}, "", TitleStartOutcome::kMissing},
  };
  for (const Case& c : cases) {
    platform.shell = FakeShell{};
    AppContext().runWindowsProgramsWithWine = c.wine;
    TitleStart start = StartTitleCommand(base, c.line, "/work/dir");
    EXPECT_EQ(start.outcome, c.outcome) << c.line;
    Words expected = c.spawned;
    for (std::string& word : expected)
      if (fs::exists(root / word)) word = (root / word).string();
    if (expected.empty()) {
      EXPECT_TRUE(platform.shell.spawned.empty()) << c.line;
    } else {
      ASSERT_EQ(platform.shell.spawned.size(), 1u) << c.line;
      EXPECT_EQ(platform.shell.spawned[0], expected) << c.line;
      EXPECT_EQ(platform.shell.spawnDirs[0], "/work/dir");
      EXPECT_EQ(start.arguments, Words(expected.begin() + (c.wine ? 2 : 1), expected.end())) << c.line;
    }
    EXPECT_EQ(platform.shell.opened, c.opened.empty() ? Words{} : Words{(root / c.opened).string()}) << c.line;
  }
}

// The same links in the main window and in a popup start the same program with the same
// arguments; the main window's programs work in the temporary folder, a popup's in the title
// folder, and neither window starts anything for a page that is not the title's.
struct WindowCase {
  std::string name;
  bool inPopup;
  bool fromTitle;
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class RunexeInBothWindows : public MainWindowTest, public ::testing::WithParamInterface<WindowCase> {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Write("pop.htm", "<title>pop</title>");
    Write("Tools/Mark.sh", "#!/bin/sh\n");
    ::chmod((root / "Tools/Mark.sh").c_str(), 0755);
  }

  // Clicks each link in the window of the case.
  void ClickAll(const std::vector<std::string>& links, bool fromTitle) {
    if (!GetParam().inPopup) {
      RunInWindow([&] {
        for (const std::string& link : links) EXPECT_FALSE(Browser().Click(link, fromTitle)) << link;
      });
      return;
    }
    RunInWindow([&] {
      platform.loop.Post([&] {
        FakeBrowser* popup = platform.LastBrowser();
        ASSERT_NE(popup, &Browser());
        for (const std::string& link : links) EXPECT_FALSE(popup->Click(link, fromTitle)) << link;
        ASSERT_NE(CDialog::ActiveDialog(), nullptr);
        CDialog::ActiveDialog()->EndDialog(2);
      });
      Browser().Click("NEWWIN:400.300.0.0.pop.htm");
    });
  }
};

TEST_P(RunexeInBothWindows, SplitTheCommandLineTheSameWay) {
  const WindowCase& c = GetParam();
  ClickAll({"RUNEXE:tools/mark.sh hello", "RUNEXE:\"tools/mark.sh\" \"two words\" *", "runexe:TOOLS\\MARK.SH"},
           c.fromTitle);
  const std::string program = (root / "Tools/Mark.sh").string();
  if (!c.fromTitle) {
    EXPECT_TRUE(platform.shell.spawned.empty());
    return;
  }
  ASSERT_EQ(platform.shell.spawned.size(), 3u);
  EXPECT_EQ(platform.shell.spawned[0], (Words{program, "hello"}));
  EXPECT_EQ(platform.shell.spawned[1], (Words{program, "two words", "*"}));
  EXPECT_EQ(platform.shell.spawned[2], (Words{program}));
  const std::string dir = c.inPopup ? title : fs::temp_directory_path().string();
  for (const std::string& spawnDir : platform.shell.spawnDirs) EXPECT_EQ(spawnDir, dir);
}

INSTANTIATE_TEST_SUITE_P(Windows, RunexeInBothWindows,
                         ::testing::Values(WindowCase{"MainWindow", false, true}, WindowCase{"Popup", true, true},
                                           WindowCase{"MainWindowFromTheWeb", false, false},
                                           WindowCase{"PopupFromTheWeb", true, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lumo::test
