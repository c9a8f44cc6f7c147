#include "title_scheme.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "framework/file_system.h"
#include "framework/text.h"
#include "framework/title_image.h"
#include "framework/trace.h"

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

// How much of a text file is looked at before it is served: its charset and the place of an
// inserted <base> are decided from these bytes, and the rest of the file follows unread by us,
// so serving a page costs the same memory whatever its size.
constexpr gsize kPrefixBytes = gsize{1} << 20;

// A GInputStream that gives `prefix` first and then the rest of `rest` (a file stream standing
// just after the bytes the prefix was made from). The engine reads it from a worker thread
// through GInputStream's default asynchronous reads, one read at a time.
struct LumoPrefixedStream {
  GInputStream parent;
  GBytes* prefix;
  gsize offset;
  GInputStream* rest;
};
struct LumoPrefixedStreamClass {
  GInputStreamClass parent;
};

G_DEFINE_TYPE(LumoPrefixedStream, lumo_prefixed_stream, G_TYPE_INPUT_STREAM)

gssize PrefixedRead(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  auto* self = reinterpret_cast<LumoPrefixedStream*>(stream);
  if (self->prefix) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(self->prefix, &size));
    if (self->offset < size) {
      gsize n = std::min(count, size - self->offset);
      memcpy(buffer, data + self->offset, n);
      self->offset += n;
      return static_cast<gssize>(n);
    }
    g_clear_pointer(&self->prefix, g_bytes_unref);  // given out whole: its memory goes now
  }
  return g_input_stream_read(self->rest, buffer, count, cancellable, error);
}

gboolean PrefixedClose(GInputStream* stream, GCancellable* cancellable, GError** error) {
  return g_input_stream_close(reinterpret_cast<LumoPrefixedStream*>(stream)->rest, cancellable, error);
}

void PrefixedFinalize(GObject* object) {
  auto* self = reinterpret_cast<LumoPrefixedStream*>(object);
  g_clear_pointer(&self->prefix, g_bytes_unref);
  g_clear_object(&self->rest);
  G_OBJECT_CLASS(lumo_prefixed_stream_parent_class)->finalize(object);
}

void lumo_prefixed_stream_class_init(LumoPrefixedStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = PrefixedFinalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = PrefixedRead;
  G_INPUT_STREAM_CLASS(klass)->close_fn = PrefixedClose;
}

void lumo_prefixed_stream_init(LumoPrefixedStream* self) {
  self->prefix = nullptr;
  self->offset = 0;
  self->rest = nullptr;
}

GInputStream* NewPrefixedStream(std::string prefix, GInputStream* rest) {
  auto* self = static_cast<LumoPrefixedStream*>(g_object_new(lumo_prefixed_stream_get_type(), nullptr));
  auto* heap = new std::string(std::move(prefix));
  self->prefix = g_bytes_new_with_free_func(heap->data(), heap->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, heap);
  self->rest = G_INPUT_STREAM(g_object_ref(rest));
  return G_INPUT_STREAM(self);
}

// A GInputStream over a file inside the title's disc image (a core stream, read on the
// engine's worker thread like a file's).
struct LumoImageStream {
  GInputStream parent;
  TitleFileStream* file;
};
struct LumoImageStreamClass {
  GInputStreamClass parent;
};

G_DEFINE_TYPE(LumoImageStream, lumo_image_stream, G_TYPE_INPUT_STREAM)

gssize ImageRead(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  long n = reinterpret_cast<LumoImageStream*>(stream)->file->Read(static_cast<char*>(buffer), count);
  if (n < 0) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "The disc image cannot be read");
    return -1;
  }
  return n;
}

gboolean ImageClose(GInputStream*, GCancellable*, GError**) { return TRUE; }

void ImageFinalize(GObject* object) {
  auto* self = reinterpret_cast<LumoImageStream*>(object);
  delete self->file;
  self->file = nullptr;
  G_OBJECT_CLASS(lumo_image_stream_parent_class)->finalize(object);
}

void lumo_image_stream_class_init(LumoImageStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = ImageFinalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = ImageRead;
  G_INPUT_STREAM_CLASS(klass)->close_fn = ImageClose;
}

void lumo_image_stream_init(LumoImageStream* self) { self->file = nullptr; }

// The stream a resolved title file is served from: the file itself on the disk, or its entry
// in the disc image.
GInputStream* OpenServedStream(const TitlePathInfo& info, const std::string& real) {
  if (info.inImage) {
    std::unique_ptr<TitleFileStream> file = OpenTitleFileStream(real);
    if (!file) return nullptr;
    auto* self = static_cast<LumoImageStream*>(g_object_new(lumo_image_stream_get_type(), nullptr));
    self->file = file.release();
    return G_INPUT_STREAM(self);
  }
  GFile* file = g_file_new_for_path(real.c_str());
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(file, nullptr, &error);
  g_object_unref(file);
  if (error) g_error_free(error);
  return stream ? G_INPUT_STREAM(stream) : nullptr;
}

