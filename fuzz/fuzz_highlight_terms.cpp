// HighlightTerms on arbitrary HTML and terms, compared with a plain rendering of the rule built
// from NextHtmlSegment and NextTextChunk: split into tags and text runs, runs into entities and
// plain chunks, and each term wrapped in turn in the chunk as rebuilt so far. The input is the
// terms, one per line, then a NUL byte, then the HTML.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/highlight_terms.h"
#include "fuzz_support.h"

using namespace lumo;

namespace {

const std::string kOpenTag = "<font color=\"FF5809\">";

std::string WrapAll(const std::string& chunk, const std::string& term) {
  std::string out;
  size_t done = 0;
  for (size_t at = chunk.find(term); at != std::string::npos; at = chunk.find(term, at + term.size())) {
    out.append(chunk, done, at - done).append(kOpenTag).append(term).append("</font>");
    done = at + term.size();
  }
  out.append(chunk, done);
  return out;
}

// A term found inside the tags inserted for earlier terms multiplies the text, so a few terms
// can grow it beyond any memory; such inputs are passed over (nullopt) once the reference
// passes `budget` bytes.
std::optional<std::string> Reference(const std::string& html, const std::vector<std::string>& terms, size_t budget) {
  std::string result;
  size_t position = 0;
  while (position < html.size()) {
    size_t before = position;
    std::string segment = NextHtmlSegment(html, html.size(), position);
    fuzz::Check(position > before && !segment.empty(), "NextHtmlSegment did not advance");
    if (segment[0] == '<') {
      result += segment;
      continue;
    }
    size_t at = 0;
    std::string chunk;
    while (at < segment.size()) {
      size_t was = at;
      bool plain = NextTextChunk(segment, segment.size(), at, chunk);
      fuzz::Check(at > was && !chunk.empty(), "NextTextChunk did not advance");
      if (plain)
        for (const std::string& term : terms)
          if (!term.empty()) {
            chunk = WrapAll(chunk, term);
            if (chunk.size() + result.size() > budget) return std::nullopt;
          }
      result += chunk;
    }
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string_view termText = nul == std::string_view::npos ? std::string_view() : input.substr(0, nul);
  std::string html(nul == std::string_view::npos ? input : input.substr(nul + 1));
  std::vector<std::string> terms;
  while (!termText.empty() && terms.size() < 12) {
    size_t eol = termText.find('\n');
    terms.emplace_back(termText.substr(0, eol));
    termText = eol == std::string_view::npos ? std::string_view() : termText.substr(eol + 1);
  }
  if (html.size() > 4096) return 0;
  std::optional<std::string> expected = Reference(html, terms, 1 << 16);
  if (!expected) return 0;
  std::string actual = html;
  HighlightTerms(actual, terms, kOpenTag);
  fuzz::Check(actual == *expected, "HighlightTerms differs from the rule", html);
  if (terms.empty()) fuzz::Check(actual == html, "no terms changed the HTML");
  return 0;
}
