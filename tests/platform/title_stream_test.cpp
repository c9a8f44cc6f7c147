// The title scheme serves files as streams: a page linking a 1 GB file does not bring the
// file into the shell's memory, large legacy pages keep their charset, the charset decision
// on a prefix is not swayed by a character cut at its end, and "%00" in an address names no
// file. Runs real WebKitGTK views under Xvfb.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../doubles/temp_dir.h"
#include "framework/text.h"
#include "framework/window.h"
#include "gtk_platform.h"
#include "platform_test_support.h"
#include "title_scheme.h"
#include "webkit_browser.h"

namespace lumo {
namespace {

using test::Pump;
using test::WriteFile;

namespace fs = std::filesystem;

// A field of /proc/self/status or /proc/self/io ("VmRSS:", "rchar:"), in its own unit.
long long ProcField(const char* file, const std::string& name) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name, 0) == 0) return std::stoll(line.substr(name.size()));
  return -1;
}
long long RssMb() { return ProcField("/proc/self/status", "VmRSS:") / 1024; }
long long BytesReadMb() { return ProcField("/proc/self/io", "rchar:") >> 20; }

// A page of `size` bytes: `head`, then ASCII filler lines up to `at` bytes, `middle` (so that it
// starts at byte `at`), filler again, and `tail` at the very end.
std::string LargePage(const std::string& head, size_t at, const std::string& middle, const std::string& tail,
                      size_t size) {
  auto fill = [](std::string& s, size_t upTo) {
    while (s.size() < upTo) s += std::string(std::min<size_t>(79, upTo - s.size() - 1), 'x') + "\n";
  };
  std::string page = head;
  fill(page, at);
  page += middle;
  fill(page, size - tail.size());
  return page + tail;
}

const fs::path& Title() {
  // Made once for the whole program, removed when it ends.
  static test::TempDir folder;
  static fs::path root = [] {
    fs::path dir = folder.Path();
    WriteFile(dir / "Start.htm",
              "<html><head><meta charset=\"utf-8\"><title>Start</title></head>"
              "<body><a id=\"big\" href=\"HUGE.HTM\">big</a><p id=\"out\"></p></body></html>");
    // 1 GB that costs no disk: a hole.
    std::ofstream(dir / "Huge.htm", std::ios::binary).close();
    fs::resize_file(dir / "Huge.htm", std::uintmax_t{1} << 30);
    const size_t boundary = size_t{1} << 20;  // the end of the prefix the charset is decided from
    // GBK without a declaration, 3 MB: a two-byte character across the prefix's end, Chinese
    // text at the end.
    WriteFile(dir / "Gbk.htm",
              Utf8ToGbk(LargePage("<html><head><title>中文标题</title></head><body><pre>\n", boundary - 1, "中\n",
                                  "</pre><p id=\"end\">末尾的中文</p></body></html>", 3 << 20)));
    // UTF-8 without a declaration, a three-byte character cut by the prefix's end.
    WriteFile(dir / "Utf8.htm", LargePage("<html><head><title>统一码</title></head><body><pre>\n", boundary - 1, "码\n",
                                          "</pre><p id=\"end\">结尾</p></body></html>", 2 << 20));
    return dir;
  }();
  return root;
}

class View : public CWnd, public IWebBrowserEvents {
 public:
  View() {
    WindowSpec spec;
    spec.className = "StreamTest";
    spec.size = {640, 480};
    CreateHost(spec);
    browser = Platform().CreateBrowser(*Host(), *this, nullptr);
    Host()->PlaceControl({0, 0, 640, 480});
    Host()->ShowAndRaise();
  }
  ~View() override {
    DestroyHost();
    browser.reset();
  }
  void OnBeforeNavigate2(CWebBrowser2&, const NavigationRequest&, bool&) override {}
  void OnDocumentComplete(CWebBrowser2&, const std::string&) override { ++completed; }
  WebKitBrowser& Web() { return static_cast<WebKitBrowser&>(*browser); }
  bool Load(const fs::path& page) {
    int before = completed;
    browser->Navigate(page.string());
    return Pump([&] { return completed > before; }, 15000);
  }

  std::unique_ptr<CWebBrowser2> browser;
  int completed = 0;
};

