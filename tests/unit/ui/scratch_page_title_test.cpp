// The title of a page in the scratch directory, read from the upper-cased working address the
// dispatcher hands over, with the scratch directory's real path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "framework/text.h"
#include "mainwindow/command_dispatcher.h"

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

void WritePage(const fs::path& path, const std::string& title) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << "<html><head><title>" << title << "</title></head></html>";
}

TEST(ScratchPageTitle, IsReadFromTheRealScratchDirectory) {
  const fs::path root = fs::temp_directory_path() / ("lumo-scratch-title-" + std::to_string(::getpid()));
  fs::remove_all(root);
  // The shell's runtime folder and a look-alike that differs only in letter case, as another
  // user could make beside a folder in /tmp; both hold a "%ps%tmp%" with the same page names.
  const fs::path scratch = root / "lumo-1000" / "%ps%tmp%";
  WritePage(scratch / "result.htm", "Found");
  WritePage(scratch / "sub" / "inner.htm", "Inner");
  WritePage(root / "LUMO-1000" / "%PS%TMP%" / "RESULT.HTM", "Look-alike");
  // A title folder whose name merely holds "%ps%tmp%": its pages are ordinary pages.
  WritePage(root / "title" / "%ps%tmp%" / "page.htm", "Title page");

  const std::string s = scratch.string();
  struct Case {
    std::string address;  // as written; the rule gets it upper-cased
    std::string title;
  } cases[] = {
      {s + "/result.htm", "found"},
      // "\" after the directory, as a plug-in built for Windows writes it.
      {s + "\\result.htm", "found"},
      {s + "/sub\\inner.htm", "inner"},
      {s + "\\SUB\\INNER.HTM", "inner"},
      {s + "/missing.htm", ""},
      {(root / "title" / "%ps%tmp%").string() + "\\page.htm", "title page"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadPageTitle(UpperAscii(c.address), s), c.title) << c.address;
  // The directory given with a trailing separator is the same directory.
  EXPECT_EQ(ReadPageTitle(UpperAscii(s + "/result.htm"), s + "/"), "found");
  fs::remove_all(root);
}

}  // namespace
}  // namespace lumo::test
