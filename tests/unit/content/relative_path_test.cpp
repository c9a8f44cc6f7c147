/*
 * Drives ResolveRelativePath over a table of base, reference and expected result. The function
 * overwrites the reference with the joined path and must leave the base as it was. No file needs
 * to exist, since only the strings are compared.
 */
#include "content/relative_path.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

struct RelativeCase {
  const char* base;
  const char* reference;
  const char* expected;
};

void PrintTo(const RelativeCase& c, std::ostream* os) { *os << c.base << " + " << c.reference; }

class ResolveRelativePathTest : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(ResolveRelativePathTest, Resolves) {
  const RelativeCase& c = GetParam();
  std::string base = c.base;
  std::string reference = c.reference;
  ResolveRelativePath(base, reference);
  EXPECT_EQ(reference, c.expected);
  EXPECT_EQ(base, c.base);  // the caller's base is not changed
}

// The base loses its last component, then each leading ".." removes one more. For "D:\a\b\c.htm"
// and "../../x.wav" that leaves "D:\a\b", "D:\a", then "D:", giving "D:\x.wav"; a third step
// leaves nothing, and further ones change nothing. A ".." after another component is kept as
// written, repeated separators collapse, and a base without a separator stays whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveRelativePathTest,
    ::testing::Values(
        RelativeCase{"D:\\disc\\chinese\\unit1/lesson2.htm", "../sound/bell.wav", "D:\\disc\\chinese\\sound\\bell.wav"},
        RelativeCase{"D:\\a\\b.htm", "bell.wav", "D:\\a\\bell.wav"},
        RelativeCase{"D:\\a\\b\\c.htm", "../../x.wav", "D:\\x.wav"},
        RelativeCase{"D:\\a\\b\\c.htm", "../../../x.wav", "\\x.wav"},
        RelativeCase{"D:\\a\\b\\c.htm", "../../../../x.wav", "\\x.wav"},
        RelativeCase{"page.htm", "x.wav", "page.htm\\x.wav"}, RelativeCase{"page.htm", "../x.wav", "\\x.wav"},
        RelativeCase{"D:\\a\\b.htm", "./x.wav", "D:\\a\\.\\x.wav"},
        RelativeCase{"D:\\a\\b.htm", "sub/../x.wav", "D:\\a\\sub\\..\\x.wav"},
        RelativeCase{"D:\\a\\b.htm", "..\\x.wav", "D:\\x.wav"},
        RelativeCase{"D:\\a\\b.htm", "sub//x.wav", "D:\\a\\sub\\x.wav"},
        RelativeCase{"D:\\a\\b.htm", "sub\\\\x.wav", "D:\\a\\sub\\x.wav"},
        RelativeCase{"D:\\a\\b.htm", "sub/////x.wav", "D:\\a\\sub\\x.wav"}, RelativeCase{"D:\\a\\b.htm", "", "D:\\a\\"},
        RelativeCase{"D:\\a\\b.htm", "/x.wav", "D:\\a\\x.wav"},
        RelativeCase{"D:\\a\\b.htm", "C:\\x.wav", "D:\\a\\C:\\x.wav"}, RelativeCase{"", "x.wav", "\\x.wav"},
        RelativeCase{"/title/chinese/unit1/c_01.htm", "../snd/ding.wav", "\\title\\chinese\\snd\\ding.wav"},
        // Multi-byte characters pass through whole.
        RelativeCase{"D:\\课程\\第一课.htm", "../声音/铃.wav", "D:\\声音\\铃.wav"}));

}  // namespace
}  // namespace lumo
