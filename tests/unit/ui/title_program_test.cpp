// Starting title files: what the file holds decides, never its mode bits.
#include "mainwindow/title_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "fake_platform.h"
#include "framework/text.h"
#include "shell/shell_context.h"

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

// What the shell double saw.
enum class Seen { kSpawnedItself, kSpawnedThroughInterpreter, kSpawnedWithWine, kOpened, kMessage, kNothing };

// One row: a file to lay down, the link that names it, and two results checked separately, namely
// the returned outcome and what the doubles recorded. The content "ELF" is a marker, not file
// text: the test copies /bin/true in its place.
struct StartCase {
  const char* name;
  const char* file;     // written below the title folder ("" : nothing is written)
  std::string content;  // "ELF": a copy of a real program
  fs::perms mode;
  bool wine;         // the user's RunWindowsProgramsWithWine
  const char* link;  // as the title's link names it
  Seen seen;
  TitleStartOutcome outcome;
};

// Googletest finds this by argument-dependent lookup and prints the row's name; without it a
// failure would dump the struct's raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

constexpr auto k0755 = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                       fs::perms::others_exec;
constexpr auto k0555 = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                       fs::perms::others_read | fs::perms::others_exec;
// No execute bit for anyone, so a program with this mode cannot be executed directly and has to be
// handed to its interpreter.
constexpr auto k0444 = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// Links often differ from the file in letter case, so these rows also need the name to be matched
// without regard to case: TOOLS/PROG must find Tools/prog. The MZ contents are given with an
// explicit length of 8 because they hold zero bytes, at which a plain literal would be cut off
// after three characters.
const StartCase kCases[] = {
    {"elf_program", "Tools/prog", "ELF", k0755, false, "TOOLS/PROG", Seen::kSpawnedItself, TitleStartOutcome::kRan},
    // An image mounted through FUSE shows 0444: the program still runs, through its loader.
    {"elf_program_mode_0444", "Tools/prog", "ELF", k0444, false, "tools/prog", Seen::kSpawnedThroughInterpreter,
     TitleStartOutcome::kRan},
    {"script", "Tools/setup.sh", "#!/bin/sh\necho hi\n", k0755, false, "tools/setup.sh", Seen::kSpawnedItself,
     TitleStartOutcome::kRan},
    {"script_mode_0444", "Tools/setup.sh", "#! /bin/sh -e\r\necho hi\n", k0444, false, "tools/setup.sh",
     Seen::kSpawnedThroughInterpreter, TitleStartOutcome::kRan},
    // A disc without Rock Ridge shows 0555 for every file: a text file is still a document.
    {"text_mode_0555", "about.txt", "touch /tmp/never-run\n", k0555, false, "ABOUT.TXT", Seen::kOpened,
     TitleStartOutcome::kOpened},
    {"text_mode_0444", "about.txt", "About this title\n", k0444, false, "about.txt", Seen::kOpened,
     TitleStartOutcome::kOpened},
    {"empty_file_mode_0555", "empty", "", k0555, false, "empty", Seen::kOpened, TitleStartOutcome::kOpened},
    {"windows_program", "SETUP.EXE", std::string("MZ\x90\0\3\0\0\0", 8), k0555, false, "setup.exe", Seen::kMessage,
     TitleStartOutcome::kWindowsProgramRefused},
    {"windows_program_with_wine", "SETUP.EXE", std::string("MZ\x90\0\3\0\0\0", 8), k0555, true, "setup.exe",
     Seen::kSpawnedWithWine, TitleStartOutcome::kRanWithWine},
    {"folder", "docs/readme.txt", "x", k0755, false, "DOCS", Seen::kOpened, TitleStartOutcome::kOpened},
    {"missing", "", "", k0755, false, "tools/gone.sh", Seen::kNothing, TitleStartOutcome::kMissing},
};

class TitleProgramTest : public ::testing::TestWithParam<StartCase> {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart. Rows within one process
    // share the folder name, so each must start from an emptied folder.
    root = fs::temp_directory_path() / ("lumo-program-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    AppContext() = ShellContext{};
  }
  // The shell context is global, so a row's Wine setting would leak into the next test unless
  // reset. Files left read-only can still be removed, since deleting needs write permission on the
  // folder, not on the file.
  void TearDown() override {
    AppContext() = ShellContext{};
    fs::remove_all(root);
  }
  fs::path root;
  FakePlatform platform;
};

