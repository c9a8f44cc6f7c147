// Text helpers. Text inside the shell is UTF-8; casing changes single-byte (ASCII) letters
// only, so multi-byte characters are never altered and a continuation byte is never taken
// for "\", "/" or part of a search term. Legacy (GBK) text is converted where it is read.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace lumo {

std::string UpperAscii(std::string_view s);
std::string LowerAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWith(std::string_view s, std::string_view prefix);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool Contains(std::string_view s, std::string_view part);
bool ContainsNoCase(std::string_view s, std::string_view part);
// Where `part` first appears in `s` at or after `from`, ASCII letters without regard to case;
// npos when it does not.
size_t FindNoCase(std::string_view s, std::string_view part, size_t from = 0);
// Space, tab, CR, LF or form feed: the blanks of HTML and of addresses.
inline bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Replaces every non-overlapping occurrence of `from` (left to right); `from` must not be empty.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// `s` (UTF-8) as a double-quoted JavaScript string literal that is also a JSON string: the quote
// and the backslash escaped, and every control character and line terminator (U+2028, U+2029)
// written as \uXXXX; other text stays as it is.
std::string JsStringLiteral(std::string_view s);
// The items as a JavaScript (and JSON) array of such literals: ["a","b"].
std::string JsStringList(std::span<const std::string_view> items);

// Leading and trailing blanks (space, tab, CR, LF) removed.
std::string Trim(std::string_view s);

// The C library's atoi: leading white space, optional sign, digits up to the first non-digit;
// 0 when there are none. Saturates instead of overflowing.
int Atoi(std::string_view s);

// Conversions between UTF-8 and the legacy Chinese code page (GBK/GB18030).
// Invalid input bytes become U+FFFD / '?' instead of failing.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
bool IsValidUtf8(std::string_view s);

// Bytes read from a title file: kept when they are valid UTF-8 (a UTF-8 byte order mark is
// dropped), otherwise decoded as GBK.
std::string DecodeLegacyText(std::string_view bytes);

// Percent-decoding of %XX escapes (invalid escapes are kept as written). "%00" gives a NUL
// byte; the path functions of file_system.h refuse a path that holds one.
std::string PercentDecode(std::string_view s);

}  // namespace lumo
