// Addresses between the engine and the shell: what is a command link, what is a title page,
// what a navigation is reported as, and the file: address a title page's media is given.
#include "content/title_address.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "framework/file_system.h"
#include "framework/title_image.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

class TitleAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("lumo-address-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    Write("Title/Media/Clip One.MPG", "mpeg");
    Write("Title/Pages/Index.HTM", "<html>");
  }
  void TearDown() override {
    CloseTitleImages();
    SetTitleExtractionFolder("");
    fs::remove_all(dir_);
  }
  void Write(const std::string& name, const std::string& bytes) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string Dir() const { return dir_.string(); }
  fs::path dir_;
};

TEST(TitleAddress, CommandLinksAndTitlePages) {
  struct Case {
    const char* url;
    bool command;
    bool titlePage;
  } cases[] = {
      {"POPUP:400.300.a.htm", true, false},   {"  miditoggle:", true, false},
      {"mtdw://search", true, false},         {"lumo-title:///t/a.htm", false, true},
      {"LUMO-TITLE:///t/a.htm", false, true}, {"file:///t/a.htm", false, false},
      {"https://example.com/", false, false}, {"about:blank", false, false},
      {"C:\\title\\a.htm", false, false},     {"unit1/a.htm", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCommandAddress(c.url), c.command) << c.url;
    EXPECT_EQ(IsTitlePageAddress(c.url), c.titlePage) << c.url;
  }
}

TEST(TitleAddress, FileUrlsReduceToOnePath) {
  struct Case {
    const char* url;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///t/a%20b.htm?x#y", "/t/a b.htm"},
      {"file://localhost/t/a.htm", "/t/a.htm"},
      {"file:/t/a.htm", "/t/a.htm"},
      {"lumo-title:///t/%E7%AC%94.htm", "/t/笔.htm"},
      {"http://x/y", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalPathFromUri(c.url), c.path) << c.url;
  // The dispatcher's form keeps other addresses as they are.
  EXPECT_EQ(FileUrlToLocalPath("FILE:///T/A%20B.HTM"), "/T/A B.HTM");
  EXPECT_EQ(FileUrlToLocalPath("HTTP://X/Y"), "HTTP://X/Y");
  EXPECT_EQ(EngineUriForFileUrl("file:///t/a b.htm#top"), "lumo-title:///t/a%20b.htm#top");
}

TEST_F(TitleAddressTest, NavigationsAreReportedInTheShellsForm) {
  const std::string page = Dir() + "/Title/Pages/Index.HTM";
  struct Case {
    std::string engine;
    std::optional<std::string> written;
    std::string shell;
  } cases[] = {
      // A command link as the page wrote it, or decoded from the engine's lower-cased address.
      {"popup:400.300.x.htm", std::string(" POPUP:400.300.X.htm"), "POPUP:400.300.X.htm"},
      {"popup:400.300.%E7%AC%94.htm", std::nullopt, "popup:400.300.笔.htm"},
      // A page of the title, found without regard to case.
      {TitleUriForPath(Dir() + "/title/PAGES/index.htm"), std::string("index.htm"), "file://" + page},
      {TitleUriForPath(Dir() + "/TITLE/pages/INDEX.HTM") + "#part", std::nullopt, "file://" + page + "#part"},
      {"https://example.com/A.htm", std::nullopt, "https://example.com/A.htm"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellUrlOfNavigation(c.engine, c.written), c.shell) << c.engine;

  NavigateTarget load = ClassifyNavigate(Dir() + "/title/pages/index.htm#x");
  EXPECT_EQ(load.kind, NavigateTarget::kLoad);
  EXPECT_EQ(load.shellUrl, "file://" + page + "#x");
  EXPECT_EQ(load.engineUri, TitleUriForPath(page) + "#x");
  EXPECT_EQ(ClassifyNavigate("javascript:void(0)").kind, NavigateTarget::kScript);
  EXPECT_EQ(ClassifyNavigate("POPUP:1.1.a.htm").kind, NavigateTarget::kNone);
  EXPECT_EQ(ClassifyNavigate("http://example.com/").engineUri, "http://example.com/");
}

// The engine's player takes no title-scheme address: a title page's media gets the file:
// address of the file, whatever letter case and separators the page wrote.
TEST_F(TitleAddressTest, MediaAddressesNameTheRealFile) {
  const std::string clip = "file://" + Dir() + "/Title/Media/Clip%20One.MPG";
  struct Case {
    std::string uri;
    std::optional<std::string> address;
  } cases[] = {
      {TitleUriForPath(Dir() + "/title/media/clip one.mpg"), clip},
      {TitleUriForPath(Dir() + "/TITLE/MEDIA/CLIP ONE.MPG") + "#t=2", clip + "#t=2"},
      {"lumo-title://" + Dir() + "/Title/Pages%5C..%5CMedia%5Cclip%20one.mpg", clip},
      {TitleUriForPath(Dir() + "/Title/Media/missing.mpg"), std::nullopt},
      {TitleUriForPath(Dir() + "/Title/Media"), std::nullopt},  // a folder
      {TitleUriForPath(Dir() + "/Title/Media/Clip One.MPG") + "%00.txt", std::nullopt},
      {"file://" + Dir() + "/Title/Media/Clip%20One.MPG", std::nullopt},  // not a title address
      {"https://example.com/clip.mpg", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(MediaAddressForTitleUri(c.uri), c.address) << c.uri;
}

// A title on a disc image: the media file is taken out into the extraction folder, and the
// player is given that copy.
TEST_F(TitleAddressTest, MediaOfADiscImageIsTakenOutFirst) {
  if (std::system("command -v xorriso >/dev/null 2>&1") != 0) GTEST_SKIP() << "xorriso is not installed";
  const fs::path image = dir_ / "title.iso";
  const std::string make = "xorriso -as mkisofs -quiet -R -J -o '" + image.string() + "' '" +
                           (dir_ / "Title").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::string error;
  auto opened = CTitleImage::Open(image, &error);
  ASSERT_TRUE(opened) << error;
  AddTitleImage(std::move(opened));
  SetTitleExtractionFolder((dir_ / "scratch").string());

  std::optional<std::string> address = MediaAddressForTitleUri(TitleUriForPath(image.string() + "/media/CLIP ONE.mpg"));
  ASSERT_TRUE(address);
  ASSERT_EQ(address->rfind("file://" + (dir_ / "scratch").string() + "/", 0), 0u) << *address;
  std::optional<std::string> path = LocalPathFromUri(*address);
  ASSERT_TRUE(path);
  std::ifstream in(*path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mpeg");
}

}  // namespace
}  // namespace lumo
