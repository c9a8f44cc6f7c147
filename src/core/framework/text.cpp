/*
 * Handles text byte by byte: case-blind comparing and searching, quoting for scripts, trimming,
 * number reading, and conversion between UTF-8 and the Chinese code page. The case-blind
 * comparisons rest on LowerAsciiChar, which leaves bytes from 0x80 up alone, so UTF-8 sequences
 * must match exactly. DecodeLegacyText joins several parts: it drops a byte order mark, asks
 * IsValidUtf8, and only then falls back to Convert through GbkToUtf8. Nothing is kept between
 * calls.
 */
#include "framework/text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace lumo {

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

unsigned char LowerAsciiChar(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAsciiChar(static_cast<unsigned char>(a[i])) != LowerAsciiChar(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool ContainsNoCase(std::string_view s, std::string_view part) { return FindNoCase(s, part) != std::string_view::npos; }

// Keeps two cursors, the next lower-case and the next upper-case hit of the first character, and
// tries the nearer one. Searching "xAb" for "ab" puts atLower at npos and atUpper at 1; the rest,
// "b", matches there, so 1 is returned.
size_t FindNoCase(std::string_view s, std::string_view part, size_t from) {
  if (from > s.size()) return std::string_view::npos;
  if (part.empty()) return from;
  if (part.size() > s.size()) return std::string_view::npos;
  // Candidates are where the first character stands in either case; memchr finds each form, and
  // the rest of `part` is compared there. Pages are read so as they are served.
  const unsigned char lower = LowerAsciiChar(static_cast<unsigned char>(part[0]));
  const unsigned char upper = lower >= 'a' && lower <= 'z' ? lower - ('a' - 'A') : lower;
  // Last place where `part` still fits; the size check above keeps this from wrapping. Ten bytes
  // and a part of three give 7, and next() refuses a start beyond it, so memchr gets a length of
  // at least 1.
  const size_t last = s.size() - part.size();
  auto next = [&](unsigned char c, size_t at) -> size_t {
    if (at > last) return std::string_view::npos;
    const void* hit = std::memchr(s.data() + at, c, last - at + 1);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - s.data()) : std::string_view::npos;
  };
  size_t atLower = next(lower, from), atUpper = upper == lower ? std::string_view::npos : next(upper, from);
  while (atLower != std::string_view::npos || atUpper != std::string_view::npos) {
    const size_t at = std::min(atLower, atUpper);
    if (EqualsNoCase(s.substr(at + 1, part.size() - 1), part.substr(1))) return at;
    // Only the cursor that supplied the failed candidate moves on; the other keeps its hit, so
    // neither scans a stretch twice.
    if (at == atLower) atLower = next(lower, at + 1);
    if (at == atUpper) atUpper = next(upper, at + 1);
  }
  return std::string_view::npos;
}

std::string JsStringLiteral(std::string_view s) {
  std::string out = "\"";
  out.reserve(s.size() + 2);
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else if (c == 0xe2 && i + 2 < s.size() && s[i + 1] == '\x80' && (s[i + 2] == '\xa8' || s[i + 2] == '\xa9')) {
      out += s[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string JsStringList(std::span<const std::string_view> items) {
  std::string out = "[";
  for (std::string_view item : items) out += (out.size() > 1 ? "," : "") + JsStringLiteral(item);
  return out + "]";
}

// Inserted text is not searched again: in "aaa", replacing "aa" by "b" gives "ba". An empty `from`
// returns the text as it is, since find would otherwise hit at the same position for ever.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (true) {
    size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::string Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

int Atoi(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10 + (s[i] - '0');
    // Held at INT_MAX + 1 so that "-2147483648" still reaches INT_MIN once the sign is applied; a
    // positive value is cut to INT_MAX below. Clamping at each digit also keeps `value` from
    // overflowing, however long the number is.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<int>(value);
}

namespace {

// Converts the whole input, writing `replacement` for each byte iconv cannot take; it is appended
// unconverted, so the caller gives it in the target encoding. When the conversion cannot be
// opened, the input comes back unchanged.
std::string Convert(std::string_view in, const char* to, const char* from, std::string_view replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  std::vector<char> buf(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  while (left > 0) {
    char* dst = buf.data();
    size_t room = buf.size();
    // iconv moves `src` and `left` past what it converted even when it fails, so the output made
    // so far is kept before the error is looked at.
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf.data(), dst - buf.data());
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // An invalid or incomplete sequence: replace one byte and go on.
      out.append(replacement);
      ++src;
      --left;
    }
  }
  char* dst = buf.data();
  size_t room = buf.size();
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buf.data(), dst - buf.data());
  iconv_close(cd);
  return out;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) { return Convert(gbk, "UTF-8", "GB18030", "\xEF\xBF\xBD"); }

std::string Utf8ToGbk(std::string_view utf8) { return Convert(utf8, "GB18030", "UTF-8", "?"); }

// Decodes each sequence and rejects what the bit patterns alone let through: C0 AF yields 0x2F,
// below the two-byte minimum of 0x80, so it is an overlong form. Surrogates and values above
// 0x10FFFF fail too. Empty text is valid.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    unsigned min;
    if (c < 0x80) {
      ++i;
      // Runs of ASCII, most of a page, eight bytes at a time.
      std::uint64_t word;
      while (i + sizeof word <= s.size()) {
        std::memcpy(&word, s.data() + i, sizeof word);
        if (word & 0x8080808080808080ULL) break;
        i += sizeof word;
      }
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      n = 1, min = 0x80, c &= 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, min = 0x800, c &= 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, min = 0x10000, c &= 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    unsigned cp = c;
    for (size_t k = 1; k <= n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// The UTF-8 test decides before any conversion: the GBK pair D6 D0 fails it, as D0 is not a
// continuation byte, while plain ASCII passes and is kept.
std::string DecodeLegacyText(std::string_view bytes) {
  if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return GbkToUtf8(bytes);
}

// Makes one pass only, so "%2541" gives "%41" and not "A". An escape cut short stays as written:
// "%41%4" gives "A%4".
std::string PercentDecode(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int h = hex(s[i + 1]), l = hex(s[i + 2]);
      if (h >= 0 && l >= 0) {
        out.push_back(static_cast<char>(h * 16 + l));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace lumo
