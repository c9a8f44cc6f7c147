// Reading initialisation files (start.ini, AddIn.ini) the way the classic profile reader does:
// sections and keys match without regard to ASCII case, blanks around keys and values and one
// pair of enclosing quotes are stripped, the first matching section and key win, lines that
// begin with ";" are comments, and a missing file, section or key gives the default. The file
// may be GBK or UTF-8.
//
// A file is read and parsed once per CProfileFile; the free functions read it anew on every
// call, so a file that changes is always seen as it is now. A file larger than
// kMaxProfileBytes is refused (traced as "profile.refused") and reads as a missing file: a
// configuration file is a few kilobytes, and a huge one would only cost memory and time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumo {

inline constexpr size_t kMaxProfileBytes = size_t{4} << 20;

class CProfileFile {
 public:
  // Reads and parses `fileName` (found as ResolvePath finds it).
  explicit CProfileFile(std::string_view fileName);

  // `maxBytes` is the size of the caller's buffer: at most maxBytes - 1 bytes of the value are
  // returned, cut at a character boundary.
  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                        size_t maxBytes = 256) const;
  // The value read like atoi; the default when the key is missing or its value is empty.
  int GetInt(std::string_view section, std::string_view key, int defaultValue) const;

  // True when the file was there but larger than kMaxProfileBytes.
  bool Refused() const { return refused_; }

  // How many files have been read in this process (for tests and benchmarks).
  static std::uint64_t ReadCount();

 private:
  struct Entry {
    std::uint32_t section;                                 // index of the first section of its name
    std::uint32_t keyAt, keyLength, valueAt, valueLength;  // byte ranges in text_
  };
  const Entry* Find(std::string_view section, std::string_view key) const;

  std::string text_;                                         // the file decoded to UTF-8
  std::unordered_map<std::string, std::uint32_t> sections_;  // lower-cased name -> first section
  std::vector<Entry> entries_;  // sorted by section and case-blind key; first of each in file order
  bool refused_ = false;
};

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    std::string_view fileName, size_t maxBytes = 256);

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue, std::string_view fileName);

}  // namespace lumo
