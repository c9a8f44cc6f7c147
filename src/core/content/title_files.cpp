#include "content/title_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "content/page_markup.h"
#include "content/title_address.h"
#include "framework/file_system.h"
#include "framework/text.h"
#include "framework/trace.h"

namespace lumo {

namespace fs = std::filesystem;

namespace {

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string ExtensionOf(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : LowerAscii(name.substr(dot + 1));
}

struct MimeEntry {
  const char* ext;
  const char* type;
};
// Types that win over the desktop's: text the charset rules read (shared-mime-info calls
// scripts application/javascript), and the formats of titles of the time under the names the
// engine's player and the Flash emulator's loader take.
constexpr MimeEntry kMimeTypes[] = {
    {"htm", "text/html"},
    {"html", "text/html"},
    {"shtml", "text/html"},
    {"xhtml", "application/xhtml+xml"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"txt", "text/plain"},
    {"xml", "text/xml"},
    {"json", "application/json"},
    {"gif", "image/gif"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"svg", "image/svg+xml"},
    {"webp", "image/webp"},
    {"swf", "application/x-shockwave-flash"},
    {"wasm", "application/wasm"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"mid", "audio/midi"},
    {"midi", "audio/midi"},
    {"rmi", "audio/midi"},
    {"wma", "audio/x-ms-wma"},
    {"ra", "audio/vnd.rn-realaudio"},
    {"ram", "audio/x-pn-realaudio"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"mpg", "video/mpeg"},
    {"mpeg", "video/mpeg"},
    {"avi", "video/x-msvideo"},
    {"asf", "video/x-ms-asf"},
    {"wmv", "video/x-ms-wmv"},
    {"rm", "application/vnd.rn-realmedia"},
    {"rmvb", "application/vnd.rn-realmedia-vbr"},
    {"mov", "video/quicktime"},
};

size_t AfterOpeningTag(const std::string& lowered, std::string_view name) {
  for (size_t pos = lowered.find(name); pos != std::string::npos; pos = lowered.find(name, pos + 1)) {
    size_t next = pos + name.size();
    if (next >= lowered.size()) return std::string::npos;
    char c = lowered[next];
    if (c == '>' || IsAsciiSpace(c) || c == '/') {
      size_t close = lowered.find('>', next);
      return close == std::string::npos ? std::string::npos : close + 1;
    }
  }
  return std::string::npos;
}

TitleFileAnswer Fail(TitleFileAnswer::Status status, std::string message) {
  TitleFileAnswer answer;
  answer.status = status;
  answer.message = std::move(message);
  return answer;
}

bool IsText(const std::string& type) { return StartsWith(type, "text/") || type == "application/json"; }

}  // namespace

std::string ContentTypeForPath(const std::string& path, const ContentTypeGuess& guess) {
  std::string ext = ExtensionOf(path);
  for (const auto& m : kMimeTypes)
    if (ext == m.ext) return m.type;
  std::string type = guess ? guess(fs::path(path).filename().string()) : std::string();
  return type.empty() ? "application/octet-stream" : type;
}

bool IsFromAnotherOrigin(const TitleFileRequest& request) {
  for (const auto* value : {&request.origin, &request.referer})
    if (*value && AddressScheme(**value) != kTitleScheme) return true;
  return false;
}

TitleFileAnswer AnswerTitleRequest(const TitleFileRequest& request, const ContentTypeGuess& guess) {
  if (IsFromAnotherOrigin(request)) {
    Trace::Emit("browser.refused", {{"url", request.uri}, {"reason", "title file asked for by another origin"}});
    return Fail(TitleFileAnswer::Status::kRefused, "Not a page of the title");
  }
  std::optional<std::string> path = LocalPathFromUri(request.uri);
  // "%00" would cut the name where the system reads it ("start.htm%00.jpg" is start.htm).
  if (!path || path->empty() || path->find('\0') != std::string::npos)
    return Fail(TitleFileAnswer::Status::kNotFound, "File not found: " + request.uri);
  std::optional<TitlePathInfo> info = StatTitlePath(*path);
  if (!info || !info->file) return Fail(TitleFileAnswer::Status::kNotFound, "File not found: " + *path);
  std::string real = info->path.lexically_normal().string();
  std::unique_ptr<TitleFileStream> stream = OpenTitleFileStream(real);
  if (!stream) return Fail(TitleFileAnswer::Status::kNotFound, "File not found: " + real);

  TitleFileAnswer answer;
  answer.status = TitleFileAnswer::Status::kServe;
  answer.requestPath = *path;
  answer.realPath = real;
  answer.contentType = ContentTypeForPath(real, guess);
  answer.size = static_cast<int64_t>(info->size);
  answer.stream = std::move(stream);
  // One byte more than a file that fits shows that the prefix is the whole file.
  if (IsText(answer.contentType))
    answer.prefixBytes = std::min<size_t>(static_cast<size_t>(info->size) + 1, kTitlePrefixBytes);
  return answer;
}

ServedPrefix ServeTitlePrefix(const TitleFileAnswer& answer, std::string prefix) {
  // Fewer bytes than asked for: the prefix is the whole file.
  const bool wholeFile = prefix.size() < answer.prefixBytes;
  const int64_t got = static_cast<int64_t>(prefix.size());
  ServedPrefix out;
  if (answer.contentType == "text/html") {
    ServedFile html = PrepareHtml(std::move(prefix), answer.requestPath, answer.realPath, wholeFile);
    out.bytes = std::move(html.bytes);
    out.contentType = std::move(html.contentType);
    out.legacyMarkup = LegacyMarkupIn(out.bytes, wholeFile);
  } else {
    // Scripts and style sheets of GBK titles carry no charset either.
    out.contentType = TextContentType(answer.contentType, prefix, wholeFile);
    out.bytes = answer.contentType == "text/javascript" ? WithScriptPrologue(std::move(prefix)) : std::move(prefix);
  }
  const int64_t served = static_cast<int64_t>(out.bytes.size());
  out.length = wholeFile ? served : answer.size < 0 ? -1 : answer.size + served - got;
  return out;
}

bool DeclaresCharset(std::string_view html) {
  std::string head = LowerAscii(html.substr(0, std::min<size_t>(html.size(), 4096)));
  for (size_t pos = head.find("<meta"); pos != std::string::npos; pos = head.find("<meta", pos + 5)) {
    size_t close = head.find('>', pos);
    std::string_view tag =
        std::string_view(head).substr(pos, close == std::string::npos ? std::string::npos : close - pos);
    if (tag.find("charset") != std::string_view::npos) return true;
  }
  return false;
}

std::optional<bool> LooksUtf8(std::string_view bytes, bool wholeFile) {
  if (!wholeFile) {
    // A character cut at the end of the prefix is left out, so that a valid UTF-8 file is
    // not taken for GBK because of where the prefix happens to end.
    for (size_t back = 1; back <= std::min<size_t>(3, bytes.size()); ++back) {
      auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
      if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (length > back) bytes.remove_suffix(back);
      break;
    }
  }
  if (IsAscii(bytes)) return std::nullopt;
  return IsValidUtf8(bytes);
}

std::string TextContentType(const std::string& type, std::string_view bytes, bool wholeFile) {
  std::optional<bool> utf8 = LooksUtf8(bytes, wholeFile);
  if (!utf8) return type;
  return type + (*utf8 ? "; charset=UTF-8" : "; charset=GBK");
}

ServedFile PrepareHtml(std::string bytes, const std::string& requestPath, const std::string& realPath, bool wholeFile) {
  ServedFile out;
  out.contentType = "text/html";
  if (!DeclaresCharset(bytes)) {
    std::optional<bool> utf8 = LooksUtf8(bytes, wholeFile);
    // An ASCII beginning of a longer page says nothing: the page's own declaration further on,
    // or else the view's default (the titles' legacy code page), decides.
    if (utf8 || wholeFile) out.contentType += utf8.value_or(true) ? "; charset=UTF-8" : "; charset=GBK";
  }
  if (requestPath.find('\\') != std::string::npos) {
    std::string base = "<base href=\"" + TitleUriForPath(realPath) + "\">";
    std::string lowered = LowerAscii(bytes.substr(0, std::min<size_t>(bytes.size(), 65536)));
    size_t at = AfterOpeningTag(lowered, "<head");
    if (at == std::string::npos) at = AfterOpeningTag(lowered, "<html");
    if (at == std::string::npos) {
      // Keep a leading doctype first, or the page would fall into quirks mode.
      size_t start = lowered.find_first_not_of(" \t\r\n\xef\xbb\xbf");
      at = 0;
      if (start != std::string::npos && lowered.compare(start, 9, "<!doctype") == 0) {
        size_t close = lowered.find('>', start);
        if (close != std::string::npos) at = close + 1;
      }
    }
    bytes.insert(at, base);
  }
  out.bytes = std::move(bytes);
  return out;
}

}  // namespace lumo
