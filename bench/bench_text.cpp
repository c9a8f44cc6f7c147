// Search-term highlighting on a page body of 1 MB with 10 terms, and the token-list scanner
// on long search texts.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "content/highlight_terms.h"
#include "plugins/token_list_scanner.h"

using namespace lumo;

namespace {

const char* const kWords[] = {"the",   "title",   "music", "chapter", "lesson", "page",   "window", "sound",
                              "image", "reading", "story", "river",   "moon",   "garden", "travel", "light"};

// About `bytes` of page body: paragraphs of words with tags, attributes, links, entities and
// some Chinese text, as a lesson page holds them.
std::string MakeBody(size_t bytes, unsigned seed) {
  std::mt19937 rng(seed);
  std::string html;
  html.reserve(bytes + 512);
  while (html.size() < bytes) {
    html += "<p class=\"text\">";
    int words = 20 + static_cast<int>(rng() % 40);
    for (int i = 0; i < words; ++i) {
      unsigned r = rng() % 100;
      if (r < 3)
        html += "<a href=\"unit1/c_02.htm\">next page</a> ";
      else if (r < 5)
        html += "&nbsp;";
      else if (r < 8)
        html += "<b>" + std::string(kWords[rng() % 16]) + "</b> ";
      else if (r < 10)
        html += "\xe8\xaf\xbe\xe6\x96\x87\xe6\x9c\x97\xe8\xaf\xbb ";  // UTF-8 Chinese
      else
        html += std::string(kWords[rng() % 16]) + (r % 7 == 0 ? ", " : " ");
    }
    html += "</p>\n";
  }
  return html;
}

const std::vector<std::string> kTenTerms = {"music", "chapter", "garden", "river",  "moon",
                                            "travel", "lesson",  "story",  "sound", "\xe8\xaf\xbe\xe6\x96\x87"};
const std::string kOpenTag = "<font color=\"FF5809\">";

void BM_HighlightTerms_1MB_10Terms(benchmark::State& state) {
  const std::string body = MakeBody(1 << 20, 1);
  std::string html;
  for (auto _ : state) {
    html = body;
    HighlightTerms(html, kTenTerms, kOpenTag);
    benchmark::DoNotOptimize(html.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
  state.counters["output_MB"] = static_cast<double>(html.size()) / (1 << 20);
}
BENCHMARK(BM_HighlightTerms_1MB_10Terms)->Unit(benchmark::kMillisecond);

// The same body with no term in it: the cost of walking tags, text and entities alone.
void BM_HighlightTerms_1MB_NoMatch(benchmark::State& state) {
  const std::string body = MakeBody(1 << 20, 1);
  const std::vector<std::string> absent = {"zebra", "quartz", "xylophone", "jumbo", "kayak",
                                           "vortex", "fjord",  "glyph",     "whiz",  "pyx"};
  std::string html;
  for (auto _ : state) {
    html = body;
    HighlightTerms(html, absent, kOpenTag);
    benchmark::DoNotOptimize(html.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_HighlightTerms_1MB_NoMatch)->Unit(benchmark::kMillisecond);

// A search text of `bytes` bytes mixing every kind of word the scanner knows.
std::string MakeSearchText(size_t bytes) {
  const char* const pieces[] = {"+apple ", "-pear ", "banana ", "+(kiwi|lime) ", "+(fig) ", "/slash ",
                                "+weighted%12 ", "'quoted words, kept' ", "x) ", "+\xe8\xaf\xbe\xe6\x96\x87 ",
                                "(a|b|c) ", ",,  "};
  std::string text;
  for (size_t i = 0; text.size() < bytes; ++i) text += pieces[i % 12];
  return text;
}

void BM_TokenListScanner(benchmark::State& state) {
  const std::string text = MakeSearchText(static_cast<size_t>(state.range(0)));
  CTokenListScanner scanner;
  for (auto _ : state) {
    scanner.Scan(text);
    benchmark::DoNotOptimize(scanner.plusTerms.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["terms"] = static_cast<double>(scanner.plainTerms.size() + scanner.minusTerms.size() +
                                                scanner.plusTerms.size() + scanner.slashTerms.size() +
                                                scanner.weightedPlusTerms.size() + scanner.alternativeGroups.size());
}
BENCHMARK(BM_TokenListScanner)->Arg(256)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
