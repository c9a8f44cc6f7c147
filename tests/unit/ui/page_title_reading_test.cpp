// The title the dispatcher reads from a page: the text between the first "<title>" and the
// first "</title>", CR and LF left out, lower-cased, decoded as the whole text reads (UTF-8,
// else GBK), found in large pages too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mainwindow/command_dispatcher.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

TEST(PageTitleReading, TitlesAsTheWholeTextReads) {
  const fs::path dir = fs::temp_directory_path() / ("lumo-title-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string big(3 << 20, 'x');  // beyond the part of a page that is read
  struct Case {
    const char* name;
    std::string page;
    std::string title;
  };
  const Case cases[] = {
      {"plain", "<HTML><HEAD><TITLE>Lesson Two</TITLE></HEAD>", "lesson two"},
      {"broken lines", "<html><ti\r\ntle>Les\r\nson</TI\nTLE>", "lesson"},
      {"utf8", "<title>\xe8\xaf\xbe\xe6\x96\x87 A</title>", "\xe8\xaf\xbe\xe6\x96\x87 a"},
      {"utf8 bom", "\xEF\xBB\xBF<title>\xe8\xaf\xbe</title>", "\xe8\xaf\xbe"},
      {"gbk", "<title>\xbf\xce\xce\xc4</title>", "\xe8\xaf\xbe\xe6\x96\x87"},
      // Valid UTF-8 on its own, but the text holds GBK further on: read as GBK, as the page is.
      {"gbk elsewhere", "<title>\xc3\xa9</title><p>\xbf\xce\xce\xc4</p>", "\xe8\x8c\x85"},
      {"close before open", "</title><title>x", ""},
      {"no close", "<title>open only", ""},
      {"empty", "<title></title>", ""},
      {"large page", "<title>Big</title>" + big, "big"},
      {"large gbk page", "<title>\xbf\xce</title>" + big + "\xbf\xce", "\xe8\xaf\xbe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path page = dir / "page.htm";
    std::ofstream(page, std::ios::binary | std::ios::trunc) << c.page;
    EXPECT_EQ(ReadPageTitle(page.string(), "/nonexistent"), c.title);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lumo
