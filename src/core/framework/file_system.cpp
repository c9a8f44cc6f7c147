#include "framework/file_system.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include "framework/text.h"

namespace fs = std::filesystem;

namespace lumo {

namespace {

std::vector<std::string> SplitSegments(std::string_view path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// The system cuts a name at a NUL byte, so "start.htm\0.jpg" would open start.htm: a path
// holding one (an address with "%00") names no file.
bool HoldsNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

bool IsAbsolute(std::string_view path) { return !path.empty() && (path[0] == '/' || path[0] == '\\'); }

// Finds `name` inside `dir`: the exact name first, else the first entry equal without case.
std::optional<fs::path> MatchSegment(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (name == "." || name == "..") {
    fs::path p = dir / name;
    if (fs::exists(p, ec)) return p;
    return std::nullopt;
  }
  fs::path exact = dir / name;
  if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
  std::string lowered = LowerAscii(name);
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (LowerAscii(entry) == lowered) return it->path();
  }
  return std::nullopt;
}

// Resolves the leading segments that exist; `firstMissing` receives the index of the first that does not.
fs::path ResolvePrefix(std::string_view path, size_t& firstMissing, std::vector<std::string>& parts) {
  parts = SplitSegments(path);
  fs::path cur = IsAbsolute(path) ? fs::path("/") : fs::current_path();
  firstMissing = parts.size();
  for (size_t i = 0; i < parts.size(); ++i) {
    auto next = MatchSegment(cur, parts[i]);
    if (!next) {
      firstMissing = i;
      return cur;
    }
    cur = *next;
  }
  return cur;
}

}  // namespace

std::optional<fs::path> ResolvePath(std::string_view path) {
  if (path.empty() || HoldsNul(path)) return std::nullopt;
  size_t missing;
  std::vector<std::string> parts;
  fs::path p = ResolvePrefix(path, missing, parts);
  if (missing != parts.size()) return std::nullopt;
  return p;
}

fs::path ResolvePathForWriting(std::string_view path) {
  if (HoldsNul(path)) return fs::path();
  size_t missing;
  std::vector<std::string> parts;
  fs::path p = ResolvePrefix(path, missing, parts);
  for (size_t i = missing; i < parts.size(); ++i) p /= parts[i];
  return p;
}

std::optional<std::string> ReadFileBytes(std::string_view path, size_t limit) {
  auto resolved = ResolvePath(path);
  if (!resolved) return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(*resolved, ec)) return std::nullopt;
  std::ifstream in(*resolved, std::ios::binary);
  if (!in) return std::nullopt;
  // Read in pieces as large as the file says it is, so a small file costs no large buffer and
  // a file that grows or lies about its size is still read to its end (or to the limit).
  const auto size = fs::file_size(*resolved, ec);
  size_t piece = ec ? size_t{1} << 16 : static_cast<size_t>(std::min<std::uintmax_t>(size, limit));
  std::string bytes;
  while (bytes.size() < limit) {
    piece = std::max<size_t>(1, std::min(piece, limit - bytes.size()));
    const size_t at = bytes.size();
    bytes.resize(at + piece);
    in.read(bytes.data() + at, static_cast<std::streamsize>(piece));
    bytes.resize(at + static_cast<size_t>(in.gcount()));
    if (!in || in.peek() == std::char_traits<char>::eof()) break;
    piece = size_t{1} << 16;
  }
  return bytes;
}

std::optional<std::string> ReadTitleTextFile(std::string_view path, size_t limit) {
  auto bytes = ReadFileBytes(path, limit);
  if (!bytes) return std::nullopt;
  return DecodeLegacyText(*bytes);
}

std::optional<std::vector<TitleFolderEntry>> ListTitleFolder(std::string_view path) {
  auto resolved = ResolvePath(path);
  std::error_code ec;
  if (!resolved || !fs::is_directory(*resolved, ec)) return std::nullopt;
  std::vector<TitleFolderEntry> entries;
  for (fs::directory_iterator it(*resolved, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back({it->path().filename().string(), it->is_directory(ec)});
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return entries;
}

}  // namespace lumo