void FinishWithStream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length,
                      const std::string& contentType) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// A text file whose first bytes are being read (off the UI thread) before it is served.
struct PrefixRead {
  WebKitURISchemeRequest* request;  // referenced
  GInputStream* file;               // referenced
  std::string requestPath;
  std::string realPath;
  std::string type;
  gint64 fileSize;
  std::string prefix;
};

void OnPrefixRead(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PrefixRead> read(static_cast<PrefixRead*>(data));
  gsize got = 0;
  GError* error = nullptr;
  if (!g_input_stream_read_all_finish(read->file, result, &got, &error)) {
    webkit_uri_scheme_request_finish_error(read->request, error);
    g_error_free(error);
  } else {
    // Fewer bytes than asked for: the prefix is the whole file.
    const bool wholeFile = got < read->prefix.size();
    read->prefix.resize(got);
    std::string served;
    std::string type = read->type;
    if (type == "text/html") {
      ServedFile html = PrepareHtml(std::move(read->prefix), read->requestPath, read->realPath, wholeFile);
      served = std::move(html.bytes);
      type = html.contentType;
    } else {
      // Scripts and style sheets of GBK titles carry no charset either.
      type = TextContentType(type, read->prefix, wholeFile);
      served = std::move(read->prefix);
    }
    gint64 length = wholeFile ? static_cast<gint64>(served.size())
                    : read->fileSize < 0 ? -1
                                         : read->fileSize + static_cast<gint64>(served.size()) - static_cast<gint64>(got);
    GInputStream* stream = NewPrefixedStream(std::move(served), read->file);
    FinishWithStream(read->request, stream, length, type);
    g_object_unref(stream);
  }
  g_object_unref(read->file);
  g_object_unref(read->request);
}

// A request that a document of another origin made (a page of the web reading the disk with
// XMLHttpRequest, which the engine lets through to a local scheme): it names that origin in
// its Origin or Referer header. The title's own pages send neither, or the title scheme.
bool FromAnotherOrigin(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return false;
  for (const char* name : {"Origin", "Referer"}) {
    const char* value = soup_message_headers_get_one(headers, name);
    if (value && AddressScheme(value) != kTitleScheme) return true;
  }
  return false;
}

void HandleTitleRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (FromAnotherOrigin(request)) {
    Trace::Emit("browser.refused", {{"url", uri ? uri : ""}, {"reason", "title file asked for by another origin"}});
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Not a page of the title");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::optional<std::string> path = LocalPathFromUri(uri ? uri : "");
  // "%00" would cut the name where the system reads it ("start.htm%00.jpg" is start.htm).
  if (!path || path->empty() || path->find('\0') != std::string::npos) {
    FinishNotFound(request, uri ? uri : "");
    return;
  }
  std::optional<TitlePathInfo> info = StatTitlePath(*path);
  if (!info || !info->file) {
    FinishNotFound(request, *path);
    return;
  }
  std::string real = info->path.lexically_normal().string();
  std::string type = MimeTypeOf(real);
  GInputStream* stream = OpenServedStream(*info, real);
  if (!stream) {
    FinishNotFound(request, real);
    return;
  }
  gint64 size = static_cast<gint64>(info->size);

  if (StartsWith(type, "text/") || type == "application/json") {
    // Text: the first bytes decide the charset (and where a <base> goes); they are read in the
    // background and the request is answered when they are there.
    auto* read = new PrefixRead{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), G_INPUT_STREAM(stream), *path,
                                real, type, size, std::string()};
    // One byte more than a file that fits shows that the prefix is the whole file.
    gsize want = size >= 0 ? std::min<gsize>(static_cast<gsize>(size) + 1, kPrefixBytes) : kPrefixBytes;
    read->prefix.resize(want);
    g_input_stream_read_all_async(read->file, read->prefix.data(), want, G_PRIORITY_DEFAULT, nullptr, OnPrefixRead,
                                  read);
    return;
  }

  FinishWithStream(request, G_INPUT_STREAM(stream), size, type);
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
    real = ReplaceAll(*path, std::string_view("\0", 1), "%00");  // a NUL stays out of the shell's text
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

ServedFile PrepareHtml(std::string bytes, const std::string& requestPath, const std::string& realPath,
                       bool wholeFile) {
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
