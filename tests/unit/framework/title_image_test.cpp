// A title on an ISO 9660 image made in the test with xorriso or genisoimage: the image's path
// acts as a folder for the path code, names are found without regard to case (Rock Ridge,
// Joliet and GBK names), files are read, listed and extracted, and the title folder is found.
#include "framework/title_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "framework/file_system.h"
#include "framework/profile.h"
#include "temp_dir.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadDiskFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// "rr": Rock Ridge and Joliet names (xorriso); "joliet": Joliet names only (genisoimage).
bool MakeIso(const fs::path& source, const fs::path& image, const std::string& names) {
  std::string command;
  if (names == "joliet") {
    if (std::system("command -v genisoimage >/dev/null 2>&1") != 0) return false;
    command = "genisoimage -quiet -J -input-charset utf-8 -o '" + image.string() + "' '" + source.string() + "'";
  } else {
    if (std::system("command -v xorriso >/dev/null 2>&1") != 0) return false;
    command = "xorriso -as mkisofs -quiet -R -J -o '" + image.string() + "' '" + source.string() + "' >/dev/null 2>&1";
  }
  return std::system(command.c_str()) == 0;
}

class TitleImageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CloseTitleImages();
    SetTitleWorkingFolder("");
    SetTitleExtractionFolder("");
  }
  // Opens an image of `source` as the process's title image; its path.
  fs::path OpenImage(const fs::path& source, const std::string& names = "rr") {
    const fs::path image = dir_ / (names + ".iso");
    if (!MakeIso(source, image, names)) {
      ADD_FAILURE() << "no image tool (xorriso, genisoimage) could make " << image;
      return image;
    }
    std::string error;
    auto opened = CTitleImage::Open(image, &error);
    EXPECT_TRUE(opened) << error;
    AddTitleImage(std::move(opened));
    return image;
  }
  test::TempDir temp_;  // removed after TearDown has closed the images in it
  fs::path dir_ = temp_.Path();
};

TEST_F(TitleImageTest, PathsInsideTheImageResolveReadAndListWithoutCase) {
  const fs::path src = dir_ / "src";
  std::string big(300000, '\0');
  std::mt19937 random(7);
  for (char& c : big) c = static_cast<char>(random());
  WriteFile(src / "Start.INI", "[MIDI]\r\nfilename=bg.mid\r\n");
  WriteFile(src / "Unit1" / "C_01.htm", "<title>one</title>");
  WriteFile(src / "Unit1" / "Images" / "Big.BIN", big);
  WriteFile(src / "中文" / "课文.htm", "<title>课文</title>");
  WriteFile(src / std::string("\xBF\xCE\xCE\xC4.htm"), "gbk name");  // 课文 in GBK, a Rock Ridge name
  const fs::path image = OpenImage(src);
  const std::string root = image.string();

  struct Case {
    std::string path;      // as a title writes it
    std::string resolved;  // below the image, with the case in the image ("" when nothing matches)
    std::string content;
  } cases[] = {
      {root + "/start.ini", "Start.INI", "[MIDI]\r\nfilename=bg.mid\r\n"},
      {root + "\\UNIT1\\c_01.HTM", "Unit1/C_01.htm", "<title>one</title>"},
      {root + "/unit1/./images/../Images/big.bin", "Unit1/Images/Big.BIN", big},
      {root + "/中文/课文.htm", "中文/课文.htm", "<title>课文</title>"},
      {root + "/\xBF\xCE\xCE\xC4.HTM", "\xBF\xCE\xCE\xC4.htm", "gbk name"},
      {root + "/unit1/missing.htm", "", ""},
      {root + "/start.ini/more", "", ""},
      {root + "/unit1/c_01.htm" + std::string("\0.jpg", 5), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto resolved = ResolvePath(c.path);
    if (c.resolved.empty()) {
      EXPECT_FALSE(resolved);
      EXPECT_FALSE(ReadFileBytes(c.path));
      continue;
    }
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->string(), root + "/" + c.resolved);
    EXPECT_EQ(ReadFileBytes(c.path), c.content);
    EXPECT_EQ(ReadFileBytes(c.path, 5), c.content.substr(0, 5));
    auto info = StatTitlePath(c.path);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->inImage && info->file && !info->folder);
    EXPECT_EQ(info->size, c.content.size());
  }
  // The image itself is the root folder; the profile reader reads start.ini inside it.
  auto listed = ListTitleFolder(root);
  ASSERT_TRUE(listed);
  std::vector<std::string> names;
  for (const auto& e : *listed) names.push_back(e.name + (e.folder ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"Start.INI", "Unit1/", "\xBF\xCE\xCE\xC4.htm", "中文/"}));
  EXPECT_FALSE(ListTitleFolder(root + "/start.ini"));
  EXPECT_EQ(GetPrivateProfileString("MIDI", "FILENAME", "", root + "/START.INI"), "bg.mid");

  // Relative paths start from the title folder inside the image, not the working directory.
  SetTitleWorkingFolder(root + "/Unit1/");
  EXPECT_EQ(ResolvePath("images\\BIG.bin")->string(), root + "/Unit1/Images/Big.BIN");
  EXPECT_EQ(ResolvePath("..\\start.ini")->string(), root + "/Start.INI");
  EXPECT_EQ(TitleWorkingFolder(), root + "/Unit1");

  // A stream reads a large file in pieces to its end.
  auto stream = OpenTitleFileStream(root + "/unit1/images/big.bin");
  ASSERT_TRUE(stream);
  std::string streamed;
  char piece[7000];
  for (long n; (n = stream->Read(piece, sizeof piece)) > 0;) streamed.append(piece, static_cast<size_t>(n));
  EXPECT_EQ(streamed, big);
}

