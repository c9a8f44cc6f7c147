#include "content/highlight_terms.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace lumo {

namespace {

constexpr std::string_view kCloseTag = "</font>";
constexpr size_t kNone = std::string_view::npos;

// The first position >= `from` where `needle` (not empty) occurs in `hay`, or kNone.
size_t Find(std::string_view hay, std::string_view needle, size_t from) {
  if (from > hay.size() || hay.size() - from < needle.size()) return kNone;
  const void* hit = ::memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - hay.data()) : kNone;
}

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
  for (size_t at = first; at != kNone; at = Find(text, term, at + term.size())) {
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

// Applies the terms to plain text chunks. While a chunk is still the document's own text, a
// term is looked for through the next occurrence of the term in the whole document (found once
// and remembered), so chunks without any term cost nothing per term. Once a term has been
// wrapped in a chunk, the following terms are searched in the rebuilt chunk, which may hold
// them inside the inserted tags.
class TermMarker {
 public:
  TermMarker(std::string_view document, const std::vector<std::string>& terms, std::string_view openTag)
      : document_(document), openTag_(openTag) {
    for (const std::string& term : terms) {
      if (!term.empty()) terms_.push_back({term, kUnscanned});
    }
  }

  // Appends the chunk document[begin, end) to `out`, transformed.
  void AppendChunk(size_t begin, size_t end, std::string& out) {
    std::string_view chunk = document_.substr(begin, end - begin);
    bool rebuilt = false;
    for (Term& term : terms_) {
      if (!rebuilt) {
        size_t at = NextInDocument(term, begin);
        if (at == kNone || at + term.text.size() > end) continue;
        current_.clear();
        AppendWrapped(chunk, term.text, openTag_, at - begin, current_);
        rebuilt = true;
      } else {
        size_t at = Find(current_, term.text, 0);
        if (at == kNone) continue;
        spare_.clear();
        AppendWrapped(current_, term.text, openTag_, at, spare_);
        current_.swap(spare_);
      }
    }
    out.append(rebuilt ? std::string_view(current_) : chunk);
  }

 private:
  struct Term {
    std::string_view text;
    size_t next;  // first occurrence in the document at or after the last position asked for
  };
  static constexpr size_t kUnscanned = kNone - 1;

  size_t NextInDocument(Term& term, size_t from) {
    if (term.next == kNone) return kNone;
    if (term.next == kUnscanned || term.next < from) term.next = Find(document_, term.text, from);
    return term.next;
  }

  std::string_view document_;
  std::string_view openTag_;
  std::vector<Term> terms_;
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

bool HighlightTerms(std::string& html, const std::vector<std::string>& terms, std::string openTag) {
  const std::string_view document(html);
  TermMarker marker(document, terms, openTag);
  SegmentScanner segments(document);
  std::string result;
  result.reserve(document.size() + document.size() / 16 + 64);

  size_t position = 0;
  while (position < document.size()) {
    size_t segmentEnd = segments.SegmentEnd(position);
    std::string_view segment = document.substr(position, segmentEnd - position + 1);
    if (segment.front() == '<') {
      result.append(segment);
    } else {
      for (size_t chunk = 0; chunk < segment.size();) {
        bool plain = false;
        size_t chunkEnd = TextChunkEnd(segment, chunk, plain);
        if (plain) {
          marker.AppendChunk(position + chunk, position + chunkEnd + 1, result);
        } else {
          result.append(segment.substr(chunk, chunkEnd - chunk + 1));
        }
        chunk = chunkEnd + 1;
      }
    }
    position = segmentEnd + 1;
  }
  html.swap(result);
  return true;
}

}  // namespace lumo
