// CTokenListScanner on arbitrary search texts: no list may hold an empty text, weights are
// positive, groups have two or more alternatives without "|", terms are pieces of the input,
// and scanning twice gives the same lists (Scan empties them first).
#include <string_view>

#include "fuzz_support.h"
#include "plugins/token_list_scanner.h"

using namespace lumo;

namespace {

// Terms are pieces of the input that do not overlap: their lengths add up to at most the
// input's. Each is looked for in the input when the input is short (a search per term of a
// long input would cost more than the scan).
size_t termBytes = 0;

void CheckTerm(std::string_view input, const std::string& term) {
  fuzz::Check(!term.empty(), "empty term");
  termBytes += term.size();
  if (input.size() <= 512)
    fuzz::Check(input.find(term) != std::string_view::npos, "term is not a piece of the input", term);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  CTokenListScanner scanner;
  termBytes = 0;
  scanner.Scan(input);
  for (const auto* list : {&scanner.plainTerms, &scanner.minusTerms, &scanner.plusTerms, &scanner.slashTerms})
    for (const std::string& term : *list) CheckTerm(input, term);
  for (const auto& [term, weight] : scanner.weightedPlusTerms) {
    CheckTerm(input, term);
    fuzz::Check(weight > 0, "weight not positive", term);
  }
  for (const auto& group : scanner.alternativeGroups) {
    fuzz::Check(group.size() >= 2, "group with fewer than two alternatives");
    for (const std::string& piece : group) {
      CheckTerm(input, piece);
      fuzz::Check(piece.find('|') == std::string::npos, "alternative holds a \"|\"", piece);
    }
  }

  fuzz::Check(termBytes <= input.size(), "terms hold more bytes than the input", input);

  CTokenListScanner again = scanner;
  again.Scan(input);
  fuzz::Check(again.plainTerms == scanner.plainTerms && again.minusTerms == scanner.minusTerms &&
                  again.plusTerms == scanner.plusTerms && again.slashTerms == scanner.slashTerms &&
                  again.weightedPlusTerms == scanner.weightedPlusTerms &&
                  again.alternativeGroups == scanner.alternativeGroups,
              "a second scan gave other lists", input);
  return 0;
}
