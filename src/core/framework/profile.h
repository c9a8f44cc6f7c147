// Reading initialisation files (start.ini, AddIn.ini) the way the classic profile reader does:
// sections and keys match without regard to ASCII case, blanks around keys and values and one
// pair of enclosing quotes are stripped, the first matching section and key win, lines that
// begin with ";" are comments, and a missing file, section or key gives the default. The file
// is read anew on every call (nothing is cached) and may be GBK or UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace lumo {

// `maxBytes` is the size of the caller's buffer: at most maxBytes - 1 bytes of the value are
// returned, cut at a character boundary.
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    std::string_view fileName, size_t maxBytes = 256);

// The value read like atoi; the default when the key is missing or its value is empty.
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         std::string_view fileName);

}  // namespace lumo
