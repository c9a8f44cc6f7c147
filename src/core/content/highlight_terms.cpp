#include "content/highlight_terms.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lumo {

namespace {

constexpr std::string_view kCloseTag = "</font>";
constexpr size_t kNone = std::string_view::npos;

// The first position in [from, to) that holds `c`, or kNone.
size_t FindByte(std::string_view text, char c, size_t from, size_t to) {
  if (from >= to) return kNone;
  const void* hit = std::memchr(text.data() + from, c, to - from);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : kNone;
}

// Appends `text` to `out` with every occurrence of `term` (left to right, without overlaps)
// wrapped in `openTag` and "</font>". `first` is the position of the first occurrence.
void AppendWrapped(std::string_view text, std::string_view term, std::string_view openTag, size_t first,
                   std::string& out) {
  size_t done = 0;
  for (size_t at = first; at != kNone; at = text.find(term, at + term.size())) {
    out.append(text.substr(done, at - done)).append(openTag).append(term).append(kCloseTag);
    done = at + term.size();
  }
  out.append(text.substr(done));
}

// The inclusive end of the text chunk of `run` that starts at `start` (< run.size());
// `plain` tells whether it is plain text or a character entity.
size_t TextChunkEnd(std::string_view run, size_t start, bool& plain) {
  size_t length = run.size();
  if (run[start] == '&') {
    plain = false;
    size_t semicolon = FindByte(run, ';', start + 1, length);
    return semicolon != kNone ? semicolon : length - 1;
  }
  plain = true;
  // The last byte of the run is never taken for the start of an entity.
  size_t amp = length >= 2 ? FindByte(run, '&', start + 1, length - 1) : kNone;
  return amp != kNone ? amp - 1 : length - 1;
}

// Walks the tags and text runs of a document. The next "<" and ">" are remembered, so the
// whole document is scanned once whatever the mix of delimiters.
class SegmentScanner {
 public:
  explicit SegmentScanner(std::string_view text) : text_(text), limit_(text.empty() ? 0 : text.size() - 1) {}

  // The inclusive end of the segment that starts at `start` (< text.size()).
  size_t SegmentEnd(size_t start) {
    size_t from = start + 1;
    size_t lt = Next(nextLt_, '<', from);
    size_t gt = Next(nextGt_, '>', from);
    size_t delimiter = std::min(lt, gt);
    if (delimiter == kNone) return text_.size() - 1;
    return text_[start] == '<' ? delimiter : delimiter - 1;
  }

 private:
  // The first `c` at a position in [from, limit), updating the remembered one when it lies
  // before `from`. The last byte of the text is never looked at.
  size_t Next(size_t& cached, char c, size_t from) {
    if (cached == kNone) return kNone;  // none left before the limit
    if (cached == kUnscanned || cached < from) cached = FindByte(text_, c, from, limit_);
    return cached;
  }

  static constexpr size_t kUnscanned = kNone - 1;
  std::string_view text_;
  size_t limit_;
  size_t nextLt_ = kUnscanned;
  size_t nextGt_ = kUnscanned;
};

// Whether an occurrence of `term` can overlap a copy of `inserted` placed anywhere in a text:
// the term lies inside it or holds it, or the term begins with an end of it or ends with a
// beginning of it.
bool CanOverlap(std::string_view term, std::string_view inserted) {
  if (inserted.find(term) != kNone || term.find(inserted) != kNone) return true;
  for (size_t k = 1; k < term.size() && k < inserted.size(); ++k) {
    if (term.substr(term.size() - k) == inserted.substr(0, k)) return true;
    if (term.substr(0, k) == inserted.substr(inserted.size() - k)) return true;
  }
  return false;
}

// Applies the terms to plain text chunks. The document is scanned once for all terms together,
// and so is every chunk of a run that holds one: a table of hashes of the long terms' first four
// bytes (for terms under four bytes, a table of their first two bytes) picks the positions worth
// comparing, and only the terms that begin with that byte are compared there (a table of two
// bytes lets common pairs such as "st" or "le" through at many words of a page, and the
// mispredicted branches there were most of the work). Then the terms are wrapped in list order, each searched in the
// chunk as rebuilt so far. A term can occur in a rebuilt chunk only where it occurred in the chunk as written, or
// across one of the inserted tags; a term that can do neither is not searched again. Chunks
// without any term are appended as they stand.
class TermMarker {
 public:
  static constexpr size_t kGrowthBudget = size_t{1} << 20;