// Builds the row's file, starts it through the link, then compares the outcome and the records of
// the fake platform, which is new for each row.
TEST_P(TitleProgramTest, ContentDecides) {
  const StartCase& c = GetParam();
  fs::path file = root / c.file;
  if (*c.file) {
    fs::create_directories(file.parent_path());
    if (c.content == "ELF")
      fs::copy_file("/bin/true", file);
    else
      std::ofstream(file, std::ios::binary) << c.content;
    // The mode comes last: 0444 and 0555 take away the owner's write permission, so the content
    // must already be there.
    fs::permissions(file, c.mode);
  }
  AppContext().runWindowsProgramsWithWine = c.wine;
  // The folder row writes docs/readme.txt only to make the folder exist; its link DOCS names the
  // folder, so root/docs is what must be opened.
  const std::string expectedFile =
      c.seen == Seen::kOpened && std::string(c.name) == "folder" ? (root / "docs").string() : file.string();

  TitleStart start = StartTitleFile(root.string() + "/" + c.link, "/work/dir");
  EXPECT_EQ(start.outcome, c.outcome);

  const auto& spawned = platform.shell.spawned;
  switch (c.seen) {
    case Seen::kSpawnedItself:
      ASSERT_EQ(spawned.size(), 1u);
      EXPECT_EQ(spawned[0], std::vector<std::string>{expectedFile});
      EXPECT_EQ(platform.shell.spawnDirs[0], "/work/dir");
      break;
    case Seen::kSpawnedThroughInterpreter:
      ASSERT_EQ(spawned.size(), 1u);
      // Stops here if there are fewer than two words, because the checks below index the first
      // word and take the last.
      ASSERT_GE(spawned[0].size(), 2u);
      EXPECT_EQ(spawned[0].back(), expectedFile);
      // The loader's path differs between machines, so it is only checked to exist and to have
      // "ld" in it.
      if (c.content == "ELF") {
        // The program interpreter the ELF file names (the dynamic loader).
        EXPECT_TRUE(fs::exists(spawned[0][0])) << spawned[0][0];
        EXPECT_TRUE(Contains(spawned[0][0], "ld")) << spawned[0][0];
      } else {
        // Traced from "#! /bin/sh -e\r": the blank after "#!" is skipped, the carriage return is
        // dropped, and the file follows the option, giving /bin/sh, -e, file.
        EXPECT_EQ(spawned[0], (std::vector<std::string>{"/bin/sh", "-e", expectedFile}));
      }
      break;
    case Seen::kSpawnedWithWine:
      ASSERT_EQ(spawned.size(), 1u);
      EXPECT_EQ(spawned[0], (std::vector<std::string>{"wine", expectedFile}));
      break;
    case Seen::kOpened:
      EXPECT_TRUE(spawned.empty()) << "a document is never run";
      EXPECT_EQ(platform.shell.opened, std::vector<std::string>{expectedFile});
      break;
    case Seen::kMessage:
      EXPECT_TRUE(spawned.empty());
      EXPECT_TRUE(platform.shell.opened.empty());
      ASSERT_EQ(platform.messageBoxes.size(), 1u);
      EXPECT_TRUE(Contains(platform.messageBoxes[0].text, "SETUP.EXE")) << platform.messageBoxes[0].text;
      EXPECT_TRUE(Contains(platform.messageBoxes[0].text, "Windows")) << platform.messageBoxes[0].text;
      break;
    case Seen::kNothing:
      EXPECT_TRUE(spawned.empty());
      EXPECT_TRUE(platform.shell.opened.empty());
      break;
  }
  // This covers the missing file too: it is reported through the outcome alone, with no message
  // box.
  if (c.seen != Seen::kMessage) {
    EXPECT_TRUE(platform.messageBoxes.empty());
  }
}

// Googletest accepts only letters, digits and underscores in these names and needs them unique,
// which limits what a row may be called.
INSTANTIATE_TEST_SUITE_P(Cases, TitleProgramTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A script's interpreter line gives at most two words: everything after the path is one argument,
// inner blanks kept and trailing ones cut, so "-x  -v  " becomes "-x  -v". In the object file row,
// 8 + 8 bytes put the type field at offset 16, and the 64 bytes in total make a complete 64-bit
// header, so the type decides, not the length.
TEST(TitleFileClassTest, ScriptLineAndElfKinds) {
  const fs::path dir = fs::temp_directory_path() / ("lumo-class-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The ELF mark is written as two adjacent literals because E is a hex digit and would otherwise
  // be read as part of the \x7f escape.
  struct Case {
    std::string content;
    TitleFileKind kind;
    std::vector<std::string> interpreter;
  } cases[] = {
      {"#!/usr/bin/env python3\nprint()\n", TitleFileKind::kScript, {"/usr/bin/env", "python3"}},
      {"#!/bin/sh   -x  -v  \n", TitleFileKind::kScript, {"/bin/sh", "-x  -v"}},
      {"#!\n", TitleFileKind::kDocument, {}},  // names no interpreter
      {"# !/bin/sh\n", TitleFileKind::kDocument, {}},
      {std::string("\x7f"
                   "ELF\2\1\1\0",
                   8) +
           std::string(8, '\0') + std::string("\1\0", 2) + std::string(46, '\0'),
       TitleFileKind::kDocument,
       {}},  // an object file (ET_REL)
      {"\x7f"
       "ELF",
       TitleFileKind::kDocument,
       {}},  // too short to be one
  };
  for (const Case& c : cases) {
    const fs::path file = dir / "f";
    // The rows reuse one file name, so the old content is truncated. The stream is a temporary
    // that closes at the end of this statement, so the bytes are on disk before the file is
    // classified.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
    TitleFileClass what = ClassifyTitleFile(file);
    EXPECT_EQ(what.kind, c.kind) << c.content;
    EXPECT_EQ(what.interpreter, c.interpreter) << c.content;
  }
  EXPECT_EQ(ClassifyTitleFile(dir / "none").kind, TitleFileKind::kMissing);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lumo::test
