/*
 * Checks HighlightTerms, which wraps found terms in a given opening tag and a closing font tag,
 * together with the two scanning steps NextHtmlSegment and NextTextChunk. Named cases fix whole
 * results, and tables of start and next positions fix the steps. A randomized test then compares
 * HighlightTerms with a plain reference written here on top of the same steps. Both steps move a
 * position the caller owns, so a document is walked by calling them until that position reaches
 * the end.
 */
#include "content/highlight_terms.h"

#include <gtest/gtest.h>

#include <random>

namespace lumo {
namespace {

const std::string kOpen = "<font color=\"FF5809\">";
const std::string kClose = "</font>";

std::string Mark(const std::string& term) { return kOpen + term + kClose; }

struct HighlightCase {
  const char* name;
  std::string html;
  std::vector<std::string> terms;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case readably when it fails,
// instead of dumping its bytes.
void PrintTo(const HighlightCase& c, std::ostream* os) { *os << c.name << ": " << c.html; }

class HighlightTermsTest : public ::testing::TestWithParam<HighlightCase> {};

TEST_P(HighlightTermsTest, Marks) {
  const HighlightCase& c = GetParam();
  // HighlightTerms edits its argument in place and the parameter is const, so it works on a copy.
  std::string html = c.html;
  HighlightTerms(html, c.terms, kOpen);
  EXPECT_EQ(html, c.expected);
}

// The lambda turns each case name into part of the test name, so names must be unique and hold
// only letters, digits or underscores. Terms apply in list order: with "red" then "font", the
// second is found in both tags just inserted around the first and is wrapped there, while tags of
// the original page are not searched.
INSTANTIATE_TEST_SUITE_P(
    Cases, HighlightTermsTest,
    ::testing::Values(
        HighlightCase{"AttributeNotSearched",
                      "<p class=\"x\">apple pie</p>",
                      {"apple"},
                      "<p class=\"x\">" + Mark("apple") + " pie</p>"},
        HighlightCase{"AttributeNameNotSearched",
                      "<p class=\"x\">class</p>",
                      {"class"},
                      "<p class=\"x\">" + Mark("class") + "</p>"},
        HighlightCase{"EntitySplitsTerm", "AT&amp;T", {"AT&T"}, "AT&amp;T"},
        HighlightCase{"EntityLeftAlone", "AT&amp;T", {"T"}, "A" + Mark("T") + "&amp;" + Mark("T")},
        HighlightCase{"TextAroundEntity", "a&nbsp;b", {"b", "nbsp"}, "a&nbsp;" + Mark("b")},
        HighlightCase{"EntityWithoutSemicolonRunsToEnd", "x &copy apple", {"apple"}, "x &copy apple"},
        HighlightCase{"LaterTermFoundInInsertedTags",
                      "red",
                      {"red", "font"},
                      "<" + Mark("font") + " color=\"FF5809\">red</" + Mark("font") + ">"},
        HighlightCase{"CaseSensitive", "<b>apple</b>", {"Apple"}, "<b>apple</b>"},
        HighlightCase{"StrayGreaterThanStartsNewRun", "a > b", {"a", "b"}, Mark("a") + " > " + Mark("b")},
        HighlightCase{"UnclosedTrailingText", "<b>word", {"word"}, "<b>" + Mark("word")},
        HighlightCase{"EmptyTermList", "<p>apple</p>", {}, "<p>apple</p>"},
        HighlightCase{"EmptyTermSkipped", "<p>apple</p>", {"", "pp"}, "<p>a" + Mark("pp") + "le</p>"},
        HighlightCase{"EmptyHtml", "", {"apple"}, ""},
        HighlightCase{"ScriptTextIsText",
                      "<script>var apple;</script>",
                      {"apple"},
                      "<script>var " + Mark("apple") + ";</script>"},
        HighlightCase{"NeverAcrossTags", "ap<b>ple</b>", {"apple"}, "ap<b>ple</b>"},
        HighlightCase{"NonOverlapping", "aaa", {"aa"}, Mark("aa") + "a"},
        HighlightCase{"EveryOccurrence",
                      "<i>pie, pie</i> pie",
                      {"pie"},
                      "<i>" + Mark("pie") + ", " + Mark("pie") + "</i> " + Mark("pie")},
        HighlightCase{"SecondLessThanEndsTag", "<a<b>apple", {"b", "apple"}, "<a<" + Mark("b") + ">" + Mark("apple")},
        HighlightCase{"LastByteIsNoDelimiter", "apple<", {"apple"}, Mark("apple") + "<"},
        HighlightCase{"MultiByteText", "<p>第一课的内容</p>", {"一课"}, "<p>第" + Mark("一课") + "的内容</p>"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SegmentCase {
  std::string text;
  size_t start;
  std::string segment;
  size_t next;
};

// A tag segment includes the delimiter that ends it, while a text segment stops before it. So
// "a>b" gives "a" and moves to 1, and the next call starts on the delimiter and takes ">b" up to
// 3. A start at or past the end gives an empty segment and leaves the position alone, as with 7 in
// "abc".
TEST(NextHtmlSegmentTest, SplitsTagsAndText) {
  const SegmentCase cases[] = {
      {"<p>abc</p>", 0, "<p>", 3},
      {"<p>abc</p>", 3, "abc", 6},
      {"<p>abc</p>", 6, "</p>", 10},
      {"abc", 0, "abc", 3},
      {"a>b", 0, "a", 1},
      {"a>b", 1, ">b", 3},
      {"ab>", 0, "ab>", 3},  // the last byte is never a delimiter
      {"<a<b>", 0, "<a<", 3},
      {"x", 0, "x", 1},
      {"abc", 3, "", 3},
      {"abc", 7, "", 7},
  };
  for (const SegmentCase& c : cases) {
    size_t position = c.start;
    // This call moves position, so the check of the next position has to come after it.
    EXPECT_EQ(NextHtmlSegment(c.text, c.text.size(), position), c.segment) << c.text << " @" << c.start;
    EXPECT_EQ(position, c.next) << c.text << " @" << c.start;
  }
}

// The return value is true for plain text and false for an entity. An entity runs through its
// semicolon, or to the end of the text without one. At the end the answer is also false, with an
// empty chunk, so callers must stop on the position and not on the result.
TEST(NextTextChunkTest, SplitsPlainTextAndEntities) {
  struct ChunkCase {
    std::string text;
    size_t start;
    std::string chunk;
    bool plain;
    size_t next;
  };
  const ChunkCase cases[] = {
      {"a&amp;b", 0, "a", true, 1}, {"a&amp;b", 1, "&amp;", false, 6}, {"a&amp;b", 6, "b", true, 7},
      {"&lt", 0, "&lt", false, 3},  {"ab&", 0, "ab&", true, 3},  // the last byte never starts an entity
      {"&;", 0, "&;", false, 2},    {"ab", 2, "", false, 2},
  };
  for (const ChunkCase& c : cases) {
    size_t position = c.start;
    // The old content shows that the chunk is overwritten on every path, including the empty one
    // at the end.
    std::string chunk = "stale";
    EXPECT_EQ(NextTextChunk(c.text, c.text.size(), position, chunk), c.plain) << c.text << " @" << c.start;
    EXPECT_EQ(chunk, c.chunk) << c.text << " @" << c.start;
    EXPECT_EQ(position, c.next) << c.text << " @" << c.start;
  }
}

TEST(NextHtmlSegmentTest, LengthBeyondTextIsClamped) {
  size_t position = 0;
  EXPECT_EQ(NextHtmlSegment("ab", 100, position), "ab");
  EXPECT_EQ(position, 2u);
}

// The marking done one segment and one chunk at a time with the scanning steps, rebuilding
// each chunk term by term: what HighlightTerms must produce on any input.
std::string MarkStepByStep(const std::string& html, const std::vector<std::string>& terms) {
  std::string out;
  size_t position = 0;
  while (position < html.size()) {
    std::string segment = NextHtmlSegment(html, html.size(), position);
    // The loop condition leaves at least one byte, so the first byte can be read. Only a leading
    // less-than marks a tag; a segment starting with a stray greater-than is searched as text.
    if (segment[0] == '<') {
      out += segment;
      continue;
    }
    size_t inner = 0;
    std::string chunk;
    while (inner < segment.size()) {
      // Entities are copied unsearched, so "nbsp" is not found inside one.
      if (!NextTextChunk(segment, segment.size(), inner, chunk)) {
        out += chunk;
        continue;
      }
      // Each term searches the chunk as the earlier terms left it, inserted tags included, so the
      // order of the terms changes the result.
      for (const std::string& term : terms) {
        // An empty term would match at the same offset again and again, and the search below would
        // not end.
        if (term.empty()) continue;
        std::string rebuilt;
        size_t done = 0;
        // The search resumes behind the match, so matches do not overlap: "aa" in "aaa" matches at
        // 0, the search from 2 finds nothing, and the last "a" is appended unmarked.
        for (size_t at = chunk.find(term); at != std::string::npos; at = chunk.find(term, at + term.size())) {
          rebuilt += chunk.substr(done, at - done) + Mark(term);
          done = at + term.size();
        }
        chunk = rebuilt + chunk.substr(done);
      }
      out += chunk;
    }
  }
  return out;
}

TEST(HighlightTermsTest, AgreesWithStepByStepMarkingOnRandomDocuments) {
  // The fixed seed gives the same documents on each run, so a failure can be repeated.
  std::mt19937 random(12345);
  struct Case {
    std::string alphabet;
    std::vector<std::string> terms;
  };
  const std::string mixed = "<>&;ab fon";
  const std::string letters = "ab<&; ";  // long terms occur often, at every offset of a text
  const std::vector<Case> cases = {{mixed, {"a"}},
                                   {mixed, {"ab", "b"}},
                                   {mixed, {"a b", ";"}},
                                   {mixed, {"font", "a"}},
                                   {mixed, {"b", "on", "n"}},
                                   {mixed, {"&a", "a;"}},
                                   {mixed, {"<", ">"}},
                                   // Found only across the tags inserted for the first term.
                                   {mixed, {"a", "\">a", "a</f", "FF"}},
                                   // Terms of four bytes or more, alone and with shorter ones.
                                   {letters, {"abab", "aabba", "ba b"}},
                                   {letters, {"abab", "b", "bbbbbbbb"}}};
  for (int round = 0; round < 4000; ++round) {
    // Ten cases share the 4000 rounds in turn, 400 each; lengths run from 0 to 39, so empty
    // documents occur too.
    const Case& c = cases[round % cases.size()];
    std::string html;
    size_t length = random() % 40;
    for (size_t i = 0; i < length; ++i) html += c.alphabet[random() % c.alphabet.size()];
    std::string marked = html;
    HighlightTerms(marked, c.terms, kOpen);
    ASSERT_EQ(marked, MarkStepByStep(html, c.terms)) << "html: " << html;
  }
}

}  // namespace
}  // namespace lumo