TEST_F(TitleImageTest, JolietNamesAreFoundInAnyLocale) {
  const fs::path src = dir_ / "src";
  WriteFile(src / "中文" / "Start.ini", "[MIDI]\r\n");
  WriteFile(src / "Mixed" / "Page.HTM", "page");
  const fs::path image = OpenImage(src, "joliet");
  EXPECT_EQ(ReadFileBytes(image.string() + "/中文/START.INI"), "[MIDI]\r\n");
  EXPECT_EQ(ResolvePath(image.string() + "/mixed/page.htm")->string(), image.string() + "/Mixed/Page.HTM");
}

TEST_F(TitleImageTest, FilesAreExtractedOnDemandBelowTheExtractionFolder) {
  const fs::path src = dir_ / "src";
  WriteFile(src / "Tools" / "Run.sh", "#!/bin/sh\necho ran\n");
  fs::permissions(src / "Tools" / "Run.sh", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  WriteFile(src / "Tools" / "Readme.txt", "text");
  WriteFile(src / "Tools" / "Sub" / "deeper.txt", "deeper");
  const fs::path image = OpenImage(src);
  const std::string root = image.string();

  // Nowhere to put them yet: nothing is extracted.
  EXPECT_FALSE(MaterializeTitleFile(root + "/tools/run.sh"));

  const fs::path extraction = dir_ / "scratch" / "disc";
  const fs::path extracted = extraction / "rr.iso";  // one folder per image
  SetTitleExtractionFolder(extraction.string());
  auto program = MaterializeTitleFile(root + "/TOOLS/run.SH");
  ASSERT_TRUE(program);
  EXPECT_EQ(*program, extracted / "Tools" / "Run.sh");
  EXPECT_EQ(ReadDiskFile(*program), "#!/bin/sh\necho ran\n");
  struct stat st {};
  ASSERT_EQ(::stat(program->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u) << "a file with an execute bit may run";
  auto text = MaterializeTitleFile(root + "/tools/readme.txt");
  ASSERT_TRUE(text);
  ASSERT_EQ(::stat(text->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // A second request answers the same copy.
  EXPECT_EQ(MaterializeTitleFile(root + "/tools/run.sh"), program);

  // A folder: made empty, or with copies of the files directly in it.
  fs::remove_all(extracted);
  auto folder = MaterializeTitleFile(root + "/tools");
  ASSERT_TRUE(folder);
  EXPECT_TRUE(fs::is_directory(*folder));
  EXPECT_TRUE(fs::is_empty(*folder));
  folder = MaterializeTitleFile(root + "/tools", true);
  ASSERT_TRUE(folder);
  EXPECT_EQ(ReadDiskFile(*folder / "Readme.txt"), "text");
  EXPECT_TRUE(fs::exists(*folder / "Run.sh"));
  EXPECT_FALSE(fs::exists(*folder / "Sub" / "deeper.txt"));

  // Files of the disk are answered where they are.
  EXPECT_EQ(MaterializeTitleFile((src / "tools" / "readme.TXT").string()), src / "Tools" / "Readme.txt");
}

TEST_F(TitleImageTest, TheTitleFolderIsFoundInTheImage) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::optional<std::string> folder;
  } cases[] = {
      {"start.ini at the root", {{"START.INI", ""}, {"Other/start.ini", ""}}, ""},
      {"the one folder holding it", {{"Disc/Tea/Start.ini", ""}, {"Disc/readme.txt", ""}}, "Disc/Tea"},
      {"autorun.inf names the program's folder",
       {{"Autorun.inf", "[AutoRun]\r\nOPEN = \"tea\\setup.exe\" /s\r\n"},
        {"Tea/start.ini", ""},
        {"Extras/start.ini", ""}},
       "Tea"},
      {"several and no autorun.inf", {{"A/start.ini", ""}, {"B/start.ini", ""}}, std::nullopt},
      {"none", {{"readme.txt", ""}}, std::nullopt},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path src = dir_ / ("src" + std::to_string(++i));
    for (const auto& [path, content] : c.files) WriteFile(src / path, content);
    const fs::path image = dir_ / ("case" + std::to_string(i) + ".iso");
    ASSERT_TRUE(MakeIso(src, image, "rr"));
    std::string error;
    auto opened = CTitleImage::Open(image, &error);
    ASSERT_TRUE(opened) << error;
    auto folder = FindTitleFolderInImage(*opened, &error);
    EXPECT_EQ(folder, c.folder);
    if (!c.folder) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST_F(TitleImageTest, TheCommandLineTitleIsAFolderAnImageOrRefused) {
  const fs::path src = dir_ / "src";
  WriteFile(src / "Tea" / "start.ini", "[MIDI]\r\n");
  ASSERT_TRUE(MakeIso(src, dir_ / "tea.iso", "rr"));
  WriteFile(dir_ / "tea.zip", std::string("PK\x03\x04", 4) + std::string(100, '\0'));
  WriteFile(dir_ / "random.bin", std::string(40000, '\x5A'));

  TitleSource folder = OpenTitleSource(src.string());
  EXPECT_EQ(folder.status, 0);
  EXPECT_EQ(folder.folder, fs::canonical(src).string() + "/");
  EXPECT_FALSE(folder.image);

  TitleSource image = OpenTitleSource((dir_ / "tea.iso").string());
  ASSERT_EQ(image.status, 0) << image.error;
  EXPECT_TRUE(image.image);
  EXPECT_EQ(image.folder, fs::canonical(dir_ / "tea.iso").string() + "/Tea/");
  EXPECT_EQ(TitleWorkingFolder() + "/", image.folder);
  EXPECT_EQ(ReadFileBytes("START.INI"), "[MIDI]\r\n") << "relative paths start in the image's title folder";

  // A second image (as the checker opens several) is read beside the first, which stays the
  // folder relative paths start from.
  WriteFile(dir_ / "src2" / "start.ini", "second");
  ASSERT_TRUE(MakeIso(dir_ / "src2", dir_ / "second.iso", "rr"));
  TitleSource second = OpenTitleSource((dir_ / "second.iso").string(), false);
  ASSERT_EQ(second.status, 0) << second.error;
  EXPECT_EQ(ReadFileBytes(second.folder + "START.ini"), "second");
  EXPECT_EQ(ReadFileBytes(image.folder + "START.ini"), "[MIDI]\r\n");
  EXPECT_EQ(ReadFileBytes("start.ini"), "[MIDI]\r\n");

  struct Refused {
    std::string file;
    int status;
    std::string says;
  } refused[] = {
      {"tea.zip", 2, "not a title folder or an ISO 9660 disc image (a zip archive)"},
      {"random.bin", 2, "not a title folder or an ISO 9660 disc image (a raw disc image)"},
      {"missing.iso", 1, "No such file or directory"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.file);
    TitleSource s = OpenTitleSource((dir_ / r.file).string());
    EXPECT_EQ(s.status, r.status);
    EXPECT_NE(s.error.find(r.says), std::string::npos) << s.error;
  }
}

}  // namespace
}  // namespace lumo
