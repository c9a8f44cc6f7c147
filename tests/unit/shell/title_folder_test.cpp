/*
 * Checks how the folder of a title is found on a disc, why a search fails, and which page folder a
 * title then uses. The search looks for start.ini in the given folder, then follows the open line
 * of autorun.inf, then looks through the folders below. Names on disk are matched without regard
 * to case, as such discs were written for Windows. Failures come back as text, and the tests
 * compare just the telling part of it.
 */
#include "shell/title_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "framework/autorun_inf.h"
#include "shell_test_support.h"

namespace lumo::test {
namespace {

// The path is split at either kind of slash, after quotes, arguments, the drive and a leading "."
// have been removed: D:\disc\run.exe gives disc and run.exe. A path with ".." is refused as a
// whole, so it cannot lead out of the disc. Of several open lines the first one counts.
TEST(AutorunOpenSegmentsTest, ReadsTheOpenLineAsWindowsDoes) {
  using Segments = std::vector<std::string>;
  struct Case {
    const char* text;
    std::optional<Segments> expected;
  } cases[] = {
      {"[autorun]\r\nopen=SETUP\\TITLE\\start.exe\r\nicon=a.ico\r\n", Segments{"SETUP", "TITLE", "start.exe"}},
      {"[AutoRun]\nOPEN = \"Tea Story\\go.exe\" /full\n", Segments{"Tea Story", "go.exe"}},
      {"[autorun]\nopen=title/start.exe -x\n", Segments{"title", "start.exe"}},
      {"[autorun]\nopen=D:\\disc\\run.exe\n", Segments{"disc", "run.exe"}},
      {"[autorun]\nopen=.\\run.exe\n", Segments{"run.exe"}},
      {"[autorun]\nicon=a.ico\nopen=first.exe\nopen=second.exe\n", Segments{"first.exe"}},
      {"[autorun]\nicon=a.ico\n", std::nullopt},
      {"[autorun]\nopen=\n", std::nullopt},
      {"[autorun]\nopen=..\\..\\etc\\passwd\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AutorunOpenSegments(c.text), c.expected) << c.text;
}

class FindTitleFolderTest : public ::testing::Test {
 protected:
  std::string Root() const { return dir.Str() + "/"; }
  TempDir dir;
};

TEST_F(FindTitleFolderTest, FindsTheTitleAtTheRootThroughAutorunOrOneLevelDown) {
  // The order of the cases is the order of the search: a start.ini at the top wins over one in a
  // folder below, and autorun.inf settles the matter where two folders hold a title. The result
  // keeps the spelling found on disk, so Setup\Title comes back as SETUP/title/.
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string expected;  // relative to the folder given, "" for the folder itself
  } cases[] = {
      {{{"start.ini", ""}, {"sub/start.ini", ""}}, ""},
      {{{"START.INI", ""}}, ""},
      // autorun.inf names a starter whose folder holds the title; the starter itself is missing
      {{{"AUTORUN.INF", "[autorun]\r\nopen=Setup\\Title\\start.exe\r\n"},
        {"SETUP/title/start.ini", ""},
        {"other/start.ini", ""}},
       "SETUP/title/"},
      // autorun.inf names a folder
      {{{"autorun.inf", "[autorun]\nopen=tea\n"}, {"tea/start.ini", ""}, {"b/start.ini", ""}}, "tea/"},
      // no autorun.inf: the one title below
      {{{"data/x.txt", ""}, {"disc/TEA/start.ini", ""}}, "disc/TEA/"},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, since a title left over from the previous one would change the
    // result.
    TempDir d;
    for (const auto& [name, content] : c.files) d.Write(name, content);
    std::string why;
    auto found = FindTitleFolder(d.Str(), &why);
    ASSERT_TRUE(found) << why;
    EXPECT_EQ(*found, d.Str() + "/" + c.expected);
  }
}

TEST_F(FindTitleFolderTest, SaysWhyWhenThereIsNoSingleTitle) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    const char* reason;
  } cases[] = {
      {{{"readme.txt", ""}}, "it has no start.ini (nor autorun.inf naming one)"},
      {{{"autorun.inf", "[autorun]\nopen=setup\\run.exe\n"}, {"setup/x", ""}}, "autorun.inf starts (setup\\run.exe)"},
      {{{"a/start.ini", ""}, {"b/start.ini", ""}}, "holds several titles (a/, b/"},
      // deeper than two levels is not searched
      {{{"a/b/c/start.ini", ""}}, "it has no start.ini"},
  };
  for (const auto& c : cases) {
    TempDir d;
    for (const auto& [name, content] : c.files) d.Write(name, content);
    std::string why;
    EXPECT_FALSE(FindTitleFolder(d.Str(), &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    // The reason has to fit on a single line.
    EXPECT_EQ(why.find('\n'), std::string::npos);
  }
}

TEST_F(FindTitleFolderTest, StartProblemsNameTheMissingOrUnreadableFile) {
  // The language is fixed to English, which makes the English page the required one below.
  ScopedEnv env{{"LANGUAGE", std::nullopt}, {"LC_ALL", "en_US.UTF-8"}};
  EXPECT_NE(TitleStartProblem(Root()).value_or("").find("start.ini is missing"), std::string::npos);
  // isDivsystem=1 makes the title keep its pages in one folder per language. The Chinese page
  // written next is therefore no substitute for the English one.
  dir.Write("Start.INI", "[DIV_SYSTEM_LANGUGAGETYPE]\nisDivsystem=1\n");
  dir.Write("chinese/start.htm", "");
  EXPECT_NE(TitleStartProblem(Root()).value_or("").find("English/start.htm is missing"), std::string::npos);
  const std::string page = dir.Write("english/START.HTM", "<html></html>");
  EXPECT_EQ(TitleStartProblem(Root()), std::nullopt);
  if (::geteuid() != 0) {  // root reads any file
    ::chmod(page.c_str(), 0);
    EXPECT_NE(TitleStartProblem(Root()).value_or("").find("START.HTM cannot be read"), std::string::npos);
    ::chmod((dir.Str() + "/Start.INI").c_str(), 0);
    // The page is still unreadable at this point, so naming Start.INI shows that it is checked
    // before the page.
    EXPECT_NE(TitleStartProblem(Root()).value_or("").find("Start.INI cannot be read"), std::string::npos);
  }
}

// An undivided title uses its own folder whatever the language. In a divided one, Chinese and
// English go to their own folders, and English does so even while that folder is missing. Another
// language gets English if the folder exists, otherwise chinese.
TEST(ChoosePageFolderTest, FollowsTheLanguageAndTheFoldersThere) {
  TempDir only;
  only.Mkdir("chinese");
  const std::string f = only.Str() + "/";
  EXPECT_EQ(ChoosePageFolder(f, false, 0x0804), f);
  EXPECT_EQ(ChoosePageFolder(f, true, 0x0804), f + "chinese\\");
  EXPECT_EQ(ChoosePageFolder(f, true, 0x0409), f + "English\\");
  EXPECT_EQ(ChoosePageFolder(f, true, 0), f + "chinese\\");  // no English folder
  // The folder is recognised in any case, but the result has the fixed spelling "English" with a
  // backslash after it.
  only.Mkdir("ENGLISH");
  EXPECT_EQ(ChoosePageFolder(f, true, 0), f + "English\\");
}

}  // namespace
}  // namespace lumo::test
