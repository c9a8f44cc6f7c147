#include "title_scheme.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "framework/file_system.h"
#include "framework/text.h"

namespace lumo {

namespace fs = std::filesystem;

namespace {

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Index of the first "?" or "#" (the end of the path), or npos.
size_t PathEnd(std::string_view uri) { return uri.find_first_of("?#"); }

std::string ExtensionOf(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : LowerAscii(name.substr(dot + 1));
}

struct MimeEntry {
  const char* ext;
  const char* type;
};
constexpr MimeEntry kMimeTypes[] = {
    {"htm", "text/html"},        {"html", "text/html"},      {"shtml", "text/html"},
    {"xhtml", "application/xhtml+xml"},
    {"css", "text/css"},         {"js", "text/javascript"},  {"txt", "text/plain"},
    {"xml", "text/xml"},         {"json", "application/json"},
    {"gif", "image/gif"},        {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
    {"png", "image/png"},        {"bmp", "image/bmp"},       {"ico", "image/x-icon"},
    {"svg", "image/svg+xml"},    {"webp", "image/webp"},
    {"swf", "application/x-shockwave-flash"},
    {"mp3", "audio/mpeg"},       {"wav", "audio/wav"},       {"ogg", "audio/ogg"},
    {"mid", "audio/midi"},       {"midi", "audio/midi"},
    {"mp4", "video/mp4"},        {"webm", "video/webm"},     {"mpg", "video/mpeg"},
    {"mpeg", "video/mpeg"},      {"avi", "video/x-msvideo"},
};

std::string MimeTypeOf(const std::string& path) {
  std::string ext = ExtensionOf(path);
  for (const auto& m : kMimeTypes)
    if (ext == m.ext) return m.type;
  std::string type = "application/octet-stream";
  gboolean uncertain = FALSE;
  if (gchar* guessed = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain)) {
    if (gchar* mime = g_content_type_get_mime_type(guessed)) {
      type = mime;
      g_free(mime);
    }
    g_free(guessed);
  }
  return type;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void FinishNotFound(WebKitURISchemeRequest* request, const std::string& path) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "File not found: %s", path.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void FinishWithBytes(WebKitURISchemeRequest* request, std::string bytes, const std::string& contentType) {
  auto* heap = new std::string(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(heap->data(), heap->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, heap);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

void HandleTitleRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<std::string> path = LocalPathFromUri(uri ? uri : "");
  if (!path || path->empty()) {
    FinishNotFound(request, uri ? uri : "");
    return;
  }
  std::optional<fs::path> resolved = ResolvePath(*path);
  std::error_code ec;
  if (!resolved || !fs::is_regular_file(*resolved, ec)) {
    FinishNotFound(request, *path);
    return;
  }
  std::string real = resolved->lexically_normal().string();
  std::string type = MimeTypeOf(real);

  if (type == "text/html" || StartsWith(type, "text/") || type == "application/json") {
    std::optional<std::string> bytes = ReadFileBytes(real);
    if (!bytes) {
      FinishNotFound(request, real);
      return;
    }
    if (type == "text/html") {
      ServedFile served = PrepareHtml(std::move(*bytes), *path, real);
      FinishWithBytes(request, std::move(served.bytes), served.contentType);
      return;
    }
    // Scripts and style sheets of GBK titles carry no charset either.
    if (!IsAscii(*bytes)) type += IsValidUtf8(*bytes) ? "; charset=UTF-8" : "; charset=GBK";
    FinishWithBytes(request, std::move(*bytes), type);
    return;
  }

  GFile* file = g_file_new_for_path(real.c_str());
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(file, nullptr, &error);
  g_object_unref(file);
  if (!stream) {
    if (error) g_error_free(error);
    FinishNotFound(request, real);
    return;
  }
  gint64 size = static_cast<gint64>(fs::file_size(*resolved, ec));
  if (ec) size = -1;
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), size);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void RegisterTitleScheme(WebKitWebContext* context) {
  static std::set<WebKitWebContext*> registered;
  if (!context || registered.count(context)) return;
  registered.insert(context);
  webkit_web_context_register_uri_scheme(context, kTitleScheme, HandleTitleRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Local: pages from the web cannot load or link to files of the disk through it.
  webkit_security_manager_register_uri_scheme_as_local(security, kTitleScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kTitleScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kTitleScheme);
}

std::string AddressScheme(std::string_view url) {
  size_t start = 0;
  while (start < url.size() && IsAsciiSpace(url[start])) ++start;
  url.remove_prefix(start);
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon < 2) return "";
  if (!((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z'))) return "";
  for (size_t i = 1; i < colon; ++i)
    if (!IsSchemeChar(url[i])) return "";
  return LowerAscii(url.substr(0, colon));
}

bool IsLoadableScheme(std::string_view scheme) {
  static constexpr std::string_view kLoadable[] = {"http", "https", "file", "about", "data", "blob", kTitleScheme};
  return std::find(std::begin(kLoadable), std::end(kLoadable), scheme) != std::end(kLoadable);
}

std::string TitleUriForPath(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.empty() || p[0] != '/') p.insert(p.begin(), '/');
  gchar* escaped = g_uri_escape_string(p.c_str(), "/", FALSE);
  std::string uri = std::string(kTitleScheme) + "://" + escaped;
  g_free(escaped);
  return uri;
}

std::optional<std::string> LocalPathFromUri(std::string_view uri) {
  std::string scheme = AddressScheme(uri);
  if (scheme != kTitleScheme && scheme != "file") return std::nullopt;
  while (!uri.empty() && IsAsciiSpace(uri.front())) uri.remove_prefix(1);
  std::string_view rest = uri.substr(scheme.size() + 1);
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

std::string ShellUrlFromEngineUri(std::string_view uri) {
  if (AddressScheme(uri) != kTitleScheme) return std::string(uri);
  std::optional<std::string> path = LocalPathFromUri(uri);
  if (!path) return std::string(uri);
  size_t end = PathEnd(uri);
  std::string tail = end == std::string_view::npos ? std::string() : std::string(uri.substr(end));
  std::string real;
  if (auto resolved = ResolvePath(*path)) {
    real = resolved->lexically_normal().string();
  } else {
    real = *path;
    std::replace(real.begin(), real.end(), '\\', '/');
  }
  return "file://" + real + tail;
}

bool DeclaresCharset(std::string_view html) {
  std::string head = LowerAscii(html.substr(0, std::min<size_t>(html.size(), 4096)));
  for (size_t pos = head.find("<meta"); pos != std::string::npos; pos = head.find("<meta", pos + 5)) {
    size_t close = head.find('>', pos);
    std::string_view tag = std::string_view(head).substr(pos, close == std::string::npos ? std::string::npos : close - pos);
    if (tag.find("charset") != std::string_view::npos) return true;
  }
  return false;
}

namespace {

// Position just after the opening tag `name` ("<head", "<html"), or npos.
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

}  // namespace

ServedFile PrepareHtml(std::string bytes, const std::string& requestPath, const std::string& realPath) {
  ServedFile out;
  out.contentType = "text/html";
  if (!DeclaresCharset(bytes)) out.contentType += IsValidUtf8(bytes) ? "; charset=UTF-8" : "; charset=GBK";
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