  TermMarker(const std::vector<std::string>& terms, std::string_view openTag, size_t documentSize)
      : openTag_(openTag), budget_(kGrowthBudget + 63 * documentSize), reserve_(documentSize + documentSize / 16 + 64) {
    for (const std::string& term : terms) {
      if (term.empty()) continue;
      auto first = static_cast<unsigned char>(term[0]);
      if (term.size() >= 4) {
        quads_[QuadHash(Load32(reinterpret_cast<const unsigned char*>(term.data())))] = 1;
        hasLong_ = true;
      } else {
        hasShort_ = true;
        if (term.size() == 1) {
          singleByte_[first] = true;
          for (unsigned second = 0; second < 256; ++second) MarkPair(first, second);
        } else {
          MarkPair(first, static_cast<unsigned char>(term[1]));
        }
        if (term.size() <= 2) {
          for (unsigned third = 0; third < 256; ++third) thirds_[first << 8 | third] = 1;
        } else {
          thirds_[first << 8 | static_cast<unsigned char>(term[2])] = 1;
        }
      }
      termsByFirstByte_[first].push_back(static_cast<std::uint32_t>(terms_.size()));
      terms_.push_back({term, CanOverlap(term, openTag) || CanOverlap(term, kCloseTag)});
    }
    found_.resize(terms_.size());
  }

  // Notes where terms occur in the whole document, in one scan: a run of the document holds a
  // term when one of these lies wholly inside it.
  void FindTermsInDocument(std::string_view document) {
    occurrences_.clear();
    next_ = 0;
    ForEachCandidate(document, [&](size_t p) {
      size_t shortest = kNone;
      for (std::uint32_t t : termsByFirstByte_[static_cast<unsigned char>(document[p])])
        if (TermAt(document, p, terms_[t].text)) shortest = std::min(shortest, terms_[t].text.size());
      if (shortest != kNone) occurrences_.push_back({p, p + shortest});
      return true;
    });
    std::sort(occurrences_.begin(), occurrences_.end());
  }

  bool FoundAny() const { return !occurrences_.empty(); }

  // Whether a term occurs in the document's run [start, end) (a term in a chunk of the run is a
  // term in the run); a run without any goes to the output whole, without being cut at its
  // entities. Runs are asked for in the document's order.
  bool MayHoldTerms(size_t start, size_t end) {
    while (next_ < occurrences_.size() && occurrences_[next_].first < start) ++next_;
    for (size_t i = next_; i < occurrences_.size() && occurrences_[i].first < end; ++i)
      if (occurrences_[i].second <= end) return true;
    return false;
  }

  // Appends `before` (text that stays as it is) and the chunk with its terms wrapped; false,
  // appending nothing, when no term occurs in the chunk.
  bool AppendMarkedChunk(std::string_view before, std::string_view chunk, std::string& out) {
    if (!FindTermsIn(chunk)) return false;
    std::string_view text = chunk;
    for (size_t t = 0; t < terms_.size(); ++t) {
      const Term& term = terms_[t];
      if (!found_[t] && !term.overlapsTags) continue;
      size_t at = text.find(term.text);
      if (at == kNone) continue;
      if (!Afford(text, term.text, at)) continue;
      spare_.clear();
      AppendWrapped(text, term.text, openTag_, at, spare_);
      current_.swap(spare_);
      text = current_;
    }
    if (out.empty()) out.reserve(std::max(reserve_, before.size() + text.size()));
    out.append(before).append(text);
    return true;
  }

