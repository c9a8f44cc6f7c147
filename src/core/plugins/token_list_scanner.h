// CTokenListScanner: splits the search-term text of a navigate request into six lists.
//   apple            -> plainTerms
//   -pear            -> minusTerms
//   +apple           -> plusTerms
//   /word            -> slashTerms
//   +apple%3         -> weightedPlusTerms {apple, 3}   (a weight of 0 or none: plusTerms)
//   (kiwi|lime)      -> alternativeGroups {kiwi, lime} (one alternative: plusTerms)
// Blanks and "," separate words; a quote (" or ') starts or ends a quoted stretch in which
// every byte belongs to the word, quotes included. Bytes of multi-byte characters are ordinary.
// No list ever holds an empty text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumo {

class CTokenListScanner {
 public:
  // Empties every list, then scans `text`. Any text scans: what it does not understand ends
  // up in plainTerms.
  void Scan(std::string_view text);

  std::vector<std::string> plainTerms;
  std::vector<std::string> minusTerms;
  std::vector<std::string> plusTerms;
  std::vector<std::string> slashTerms;
  std::vector<std::pair<std::string, std::int32_t>> weightedPlusTerms;
  std::vector<std::vector<std::string>> alternativeGroups;
};

}  // namespace lumo
