// The title scheme's rules: the type a file is served as, the requests refused, and what is
// served at the start of a text file.
#include "content/title_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "content/page_markup.h"
#include "content/title_address.h"
#include "framework/text.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// The types shared-mime-info gives for the formats of titles of the time, which the engine's
// player and the Flash emulator's loader do not take under these names.
std::string DesktopGuess(const std::string& name) {
  // Only .asf, .swf and .js clash with the types expected below, so they show which side wins. The
  // .m4v and .ogv entries show a guess being used when the code has no type of its own.
  static const std::pair<const char*, const char*> kGuesses[] = {
      {".asf", "application/vnd.ms-asf"},
      {".swf", "application/vnd.adobe.flash.movie"},
      {".js", "application/javascript"},
      {".m4v", "video/x-m4v"},
      {".ogv", "video/ogg"},
  };
  // The table is in lower case, so the name is lowered first and /t/clip.ASF is found as .asf.
  const std::string lowered = LowerAscii(name);
  // The size test comes first because the subtraction is unsigned: a name shorter than the
  // extension would wrap round to a huge offset, and compare would throw. A name that is nothing
  // but the extension gets no guess either.
  for (const auto& [ext, type] : kGuesses)
    if (lowered.size() > std::strlen(ext) &&
        lowered.compare(lowered.size() - std::strlen(ext), std::string::npos, ext) == 0)
      return type;
  // An empty answer means the desktop does not know the type; ContentTypeForPath then falls back
  // to application/octet-stream, as for /t/data.xyz.
  return "";
}

TEST(TitleFiles, ContentTypesOfTheLegacyFormatsWinOverTheDesktops) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/t/Song.WMA", "audio/x-ms-wma"},
      {"/t/clip.wmv", "video/x-ms-wmv"},
      {"/t/clip.ASF", "video/x-ms-asf"},
      {"/t/clip.rm", "application/vnd.rn-realmedia"},
      {"/t/clip.rmvb", "application/vnd.rn-realmedia-vbr"},
      {"/t/song.ra", "audio/vnd.rn-realaudio"},
      {"/t/midi/back.MID", "audio/midi"},
      {"/t/swf/intro.swf", "application/x-shockwave-flash"},
      {"/t/core.wasm", "application/wasm"},
      {"/t/page.js", "text/javascript"},
      {"/t/Index.HTM", "text/html"},
      // Everything else as the desktop names it, or as bytes.
      {"/t/clip.m4v", "video/x-m4v"},
      {"/t/clip.ogv", "video/ogg"},
      {"/t/data.xyz", "application/octet-stream"},
      {"/t/README", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(ContentTypeForPath(c.path, DesktopGuess), c.type) << c.path;
  // Without a lookup function there is no guess to take, so the .ogv that was video/ogg above is
  // now plain bytes.
  EXPECT_EQ(ContentTypeForPath("/t/clip.ogv", nullptr), "application/octet-stream");
}

// Either header alone is enough to refuse a request. One with neither is let through, while an
// origin of "null" counts as foreign.
TEST(TitleFiles, RequestsNamingAnotherOriginAreRefused) {
  struct Case {
    std::optional<std::string> origin, referer;
    bool refused;
  } cases[] = {
      {std::nullopt, std::nullopt, false},
      {std::string("lumo-title://"), std::nullopt, false},
      {std::nullopt, std::string("lumo-title:///t/a.htm"), false},
      {std::string("https://example.com"), std::nullopt, true},
      {std::nullopt, std::string("http://example.com/page.htm"), true},
      {std::string("null"), std::nullopt, true},
  };
  for (const Case& c : cases) {
    TitleFileRequest request{"lumo-title:///t/a.htm", c.origin, c.referer};
    EXPECT_EQ(IsFromAnotherOrigin(request), c.refused) << c.origin.value_or("-") << " " << c.referer.value_or("-");
  }
}

class TitleFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test programs running side by side out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("lumo-files-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    // The names on disk mix upper and lower case so that the lower-case requests below succeed
    // only through a lookup that ignores case. The Chinese text gives the page non-ASCII bytes
    // from which its charset can be told.
    Write("Unit1/Page.HTM", "<html><head><title>t</title></head><body>中文</body></html>");
    Write("Unit1/Clip.WMV", std::string(5000, 'w'));
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const std::string& bytes) {
    fs::create_directories((dir_ / name).parent_path());
    // The unnamed stream is closed at the end of this statement, so the bytes are on disk before a
    // test asks for them.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // With no origin and no referer the request cannot be refused as foreign, and with no desktop
  // lookup the types come from the code's own table.
  TitleFileAnswer Ask(const std::string& uri) { return AnswerTitleRequest({uri, std::nullopt, std::nullopt}, nullptr); }
  // Makes a single read of up to 65536 bytes, far more than any file written here, and turns a
  // negative result into an empty string.
  std::string ReadAll(TitleFileStream& stream) {
    std::string out(1 << 16, '\0');
    long n = stream.Read(out.data(), out.size());
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
  }
  fs::path dir_;
};