 private:
  struct Term {
    std::string_view text;
    bool overlapsTags;  // may be found across an inserted tag
  };

  // A term found inside the tags inserted for earlier terms multiplies the text: ten one-letter
  // terms such as "o", "n" and "t" would grow a page beyond any memory. The wrappings of a call
  // may add at most kGrowthBudget bytes plus 63 times the page's size; a term whose wrapping
  // would pass that is not wrapped in this chunk (pages and terms of any ordinary search stay
  // far below it, and their result is unchanged).
  bool Afford(std::string_view text, std::string_view term, size_t first) {
    size_t count = 0;
    for (size_t at = first; at != kNone; at = text.find(term, at + term.size())) ++count;
    const size_t extra = count * (openTag_.size() + kCloseTag.size());
    if (extra > budget_) return false;
    budget_ -= extra;
    return true;
  }

  void MarkPair(unsigned first, unsigned second) { pairs_[first << 8 | second] = 1; }

  // The bytes at `p` as a little-endian number, whatever the machine's byte order (compilers
  // make one load of it where the order is little-endian).
  static std::uint32_t Load32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  }
  static std::uint64_t Load64(const unsigned char* p) { return Load32(p) | std::uint64_t{Load32(p + 4)} << 32; }
  // A 12-bit hash of four bytes.
  static std::uint32_t QuadHash(std::uint32_t quad) { return (quad * 2654435761u) >> 20; }

  // Calls keepOn(p) for every position p of `text` where a term may begin, until it answers
  // false. Terms of four bytes or more: a position is a candidate only where the hash of its
  // four bytes is one of theirs, which ordinary text seldom hits; four positions are hashed
  // from one load of eight bytes and tested together. Shorter terms: every position but the
  // last through its pair of bytes and, while there is one, its first and third byte together;
  // the last through the single-byte terms. A position may be given twice.
  template <typename KeepOn>
  void ForEachCandidate(std::string_view text, KeepOn keepOn) const {
    const size_t n = text.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (hasLong_) {
      const unsigned char* quads = quads_;
      size_t p = 0;
      for (; p + 8 <= n; p += 4) {
        const std::uint64_t w = Load64(bytes + p);
        if (quads[QuadHash(static_cast<std::uint32_t>(w))] | quads[QuadHash(static_cast<std::uint32_t>(w >> 8))] |
            quads[QuadHash(static_cast<std::uint32_t>(w >> 16))] |
            quads[QuadHash(static_cast<std::uint32_t>(w >> 24))]) {
          for (size_t k = 0; k < 4; ++k)
            if (quads[QuadHash(static_cast<std::uint32_t>(w >> (8 * k)))] && !keepOn(p + k)) return;
        }
      }
      for (; p + 4 <= n; ++p)
        if (quads[QuadHash(Load32(bytes + p))] && !keepOn(p)) return;
    }
    if (hasShort_ && n > 0) {
      const unsigned char* pairs = pairs_;
      const unsigned char* thirds = thirds_;
      size_t p = 0;
      for (; p + 2 < n; ++p) {
        const unsigned first = unsigned{bytes[p]} << 8;
        if (pairs[first | bytes[p + 1]] & thirds[first | bytes[p + 2]] && !keepOn(p)) return;
      }
      if (p + 1 < n && pairs[unsigned{bytes[p]} << 8 | bytes[p + 1]] && !keepOn(p)) return;
      if (singleByte_[bytes[n - 1]]) keepOn(n - 1);
    }
  }

  // Marks in found_ the terms that occur in `text`; false when none does.
  bool FindTermsIn(std::string_view text) {
    std::fill(found_.begin(), found_.end(), 0);
    if (terms_.empty() || text.empty()) return false;
    size_t missing = terms_.size();
    ForEachCandidate(text, [&](size_t p) {
      missing -= MarkTermsAt(text, p);
      return missing > 0;
    });
    return missing < terms_.size();
  }

