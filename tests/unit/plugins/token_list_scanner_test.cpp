/*
 * Checks how CTokenListScanner sorts the terms of a text into six lists by their prefix, weight or
 * parentheses. Each table row runs through a new scanner and is compared with all six lists, so a
 * term that lands in the wrong one is noticed. A last test reuses one scanner to show that Scan
 * starts over.
 */
#include "plugins/token_list_scanner.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using Terms = std::vector<std::string>;
using Weighted = std::vector<std::pair<std::string, std::int32_t>>;
using Groups = std::vector<std::vector<std::string>>;

// The rows fill these members by position, so their order must stay in step with the table.
struct ScanCase {
  const char* text;
  Terms plain;
  Terms minus;
  Terms plus;
  Terms slash;
  // Needs a plus and a weight above zero: "+apple%0" and "+apple%" stay plain plus terms, "-5%3"
  // keeps its text whole, and a weight too large becomes 2147483647.
  Weighted weighted;
  // Takes two or more non-empty alternatives; "(|a|)" has one left and becomes a plus term, and
  // "(||)" leaves nothing.
  Groups groups;
};
void PrintTo(const ScanCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TokenListScannerTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(TokenListScannerTest, SplitsIntoTheSixLists) {
  const ScanCase& c = GetParam();
  CTokenListScanner scanner;
  scanner.Scan(c.text);
  EXPECT_EQ(scanner.plainTerms, c.plain);
  EXPECT_EQ(scanner.minusTerms, c.minus);
  EXPECT_EQ(scanner.plusTerms, c.plus);
  EXPECT_EQ(scanner.slashTerms, c.slash);
  EXPECT_EQ(scanner.weightedPlusTerms, c.weighted);
  EXPECT_EQ(scanner.alternativeGroups, c.groups);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenListScannerTest,
    ::testing::Values(
        ScanCase{"+apple -pear banana +(kiwi|lime) +(fig)",
                 {"banana"},
                 {"pear"},
                 {"apple", "fig"},
                 {},
                 {},
                 {{"kiwi", "lime"}}},
        ScanCase{"+apple%3", {}, {}, {}, {}, {{"apple", 3}}, {}}, ScanCase{"+apple%0", {}, {}, {"apple"}, {}, {}, {}},
        ScanCase{"+apple%", {}, {}, {"apple"}, {}, {}, {}},
        ScanCase{"+apple%12x", {"x"}, {}, {}, {}, {{"apple", 12}}, {}},
        ScanCase{"+apple%99999999999", {}, {}, {}, {}, {{"apple", 2147483647}}, {}},
        ScanCase{"+apple%5%7", {}, {}, {}, {}, {{"apple", 7}}, {}},
        ScanCase{"+'red apple'", {}, {}, {"'red apple'"}, {}, {}, {}},
        ScanCase{"\"a,b\" c", {"\"a,b\"", "c"}, {}, {}, {}, {}, {}}, ScanCase{"(a|b", {}, {}, {}, {}, {}, {{"a", "b"}}},
        ScanCase{"(|a|)", {}, {}, {"a"}, {}, {}, {}}, ScanCase{"(||)", {}, {}, {}, {}, {}, {}},
        ScanCase{"(a|b|c)", {}, {}, {}, {}, {}, {{"a", "b", "c"}}}, ScanCase{"x)", {"x)"}, {}, {}, {}, {}, {}},
        ScanCase{"/path -", {}, {}, {}, {"path"}, {}, {}}, ScanCase{"a-b", {"a"}, {"b"}, {}, {}, {}, {}},
        ScanCase{"+12", {}, {}, {"12"}, {}, {}, {}}, ScanCase{"-5%3", {}, {"5%3"}, {}, {}, {}, {}},
        ScanCase{"+%3", {}, {}, {}, {}, {}, {}}, ScanCase{",, ,a,,b ", {"a", "b"}, {}, {}, {}, {}, {}},
        ScanCase{"+苹果 -梨", {}, {"梨"}, {"苹果"}, {}, {}, {}}, ScanCase{"", {}, {}, {}, {}, {}, {}},
        ScanCase{"+ - / ( )", {")"}, {}, {}, {}, {}, {}},
        ScanCase{"'unclosed +quote", {"'unclosed +quote"}, {}, {}, {}, {}, {}}));

TEST(TokenListScanner, ScanEmptiesTheListsFirst) {
  CTokenListScanner scanner;
  // Puts something into each of the six lists, so anything left over would show after the second
  // scan.
  scanner.Scan("+a -b c /d +e%2 (f|g)");
  scanner.Scan("z");
  EXPECT_EQ(scanner.plainTerms, Terms{"z"});
  EXPECT_TRUE(scanner.minusTerms.empty());
  EXPECT_TRUE(scanner.plusTerms.empty());
  EXPECT_TRUE(scanner.slashTerms.empty());
  EXPECT_TRUE(scanner.weightedPlusTerms.empty());
  EXPECT_TRUE(scanner.alternativeGroups.empty());
}

}  // namespace
}  // namespace lumo