TEST_F(TitleFilesTest, RequestsAreAnsweredFromTheFileTheyNameInAnyCase) {
  const std::string root = dir_.string();
  TitleFileAnswer clip = Ask(TitleUriForPath(root + "/unit1/clip.wmv"));
  // Stops the test on failure, since the stream is dereferenced below.
  ASSERT_EQ(clip.status, TitleFileAnswer::Status::kServe);
  EXPECT_EQ(clip.realPath, root + "/Unit1/Clip.WMV");
  EXPECT_EQ(clip.contentType, "video/x-ms-wmv");
  EXPECT_EQ(clip.size, 5000);
  EXPECT_EQ(clip.prefixBytes, 0u);  // bytes follow as they are
  EXPECT_EQ(ReadAll(*clip.stream).size(), 5000u);

  struct Case {
    std::string uri;
    TitleFileAnswer::Status status;
  } cases[] = {
      {TitleUriForPath(root + "/UNIT1/page.htm"), TitleFileAnswer::Status::kServe},
      {TitleUriForPath(root + "/Unit1/missing.htm"), TitleFileAnswer::Status::kNotFound},
      {TitleUriForPath(root + "/Unit1"), TitleFileAnswer::Status::kNotFound},
      {TitleUriForPath(root + "/Unit1/Page.HTM") + "%00.jpg", TitleFileAnswer::Status::kNotFound},
  };
  // A folder, and a name with a NUL after the real file name, are answered as not found just like
  // a missing file.
  for (const Case& c : cases) EXPECT_EQ(Ask(c.uri).status, c.status) << c.uri;
  // The file exists, so only the foreign origin can be the cause of the refusal.
  EXPECT_EQ(AnswerTitleRequest(
                {TitleUriForPath(root + "/Unit1/Page.HTM"), std::string("http://example.com"), std::nullopt}, nullptr)
                .status,
            TitleFileAnswer::Status::kRefused);
}

TEST_F(TitleFilesTest, TextIsServedFromItsFirstBytes) {
  const std::string root = dir_.string();
  // Asked for with a backslash: a <base> is inserted so the page's own links resolve.
  TitleFileAnswer page = Ask("lumo-title://" + root + "/unit1%5Cpage.htm");
  ASSERT_EQ(page.status, TitleFileAnswer::Status::kServe);
  const std::string bytes = "<html><head><title>t</title></head><body>中文</body></html>";
  // One byte more than the page holds: a prefix that comes back shorter than prefixBytes is then
  // known to be the whole file.
  ASSERT_EQ(page.prefixBytes, bytes.size() + 1);
  std::string prefix = ReadAll(*page.stream);
  ServedPrefix served = ServeTitlePrefix(page, prefix);
  // The base names the file in its letter case on disk, not as the request wrote it.
  const std::string base = "<base href=\"" + TitleUriForPath(root + "/Unit1/Page.HTM") + "\">";
  EXPECT_EQ(served.bytes, "<html><head>" + base + "<title>t</title></head><body>中文</body></html>");
  EXPECT_EQ(served.contentType, "text/html; charset=UTF-8");
  // The length must count the inserted base as well as the file's own bytes.
  EXPECT_EQ(served.length, static_cast<int64_t>(bytes.size() + base.size()));
  EXPECT_EQ(served.legacyMarkup, std::vector<std::string_view>{kStaticMarkup});

  // Only the first bytes of a longer file: the length counts what follows them unread, and a
  // cut character decides nothing.
  page.prefixBytes = 13;
  // Thirteen bytes end just after the "<" of the title tag. They fill prefixBytes, so the page
  // counts as cut and no charset is named, yet the head tag is already there and the base still
  // goes in.
  served = ServeTitlePrefix(page, bytes.substr(0, 13));
  EXPECT_EQ(served.contentType, "text/html");
  EXPECT_EQ(served.length, static_cast<int64_t>(bytes.size() + base.size()));

  // A script file that names a filter starts the IE layer first; a style sheet is served as it is.
  TitleFileAnswer file;
  file.contentType = "text/javascript";
  file.prefixBytes = kTitlePrefixBytes;
  const std::string script = "el.style.filter = 'alpha(opacity=50)';";
  // The script is shorter than kTitlePrefixBytes, so it is taken as complete and its length is
  // simply that of the bytes served.
  ServedPrefix servedScript = ServeTitlePrefix(file, script);
  EXPECT_EQ(servedScript.bytes, std::string(kFilterScriptPrologue) + script);
  EXPECT_EQ(servedScript.length, static_cast<int64_t>(servedScript.bytes.size()));
  file.contentType = "text/css";
  // The text ".filters" would bring the prologue into a script; the content type alone keeps it
  // out here.
  EXPECT_EQ(ServeTitlePrefix(file, ".filters{}").bytes, ".filters{}");

  // The GBK bytes of the character are not valid UTF-8, which is what tells the two charsets
  // apart.
  EXPECT_EQ(TextContentType("text/css", Utf8ToGbk("/*中*/"), true), "text/css; charset=GBK");
  EXPECT_EQ(PrepareHtml(Utf8ToGbk("<html><title>中文</title>"), "/t/a.htm", "/t/a.htm").contentType,
            "text/html; charset=GBK");
}

}  // namespace
}  // namespace lumo