TEST(TitleStream, CharsetFromAPrefix) {
  struct Case {
    std::string bytes;
    bool wholeFile;
    std::optional<bool> utf8;
  } cases[] = {
      {"plain", true, std::nullopt},
      {"中文", true, true},
      {Utf8ToGbk("中文"), true, false},
      {"中文" + std::string("\xE6\x96", 2), false, true},  // "文" cut after two of its bytes
      {"中文" + std::string("\xE6\x96", 2), true, false},  // ...but a file that ends so is no UTF-8
      {"中" + std::string("\xF0\x9F\x98", 3), false, true},
      {"abc\xE6", false, std::nullopt},  // only a cut character: nothing decided
      {Utf8ToGbk("中文") + "\xD6", false, false},
      {"\xE6\x96\x87" + std::string("abc"), false, true},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksUtf8(c.bytes, c.wholeFile), c.utf8) << c.bytes << c.wholeFile;

  EXPECT_EQ(PrepareHtml("<html>中" + std::string("\xE6\x96", 2), "/t/a.htm", "/t/a.htm", false).contentType,
            "text/html; charset=UTF-8");
  // An ASCII beginning of a longer page leaves the charset to the page and the view's default.
  EXPECT_EQ(PrepareHtml("<html><title>abc", "/t/a.htm", "/t/a.htm", false).contentType, "text/html");
  EXPECT_EQ(PrepareHtml("<html><title>abc", "/t/a.htm", "/t/a.htm", true).contentType, "text/html; charset=UTF-8");
  EXPECT_EQ(PrepareHtml("<html><head><title>abc", "/t\\a.htm", "/t/a.htm", false).bytes,
            "<html><head><base href=\"lumo-title:///t/a.htm\"><title>abc");
  EXPECT_EQ(TextContentType("text/css", "a{}", false), "text/css");
  EXPECT_EQ(TextContentType("text/css", Utf8ToGbk("/*中*/"), false), "text/css; charset=GBK");
}

// The page linking the 1 GB file is followed and the file streams to the engine; the shell's
// memory stays far below the file's size (it held the whole file, and more, before).
TEST(TitleStream, AHugeLinkedPageStreamsWithoutFillingMemory) {
  View v;
  ASSERT_TRUE(v.Load(Title() / "start.htm"));
  const long long rssBefore = RssMb();
  const long long readBefore = BytesReadMb();
  long long rssPeak = rssBefore;
  v.Web().CallFunction("document.getElementById('big').click(); return 'ok';", {}, true);
  // Until the engine has taken a good part of the file, or the page is complete.
  const int loads = v.completed;
  Pump(
      [&] {
        rssPeak = std::max(rssPeak, RssMb());
        return BytesReadMb() - readBefore >= 256 || v.completed > loads;
      },
      20000);
  const long long read = BytesReadMb() - readBefore;
  std::printf("read %lld MB of the file; resident %lld MB before, at most %lld MB while streaming\n", read, rssBefore,
              rssPeak);
  EXPECT_GE(read, 256) << "the engine read only " << read << " MB of the file";
  EXPECT_LT(rssPeak - rssBefore, 200) << "resident memory grew from " << rssBefore << " MB to " << rssPeak << " MB";
  webkit_web_view_stop_loading(v.Web().View());
}

// Large pages without a charset declaration, read as the whole file would be read: GBK stays
// GBK, UTF-8 stays UTF-8, text after the first megabyte included.
TEST(TitleStream, LargePagesWithoutDeclarationKeepTheirCharset) {
  View v;
  struct Case {
    const char* file;
    const char* title;
    const char* end;
  } cases[] = {{"GBK.htm", "中文标题", "末尾的中文"}, {"utf8.HTM", "统一码", "结尾"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(v.Load(Title() / c.file));
    EXPECT_EQ(v.browser->GetTitle(), c.title);
    EXPECT_EQ(v.browser->GetElementInnerHtml("end"), c.end);
  }
}

// "Start.htm%00.jpg" named Start.htm to the system (and was served); it names nothing now.
TEST(TitleStream, AnAddressHoldingNulNamesNoFile) {
  View v;
  ASSERT_TRUE(v.Load(Title() / "start.htm"));
  const char* fetchBody =
      "try { const r = await fetch(name); return r.ok ? 'served ' + (await r.text()).length : 'status ' + r.status; }"
      " catch (e) { return 'refused'; }";
  EXPECT_EQ(v.Web().CallFunction(fetchBody, {{"name", "Start.htm%00.jpg"}}), "refused");
  EXPECT_EQ(v.Web().CallFunction(fetchBody, {{"name", "Start.htm%00"}}), "refused");
  EXPECT_NE(v.Web().CallFunction(fetchBody, {{"name", "start.htm"}}).value_or("").rfind("served ", 0),
            std::string::npos);
  // The shell's form of such an address names the real file neither, and holds no NUL byte.
  const std::string page = (Title() / "Start.htm").string();
  EXPECT_EQ(ShellUrlFromEngineUri("lumo-title://" + page + "%00.jpg"), "file://" + page + "%00.jpg");
}

}  // namespace

namespace test {
std::filesystem::path PlatformTestFolder() { return Title(); }
}  // namespace test
}  // namespace lumo
