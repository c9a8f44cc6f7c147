// Quoting text into the scripts the shell gives pages: what comes out must read back as the
// same text in JavaScript and in JSON.
#include "framework/text.h"

#include <gtest/gtest.h>

#include <string>

namespace lumo {
namespace {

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
