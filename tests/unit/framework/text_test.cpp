// Quoting text into the scripts the shell gives pages (what comes out must read back as the
// same text in JavaScript and in JSON), and the case-blind search that reads served pages.
#include "framework/text.h"

#include <gtest/gtest.h>

#include <string>

namespace lumo {
namespace {

TEST(NoCaseTest, FindsAndComparesAsciiLettersInEitherCase) {
  struct Case {
    std::string_view text, part;
    size_t from, found;
  };
  constexpr size_t npos = std::string_view::npos;
  const Case cases[] = {
      {"<HTML><Script src=a.js>", "<script", 0, 6},
      {"<script><SCRIPT>", "<script", 1, 8},
      // The first character in the other case, and a near miss before the match.
      {"filte FILTER", "filter", 0, 6},
      {"ffilter", "Filter", 0, 1},
      {"<scrip", "<script", 0, npos},
      {"", "a", 0, npos},
      {"abc", "", 2, 2},
      {"abc", "a", 4, npos},
      // Bytes outside ASCII are compared as they are.
      {"\xC3\x84 \xC3\xA4", "\xC3\xA4", 0, 3},
      {"abc", "abcd", 0, npos},
  };
  for (const Case& c : cases) EXPECT_EQ(FindNoCase(c.text, c.part, c.from), c.found) << c.text << " / " << c.part;
  EXPECT_TRUE(EqualsNoCase("VBScript", "vbscript"));
  EXPECT_FALSE(EqualsNoCase("script", "scripts"));
  EXPECT_FALSE(EqualsNoCase("[", "{"));  // one letter apart in the table, not a case pair
}

TEST(JsStringLiteralTest, EscapesWhatWouldEndOrBreakTheLiteral) {
  struct Case {
    std::string text;
    std::string literal;
  } cases[] = {
      {"", R"("")"},
      {"plain 'single' text", R"("plain 'single' text")"},
      {R"(a "quoted" \ back)", R"("a \"quoted\" \\ back")"},
      {"line\nbreak\r\ttab", R"("line\u000abreak\u000d\u0009tab")"},
      {std::string("nul\0end", 7), R"("nul\u0000end")"},
      {"\x7f", R"("\u007f")"},
      // Line terminators of JavaScript that JSON lets stand.
      {"a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      // Other text stays as it is, Chinese and a lone lead byte included.
      {"中文 \u2027 \xe2", "\"中文 \u2027 \xe2\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsStringLiteral(c.text), c.literal) << c.text;
}

}  // namespace
}  // namespace lumo
