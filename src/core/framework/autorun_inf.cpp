/*
 * Scans the text line by line for the first "open" key and breaks its value into path segments.
 * Only the text is examined, so a result doesn't mean the program exists.
 */
#include "framework/autorun_inf.h"

#include "framework/text.h"

namespace lumo {

std::optional<std::vector<std::string>> AutorunOpenSegments(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    // For a last line without a newline this steps past the end of the text, which ends the loop.
    start = end + 1;
    const size_t equals = line.find('=');
    if (equals == std::string::npos || LowerAscii(Trim(line.substr(0, equals))) != "open") continue;
    std::string value = Trim(line.substr(equals + 1));
    if (!value.empty() && value[0] == '"') {
      const size_t close = value.find('"', 1);
      // A quoted value may hold spaces; with no closing quote, the rest of the line is taken.
      value = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
      value = value.substr(0, value.find_first_of(" \t"));
    }
    // "D:\setup.exe" and "\setup.exe" name the disc's own root on Windows; a drive letter
    // is dropped, a leading separator is the root anyway.
    if (value.size() >= 2 && value[1] == ':') value.erase(0, 2);
    std::vector<std::string> segments;
    size_t at = 0;
    // Leading and doubled separators give empty segments, which are skipped: "\bin\setup.exe"
    // yields "bin" and "setup.exe".
    while (at <= value.size()) {
      size_t next = value.find_first_of("\\/", at);
      if (next == std::string::npos) next = value.size();
      std::string segment = value.substr(at, next - at);
      at = next + 1;
      if (segment.empty() || segment == ".") continue;
      if (segment == ".." || segment.find('\0') != std::string::npos) return std::nullopt;
      segments.push_back(segment);
    }
    // The first "open" line decides: when it names nothing, later ones are not tried.
    if (segments.empty()) return std::nullopt;
    return segments;
  }
  return std::nullopt;
}

}  // namespace lumo
