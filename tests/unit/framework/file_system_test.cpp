// Where a title's path meets the disk: a path holding a NUL byte (an address with "%00")
// names no file, since the system would read the name only up to that byte.
#include "framework/file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "framework/profile.h"
#include "framework/text.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

TEST(FileSystem, APathHoldingNulNamesNoFile) {
  const fs::path dir = fs::temp_directory_path() / ("lumo-fs-" + std::to_string(::getpid()));
  fs::create_directories(dir / "Pages");
  std::ofstream(dir / "Pages" / "Start.htm", std::ios::binary) << "<title>t</title>";
  std::ofstream(dir / "start.ini", std::ios::binary) << "[MIDI]\nfilename=bg.mid\n";
  // As written on disk (the system would find "Start.htm" in "Start.htm\0.jpg") and in another case.
  const std::string page = (dir / "Pages" / "Start.htm").string();
  const std::string otherCase = (dir / "pages" / "START.HTM").string();

  ASSERT_TRUE(ResolvePath(page));  // the file itself is there
  ASSERT_TRUE(ResolvePath(otherCase));
  const std::string cut[] = {
      PercentDecode(page + "%00.jpg"),
      page + std::string("\0", 1),
      PercentDecode(otherCase + "%00.jpg"),
      (dir / "Pages").string() + std::string("\0/Start.htm", 11),
  };
  for (const std::string& path : cut) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(ResolvePath(path));
    EXPECT_FALSE(ReadFileBytes(path));
    EXPECT_FALSE(ReadTitleTextFile(path));
    EXPECT_TRUE(ResolvePathForWriting(path).empty());
  }
  EXPECT_EQ(GetPrivateProfileString("MIDI", "filename", "none", PercentDecode((dir / "start.ini").string() + "%00.x")),
            "none");
  EXPECT_EQ(GetPrivateProfileString("MIDI", "filename", "none", (dir / "START.INI").string()), "bg.mid");
  fs::remove_all(dir);
}

// Case-blind lookups keep a folder's names while it is unchanged: a file renamed, added or
// removed right after a lookup is seen by the next one.
TEST(FileSystem, CaseBlindLookupsSeeAFolderChangeAtOnce) {
  fs::path dir = fs::temp_directory_path() / ("lumo-fs-cache-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "Data.txt") << "x";
  const std::string asked = (dir / "DATA.TXT").string();
  EXPECT_EQ(ResolvePath(asked), dir / "Data.txt");
  fs::rename(dir / "Data.txt", dir / "daTA.txt");
  EXPECT_EQ(ResolvePath(asked), dir / "daTA.txt");
  fs::remove(dir / "daTA.txt");
  EXPECT_EQ(ResolvePath(asked), std::nullopt);
  EXPECT_EQ(ResolvePath((dir / "NEW.HTM").string()), std::nullopt);
  std::ofstream(dir / "new.htm") << "y";
  EXPECT_EQ(ResolvePath((dir / "NEW.HTM").string()), dir / "new.htm");
  fs::remove_all(dir);
}

// Folders unchanged for a day, as on a disc, are answered from their kept names and the
// folders a path led to: still the exact name before one equal without case, and every
// change after a lookup (of the last folder or of one on the way) is seen by the next one.
TEST(FileSystem, CaseBlindLookupsInSettledFoldersFollowChanges) {
  const fs::path dir = fs::temp_directory_path() / ("lumo-fs-settled-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Disc" / "Unit1" / "Lessons");
  const fs::path lessons = dir / "Disc" / "Unit1" / "Lessons";
  for (const char* name : {"Page.htm", "Twin.htm", "TWIN.htm"}) std::ofstream(lessons / name) << "x";
  auto settle = [&] {
    for (fs::path d = lessons; d != dir.parent_path(); d = d.parent_path())
      fs::last_write_time(d, fs::file_time_type::clock::now() - std::chrono::hours(24));
  };
  settle();
  const std::string asked = (dir / "DISC" / "unit1" / "LESSONS" / "PAGE.HTM").string();
  for (int again = 0; again < 2; ++again) {  // the second round is answered from what was kept
    SCOPED_TRACE(again);
    EXPECT_EQ(ResolvePath(asked), lessons / "Page.htm");
    EXPECT_EQ(ResolvePath((dir / "disc/UNIT1/lessons/TWIN.htm").string()), lessons / "TWIN.htm");
    EXPECT_EQ(ResolvePath((dir / "disc/UNIT1/lessons/Twin.htm").string()), lessons / "Twin.htm");
    EXPECT_EQ(ResolvePath((dir / "disc/UNIT1/lessons/NONE.htm").string()), std::nullopt);
  }
  // A better match for the last name.
  std::ofstream(lessons / "PAGE.HTM") << "y";
  EXPECT_EQ(ResolvePath(asked), lessons / "PAGE.HTM");
  fs::remove(lessons / "PAGE.HTM");
  settle();
  EXPECT_EQ(ResolvePath(asked), lessons / "Page.htm");
  // A folder on the way renamed, then made anew in another case with the page inside.
  fs::rename(dir / "Disc" / "Unit1", dir / "Disc" / "Old");
  EXPECT_EQ(ResolvePath(asked), std::nullopt);
  fs::create_directories(dir / "Disc" / "UNIT1" / "lessons");
  std::ofstream(dir / "Disc" / "UNIT1" / "lessons" / "page.htm") << "z";
  EXPECT_EQ(ResolvePath(asked), dir / "Disc" / "UNIT1" / "lessons" / "page.htm");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lumo
