#include "title_scheme.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "framework/file_system.h"
#include "framework/title_image.h"

namespace lumo {

namespace {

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
  self->prefix = g_bytes_new_with_free_func(
      heap->data(), heap->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, heap);
  self->rest = G_INPUT_STREAM(g_object_ref(rest));
  return G_INPUT_STREAM(self);
}

// A GInputStream over a title file (a core stream: the file on the disk or its entry in the
// disc image), read on the engine's worker thread.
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
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "The title file cannot be read");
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

void FinishWithStream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length,
                      const std::string& contentType,
                      const std::optional<std::vector<std::string_view>>& legacyMarkup = std::nullopt) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
  // The type as a header too: a page's fetch() and XMLHttpRequest read it there.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", contentType.c_str());
  if (legacyMarkup) {
    // What the page's markup holds, for the shell's scripts in it (the legacy watcher at
    // document start, the IE layer once the page is parsed), which read it from the
    // navigation's server timing: nothing else of the answer reaches them before the page is
    // parsed.
    std::string names;
    for (std::string_view name : *legacyMarkup) names += (names.empty() ? "" : " ") + std::string(name);
    soup_message_headers_append(headers, "Server-Timing", ("lumo-markup;desc=\"" + names + "\"").c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// A text file whose first bytes are being read (off the UI thread) before it is served.
struct PrefixRead {
  WebKitURISchemeRequest* request;  // referenced
  GInputStream* file;               // referenced
  TitleFileAnswer answer;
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
    read->prefix.resize(got);
    ServedPrefix served = ServeTitlePrefix(read->answer, std::move(read->prefix));
    GInputStream* stream = NewPrefixedStream(std::move(served.bytes), read->file);
    FinishWithStream(read->request, stream, served.length, served.contentType, served.legacyMarkup);
    g_object_unref(stream);
  }
  g_object_unref(read->file);
  g_object_unref(read->request);
}

std::optional<std::string> Header(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  if (!value) return std::nullopt;
  return std::string(value);
}

void HandleTitleRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  TitleFileAnswer answer =
      AnswerTitleRequest({uri ? uri : "", Header(headers, "Origin"), Header(headers, "Referer")}, SystemContentType);
  if (answer.status != TitleFileAnswer::Status::kServe) {
    GError* error = g_error_new_literal(
        G_IO_ERROR,
        answer.status == TitleFileAnswer::Status::kRefused ? G_IO_ERROR_PERMISSION_DENIED : G_IO_ERROR_NOT_FOUND,
        answer.message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* self = static_cast<LumoImageStream*>(g_object_new(lumo_image_stream_get_type(), nullptr));
  self->file = answer.stream.release();
  GInputStream* stream = G_INPUT_STREAM(self);
  if (answer.prefixBytes > 0) {
    // Text: the first bytes decide the charset (and where a <base> goes); they are read in the
    // background and the request is answered when they are there.
    const size_t want = answer.prefixBytes;
    auto* read =
        new PrefixRead{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), stream, std::move(answer), std::string()};
    read->prefix.resize(want);
    g_input_stream_read_all_async(read->file, read->prefix.data(), want, G_PRIORITY_DEFAULT, nullptr, OnPrefixRead,
                                  read);
    return;
  }
  FinishWithStream(request, stream, answer.size, answer.contentType);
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

std::string SystemContentType(const std::string& fileName) {
  std::string type;
  gboolean uncertain = FALSE;
  if (gchar* guessed = g_content_type_guess(fileName.c_str(), nullptr, 0, &uncertain)) {
    if (!uncertain || !g_content_type_is_unknown(guessed)) {
      if (gchar* mime = g_content_type_get_mime_type(guessed)) {
        type = mime;
        g_free(mime);
      }
    }
    g_free(guessed);
  }
  return type;
}

}  // namespace lumo