 private:
  // Whether `term`, whose first byte is the one at `p`, stands at `p`.
  static bool TermAt(std::string_view text, size_t p, std::string_view term) {
    return text.size() - p >= term.size() && std::memcmp(text.data() + p + 1, term.data() + 1, term.size() - 1) == 0;
  }

  // Marks the terms not yet found that start at `p`; answers how many.
  size_t MarkTermsAt(std::string_view text, size_t p) {
    size_t marked = 0;
    for (std::uint32_t t : termsByFirstByte_[static_cast<unsigned char>(text[p])]) {
      if (!found_[t] && TermAt(text, p, terms_[t].text)) {
        found_[t] = 1;
        ++marked;
      }
    }
    return marked;
  }

  std::string_view openTag_;
  size_t budget_ = 0;   // bytes the wrappings may still add
  size_t reserve_ = 0;  // what the output reserves at its first append
  std::vector<Term> terms_;
  std::vector<char> found_;  // per term: occurs in the chunk being scanned
  // Where terms occur in the document ([begin, end) of the shortest term at each place), in
  // order, and the first one that may still lie in a run asked for.
  std::vector<std::pair<size_t, size_t>> occurrences_;
  size_t next_ = 0;
  unsigned char quads_[4096] = {};  // hashes of the first four bytes of the long terms
  bool hasLong_ = false;
  unsigned char pairs_[65536] = {};   // pairs of bytes that begin a short term
  unsigned char thirds_[65536] = {};  // first and third bytes of a short term (any third below three bytes)
  bool singleByte_[256] = {};
  bool hasShort_ = false;
  std::vector<std::uint32_t> termsByFirstByte_[256];  // the terms, by their first byte
  std::string current_;
  std::string spare_;
};

}  // namespace

std::string NextHtmlSegment(const std::string& text, size_t length, size_t& position) {
  length = std::min(length, text.size());
  size_t start = position;
  if (start >= length) return std::string();
  size_t end = length - 1;
  for (size_t i = start + 1; i + 1 < length; ++i) {
    if (text[i] == '<' || text[i] == '>') {
      end = text[start] == '<' ? i : i - 1;
      break;
    }
  }
  position = end + 1;
  return text.substr(start, end - start + 1);
}

bool NextTextChunk(const std::string& text, size_t length, size_t& position, std::string& chunk) {
  length = std::min(length, text.size());
  size_t start = position;
  if (start >= length) {
    chunk.clear();
    return false;
  }
  bool plain = false;
  size_t end = TextChunkEnd(std::string_view(text).substr(0, length), start, plain);
  chunk = text.substr(start, end - start + 1);
  position = end + 1;
  return plain;
}

void HighlightTerms(std::string& html, const std::vector<std::string>& terms, std::string openTag) {
  const std::string_view document(html);
  TermMarker marker(terms, openTag, document.size());
  marker.FindTermsInDocument(document);
  if (!marker.FoundAny()) return;  // no term anywhere: the page stays as it is
  SegmentScanner segments(document);
  // The output is built only from the first chunk that changes; the text between changed
  // chunks goes to it in one piece.
  std::string result;
  size_t copied = 0;  // the document before this position is in `result`

  size_t position = 0;
  while (position < document.size()) {
    size_t segmentEnd = segments.SegmentEnd(position);
    std::string_view segment = document.substr(position, segmentEnd - position + 1);
    if (segment.front() != '<' && marker.MayHoldTerms(position, segmentEnd + 1)) {
      for (size_t chunk = 0; chunk < segment.size();) {
        bool plain = false;
        size_t chunkEnd = TextChunkEnd(segment, chunk, plain);
        const size_t at = position + chunk, length = chunkEnd - chunk + 1;
        if (plain &&
            marker.AppendMarkedChunk(document.substr(copied, at - copied), document.substr(at, length), result))
          copied = at + length;
        chunk = chunkEnd + 1;
      }
    }
    position = segmentEnd + 1;
  }
  if (copied == 0) return;  // no chunk changed: the page stays as it is
  result.append(document.substr(copied));
  html.swap(result);
}

}  // namespace lumo
