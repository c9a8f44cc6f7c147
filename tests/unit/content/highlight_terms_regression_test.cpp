// Terms found inside the tags inserted for earlier terms multiply the text: ten one-letter terms
// that occur in "<font color="FF5809">" grew a few kilobytes of text past any memory and ended
// the program. The wrappings of one call are now bounded; ordinary results are unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/highlight_terms.h"

namespace lumo {
namespace {

const std::string kTag = "<font color=\"FF5809\">";

TEST(HighlightTermsRegression, TermsFoundInInsertedTagsCannotGrowThePageWithoutBound) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "<p>on to font color lore</p>";
  const std::vector<std::string> terms = {"o", "n", "t", "f", "r", "l", "c", "0", "5", "8"};
  std::string html = text;
  HighlightTerms(html, terms, kTag);
  EXPECT_LE(html.size(), text.size() + (size_t{1} << 20) + 63 * text.size());
  // Terms are still wrapped as far as the bound allows.
  EXPECT_GT(html.size(), 2 * text.size());
}

TEST(HighlightTermsRegression, OrdinaryTermsInsideTheTagsAreStillWrapped) {
  std::string html = "<b>red</b>";
  HighlightTerms(html, {"red", "font"}, kTag);
  const std::string wrappedFont = kTag + "font</font>";
  EXPECT_EQ(html, "<b><" + wrappedFont + " color=\"FF5809\">red</" + wrappedFont + "></b>");
}

}  // namespace
}  // namespace lumo
