/*
 * Parses an INI-style file once into a sorted table and answers string and integer lookups from
 * it. The constructor decodes the whole file into text_, gives each section name a number, and
 * records keys and values as byte ranges of text_. It then sorts the entries by section number and
 * key, the order on which Find's binary search depends. GetString and GetInt fall back to the
 * caller's default when Find gives null, which is also what happens for an unreadable or refused
 * file.
 */
#include "framework/profile.h"

#include <algorithm>
#include <atomic>

#include "framework/file_system.h"
#include "framework/text.h"
#include "framework/trace.h"

namespace lumo {

namespace {

// Atomic because profiles may be read on several threads at once.
std::atomic<std::uint64_t> readCount{0};

// Marks lines that belong to no section: those before the first header and those under a repeated
// one.
constexpr std::uint32_t kNoSection = UINT32_MAX;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A byte range of the text, trimmed of blanks at both ends.
struct Range {
  size_t at = 0;
  size_t length = 0;
};

Range TrimRange(std::string_view text, size_t at, size_t length) {
  while (length > 0 && IsBlank(text[at])) ++at, --length;
  while (length > 0 && IsBlank(text[at + length - 1])) --length;
  return {at, length};
}

// Only ASCII letters change, so the bytes of multibyte UTF-8 characters are left intact.
char LowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte order of the lower-cased texts.
int CompareNoCase(std::string_view a, std::string_view b) {
  // When one text is the beginning of the other, the shorter sorts first: "Size" comes before
  // "SizeX".
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(LowerByte(a[i]));
    auto y = static_cast<unsigned char>(LowerByte(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Mimics a caller's buffer of `maxBytes` that includes the ending NUL, so at most maxBytes - 1
// bytes come back. The cut moves back over UTF-8 continuation bytes to keep characters whole:
// "ab中" is 5 bytes, and with maxBytes 5 the cut goes from 4 to 2 and gives "ab".
std::string CutToBuffer(std::string_view value, size_t maxBytes) {
  if (maxBytes == 0) return std::string();
  if (value.size() <= maxBytes - 1) return std::string(value);
  size_t cut = maxBytes - 1;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return std::string(value.substr(0, cut));
}

}  // namespace

CProfileFile::CProfileFile(std::string_view fileName) {
  // One byte more than the limit tells a file that is too large without reading all of it.
  std::optional<std::string> bytes = ReadFileBytes(fileName, kMaxProfileBytes + 1);
  if (!bytes) return;
  // Counted before the size check, so a refused file counts as read, but one that could not be
  // read does not.
  ++readCount;
  if (bytes->size() > kMaxProfileBytes) {
    refused_ = true;
    Trace::Emit("profile.refused", {{"path", fileName}, {"limit", static_cast<unsigned long long>(kMaxProfileBytes)}});
    return;
  }
  text_ = DecodeLegacyText(*bytes);
  bytes.reset();

  const std::string_view text(text_);
  std::uint32_t current = kNoSection;
  size_t pos = 0;
  // Reaching pos == size is harmless: it gives one empty line, and pos then moves past the end and
  // stops the loop.
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    const Range line = TrimRange(text, pos, eol - pos);
    pos = eol + 1;
    if (line.length == 0 || text[line.at] == ';') continue;
    const std::string_view lineText = text.substr(line.at, line.length);
    if (lineText[0] == '[') {
      // Only the first section of a name counts; a later one of the same name is skipped whole.
      size_t close = lineText.find(']');
      // `close` counts from the "[", so "[Main]" has close 5 and a name of 4 bytes. Without a "]"
      // the rest of the line is the name.
      const Range name = TrimRange(text, line.at + 1, (close == std::string_view::npos ? line.length : close) - 1);
      // The size before insertion becomes the number, so sections are numbered 0, 1, 2 in order of
      // first appearance. Names are stored in lower case, so "[MAIN]" repeats "[Main]".
      auto [it, added] = sections_.emplace(LowerAscii(text.substr(name.at, name.length)),
                                           static_cast<std::uint32_t>(sections_.size()));
      current = added ? it->second : kNoSection;
      continue;
    }
    if (current == kNoSection) continue;
    size_t eq = lineText.find('=');
    const Range key = TrimRange(text, line.at, eq == std::string_view::npos ? line.length : eq);
    Range value;  // a line without "=" is a key with an empty value
    if (eq != std::string_view::npos) {
      value = TrimRange(text, line.at + eq + 1, line.length - eq - 1);
      // At least two bytes are needed, so a lone quote stays as it is. One matching pair is
      // removed after trimming, so blanks inside the quotes survive.
      char first = value.length >= 2 ? text[value.at] : '\0';
      if ((first == '"' || first == '\'') && text[value.at + value.length - 1] == first) {
        value.at += 1;
        value.length -= 2;
      }
    }
    // Positions rather than string views are stored, as they stay valid when the object and its
    // text_ are copied or moved.
    entries_.push_back({current, static_cast<std::uint32_t>(key.at), static_cast<std::uint32_t>(key.length),
                        static_cast<std::uint32_t>(value.at), static_cast<std::uint32_t>(value.length)});
  }

  // Sorted for lookup; the stable sort keeps file order among equal keys, so the first one stays.
  auto keyOf = [text](const Entry& e) { return text.substr(e.keyAt, e.keyLength); };
  // Find's search must compare in this same order; change both together.
  auto less = [&](const Entry& a, const Entry& b) {
    return a.section != b.section ? a.section < b.section : CompareNoCase(keyOf(a), keyOf(b)) < 0;
  };
  std::stable_sort(entries_.begin(), entries_.end(), less);
  // Equal keys are neighbours after the sort, which std::unique needs: "A=1" followed by "a=2" in
  // one section leaves only 1.
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [&](const Entry& a, const Entry& b) { return !less(a, b) && !less(b, a); }),
                 entries_.end());
  entries_.shrink_to_fit();
}

const CProfileFile::Entry* CProfileFile::Find(std::string_view section, std::string_view key) const {
  if (entries_.empty()) return nullptr;
  auto found = sections_.find(LowerAscii(Trim(section)));
  if (found == sections_.end()) return nullptr;
  const std::uint32_t id = found->second;
  const std::string wantKey = Trim(key);
  const std::string_view text(text_);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), wantKey, [&](const Entry& e, const std::string& k) {
    return e.section != id ? e.section < id : CompareNoCase(text.substr(e.keyAt, e.keyLength), k) < 0;
  });
  // lower_bound gives the first entry not below the wanted one, which may be another key, a later
  // section or the end.
  if (it == entries_.end() || it->section != id || CompareNoCase(text.substr(it->keyAt, it->keyLength), wantKey) != 0)
    return nullptr;
  return &*it;
}

std::string CProfileFile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    size_t maxBytes) const {
  const Entry* e = Find(section, key);
  // The default is cut to the buffer size as well.
  return CutToBuffer(e ? std::string_view(text_).substr(e->valueAt, e->valueLength) : defaultValue, maxBytes);
}

int CProfileFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
  const Entry* e = Find(section, key);
  // An empty value gives the default too, as with the classic reader ("SizeX=" is no 0).
  if (!e || e->valueLength == 0) return defaultValue;
  return Atoi(std::string_view(text_).substr(e->valueAt, e->valueLength));
}

std::uint64_t CProfileFile::ReadCount() { return readCount.load(); }

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    std::string_view fileName, size_t maxBytes) {
  // Each call reads and parses the whole file again; to fetch several keys, keep one CProfileFile.
  return CProfileFile(fileName).GetString(section, key, defaultValue, maxBytes);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue, std::string_view fileName) {
  return CProfileFile(fileName).GetInt(section, key, defaultValue);
}

}  // namespace lumo
