// Search-term highlighting on a page body of 1 MB with 10 terms, the token-list scanner on long
// search texts, and the title scheme's reading of a served page for legacy content.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "content/highlight_terms.h"
#include "content/page_markup.h"
#include "plugins/token_list_scanner.h"

using namespace lumo;

namespace {

const char* const kWords[] = {"the",   "title",   "music", "chapter", "lesson", "page",   "window", "sound",
                              "image", "reading", "story", "river",   "moon",   "garden", "travel", "light"};
const char* const kSyllables[] = {"ka", "to",  "ren", "li",  "ba", "sen", "mo", "tri", "de", "pha",
                                  "ul", "gor", "ni",  "vas", "e",  "qua", "pe", "lon", "di", "ex"};

const std::vector<std::string> kTenTerms = {"music",  "chapter", "garden", "river", "moon",
                                            "travel", "lesson",  "story",  "sound", "\xe9\x9f\xb3\xe4\xb9\x90"};
const std::string kOpenTag = "<font color=\"FF5809\">";

// About `bytes` of page body: paragraphs with tags, attributes, links, entities and some
// Chinese text, as a lesson page holds them. Words come from a small vocabulary (`dense`: about
// one word in three is a term) or are made of syllables, with a term about every 200 words.
std::string MakeBody(size_t bytes, bool dense, unsigned seed) {
  std::mt19937 rng(seed);
  auto word = [&] {
    if (dense) return std::string(kWords[rng() % 16]);
    if (rng() % 200 == 0) return kTenTerms[rng() % kTenTerms.size()];
    std::string w;
    for (unsigned n = 1 + rng() % 3; n > 0; --n) w += kSyllables[rng() % 20];
    return w;
  };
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
        html += "<b>" + word() + "</b> ";
      else if (r < 10)
        html += "\xe8\xaf\xbe\xe6\x96\x87\xe6\x9c\x97\xe8\xaf\xbb ";  // UTF-8 Chinese
      else
        html += word() + (r % 7 == 0 ? ", " : " ");
    }
    html += "</p>\n";
  }
  return html;
}

void Highlight(benchmark::State& state, const std::string& body, const std::vector<std::string>& terms) {
  std::string html;
  for (auto _ : state) {
    html = body;
    HighlightTerms(html, terms, kOpenTag);
    benchmark::DoNotOptimize(html.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
  state.counters["growth"] = static_cast<double>(html.size()) / static_cast<double>(body.size());
}

void BM_HighlightTerms_1MB_10Terms_Typical(benchmark::State& state) {
  static const std::string body = MakeBody(1 << 20, false, 1);
  Highlight(state, body, kTenTerms);
}
BENCHMARK(BM_HighlightTerms_1MB_10Terms_Typical)->Unit(benchmark::kMillisecond);

void BM_HighlightTerms_1MB_10Terms_Dense(benchmark::State& state) {
  static const std::string body = MakeBody(1 << 20, true, 1);
  Highlight(state, body, kTenTerms);
}
BENCHMARK(BM_HighlightTerms_1MB_10Terms_Dense)->Unit(benchmark::kMillisecond);

// The typical page at 16 times the size: a linear cost keeps the throughput of the 1 MB page.
void BM_HighlightTerms_16MB_10Terms_Typical(benchmark::State& state) {
  static const std::string body = MakeBody(16 << 20, false, 1);
  Highlight(state, body, kTenTerms);
}
BENCHMARK(BM_HighlightTerms_16MB_10Terms_Typical)->Unit(benchmark::kMillisecond);

void BM_HighlightTerms_16MB_10Terms_Dense(benchmark::State& state) {
  static const std::string body = MakeBody(16 << 20, true, 1);
  Highlight(state, body, kTenTerms);
}
BENCHMARK(BM_HighlightTerms_16MB_10Terms_Dense)->Unit(benchmark::kMillisecond);

// No term occurs: the cost of walking tags, text and entities alone.
void BM_HighlightTerms_1MB_NoMatch(benchmark::State& state) {
  static const std::string body = MakeBody(1 << 20, false, 1);
  static const std::vector<std::string> absent = {"zebra",  "crwth", "xylophone", "jumbo", "hymn",
                                                  "vortex", "fjord", "glyph",     "whiz",  "pyx"};
  Highlight(state, body, absent);
}
BENCHMARK(BM_HighlightTerms_1MB_NoMatch)->Unit(benchmark::kMillisecond);

// A search text of `bytes` bytes mixing every kind of word the scanner knows.
std::string MakeSearchText(size_t bytes) {
  const char* const pieces[] = {"+apple ",       "-pear ",
                                "banana ",       "+(kiwi|lime) ",
                                "+(fig) ",       "/slash ",
                                "+weighted%12 ", "'quoted words, kept' ",
                                "x) ",           "+\xe8\xaf\xbe\xe6\x96\x87 ",
                                "(a|b|c) ",      ",,  "};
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

namespace {

// The title scheme reads every page it serves before the engine gets it: an ordinary lesson page
// of 200 paragraphs (as bench/page_cost.py serves) and a 1 MB body with tags and attributes.
void BM_LegacyMarkupIn(benchmark::State& state) {
  std::string page;
  if (state.range(0) == 0) {
    page =
        "<html><head><meta charset=\"utf-8\"><title>Lesson</title></head>\n"
        "<body onload=\"setTimeout(function () { location.href = 'next.htm'; }, 0)\"><a href=\"next.htm\">";
    for (int i = 0; i < 200; ++i)
      page += "<p>Paragraph " + std::to_string(i) + " of an ordinary page of the lesson.</p>\n";
    page += "</a></body></html>";
  } else {
    page = "<html><body>" + MakeBody(1 << 20, false, 7) + "</body></html>";
  }
  for (auto _ : state) benchmark::DoNotOptimize(LegacyMarkupIn(page, true));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_LegacyMarkupIn)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
