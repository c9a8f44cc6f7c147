#include "content/title_address.h"

#include <algorithm>
#include <filesystem>

#include "framework/file_system.h"
#include "framework/text.h"

namespace lumo {

namespace {

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Index of the first "?" or "#" (the end of the path), or npos.
size_t PathEnd(std::string_view uri) { return uri.find_first_of("?#"); }

// What follows the path of `uri` ("?query#fragment"), or "".
std::string TailOf(std::string_view uri) {
  size_t end = PathEnd(uri);
  return end == std::string_view::npos ? std::string() : std::string(uri.substr(end));
}

// Percent-encodes every byte but the unreserved characters and "/".
std::string EscapePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    // The cast keeps the table index below in range: where char is signed, a byte such as 0xC3
    // would be negative and so would its shifted value.
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// The real absolute path of `path` when it names something, else the path as written with "/"
// separators (a NUL byte kept out of the shell's text as "%00").
std::string RealOrWritten(const std::string& path) {
  if (auto resolved = ResolvePath(path)) return resolved->lexically_normal().string();
  std::string real = ReplaceAll(path, std::string_view("\0", 1), "%00");
  std::replace(real.begin(), real.end(), '\\', '/');
  return real;
}

}  // namespace

std::string AddressScheme(std::string_view url) {
  size_t start = 0;
  while (start < url.size() && IsAsciiSpace(url[start])) ++start;
  url.remove_prefix(start);
  size_t colon = url.find(':');
  // A colon at index 0 leaves no name and one at index 1 follows a drive letter, so "C:/a.htm" has
  // no scheme.
  if (colon == std::string_view::npos || colon < 2) return "";
  if (!((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z'))) return "";
  // A colon further on in a path or query is ruled out here: "page.htm?t=1:2" stops at the "?",
  // which no scheme may hold.
  for (size_t i = 1; i < colon; ++i)
    if (!IsSchemeChar(url[i])) return "";
  return LowerAscii(url.substr(0, colon));
}

bool IsLoadableScheme(std::string_view scheme) {
  static constexpr std::string_view kLoadable[] = {"http", "https", "file", "about", "data", "blob", kTitleScheme};
  // The comparison is exact, so the scheme must already be lower-case, as AddressScheme returns
  // it.
  return std::find(std::begin(kLoadable), std::end(kLoadable), scheme) != std::end(kLoadable);
}

bool IsCommandAddress(std::string_view url) {
  std::string scheme = AddressScheme(url);
  return !scheme.empty() && !IsLoadableScheme(scheme);
}

bool IsTitlePageAddress(std::string_view engineUri) { return AddressScheme(engineUri) == kTitleScheme; }

std::string TitleUriForPath(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.empty() || p[0] != '/') p.insert(p.begin(), '/');
  return std::string(kTitleScheme) + "://" + EscapePath(p);
}

std::optional<std::string> LocalPathFromUri(std::string_view uri) {
  std::string scheme = AddressScheme(uri);
  if (scheme != kTitleScheme && scheme != "file") return std::nullopt;
  while (!uri.empty() && IsAsciiSpace(uri.front())) uri.remove_prefix(1);
  // AddressScheme skipped leading blanks without counting them, so they had to be removed first
  // for this offset to land just past the colon.
  std::string_view rest = uri.substr(scheme.size() + 1);
  // The cut comes before decoding, so an escaped "%3F" or "%23" stays part of the file name while
  // a bare "?" or "#" ends it.
  size_t end = PathEnd(rest);
  if (end != std::string_view::npos) rest = rest.substr(0, end);
  // "//host/path": the host (empty or localhost) is not part of the path.
  if (rest.size() >= 2 && (rest[0] == '/' || rest[0] == '\\') && (rest[1] == '/' || rest[1] == '\\')) {
    rest.remove_prefix(2);
    size_t slash = rest.find_first_of("/\\");
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  std::string path = PercentDecode(rest);
  if (path.empty()) return std::string("/");
  return path;
}

std::string FileUrlToLocalPath(std::string_view url) {
  if (!StartsWithNoCase(url, "file://")) return std::string(url);
  return LocalPathFromUri(url).value_or(std::string(url));
}

std::string ShellUrlFromEngineUri(std::string_view uri) {
  if (!IsTitlePageAddress(uri)) return std::string(uri);
  std::optional<std::string> path = LocalPathFromUri(uri);
  if (!path) return std::string(uri);
  return "file://" + RealOrWritten(*path) + TailOf(uri);
}

std::string ShellUrlOfNavigation(std::string_view engineUri, const std::optional<std::string>& writtenHref) {
  if (writtenHref) {
    std::string raw = Trim(*writtenHref);
    return IsCommandAddress(raw) ? raw : ShellUrlFromEngineUri(engineUri);
  }
  // Without a written link, the engine's escaped form is all there is, so a command is decoded
  // whole.
  if (IsCommandAddress(engineUri)) return PercentDecode(engineUri);
  return ShellUrlFromEngineUri(engineUri);
}

std::string EngineUriForFileUrl(std::string_view fileUrl) {
  // Decoding before encoding keeps escapes single: "a%20b" passes through "a b" and comes out as
  // "a%20b", not "a%2520b".
  return TitleUriForPath(LocalPathFromUri(fileUrl).value_or("/")) + TailOf(fileUrl);
}

NavigateTarget ClassifyNavigate(const std::string& url) {
  NavigateTarget t;
  t.shellUrl = url;
  std::string scheme = AddressScheme(url);
  if (scheme == "javascript") {
    t.kind = NavigateTarget::kScript;
    return t;
  }
  if (scheme == "file" || scheme == kTitleScheme || scheme.empty()) {
    std::string path;
    std::string tail;
    if (scheme.empty()) {
      path = Trim(url);
      // "page.htm#part": the fragment is not part of the file name.
      if (!ResolvePath(path)) {
        size_t cut = path.find_first_of("?#");
        if (cut != std::string::npos && ResolvePath(path.substr(0, cut))) {
          tail = path.substr(cut);
          path = path.substr(0, cut);
        }
      }
    } else {
      path = LocalPathFromUri(url).value_or("/");
      tail = TailOf(url);
    }
    std::string real;
    if (auto resolved = ResolvePath(path)) {
      real = resolved->lexically_normal().string();
    } else {
      real = path;
      std::replace(real.begin(), real.end(), '\\', '/');
      if (real.empty() || real[0] != '/') {
        std::error_code ec;
        real = (std::filesystem::current_path(ec) / real).lexically_normal().string();
      }
    }
    t.kind = NavigateTarget::kLoad;
    t.shellUrl = "file://" + real + tail;
    t.engineUri = TitleUriForPath(real) + tail;
    return t;
  }
  if (IsLoadableScheme(scheme)) {
    t.kind = NavigateTarget::kLoad;
    t.engineUri = url;
    return t;
  }
  return t;  // a command link: reported, never loaded
}

std::optional<std::string> MediaAddressForTitleUri(std::string_view uri) {
  if (!IsTitlePageAddress(uri)) return std::nullopt;
  std::optional<std::string> path = LocalPathFromUri(uri);
  // A decoded "%00" puts a NUL in the path, where system calls taking C strings would stop reading
  // the name.
  if (!path || path->find('\0') != std::string::npos) return std::nullopt;
  std::optional<TitlePathInfo> info = StatTitlePath(*path);
  if (!info || !info->file) return std::nullopt;
  std::filesystem::path real = info->path;
  if (info->inImage) {
    // The engine's player reads files of the disk only.
    std::optional<std::filesystem::path> taken = MaterializeTitleFile(*path);
    if (!taken) return std::nullopt;
    real = *taken;
  }
  // Unlike the shell's form, this path is escaped, so a "#" in a file name is not read as the
  // start of the fragment.
  return "file://" + EscapePath(real.lexically_normal().string()) + TailOf(uri);
}

}  // namespace lumo
