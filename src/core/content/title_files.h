// The rules of the title scheme: which file a request names, whether it may have it, what type
// it is served as, and what is changed at the start of a page. The platform's handler is thin:
// it hands the request over (`AnswerTitleRequest`), gets a stream with a type (or an error), and
// for text files reads the first bytes off the UI thread and hands them back
// (`ServeTitlePrefix`) before it answers the engine.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/title_image.h"

namespace lumo {

// One request of the engine for a title-scheme address.
struct TitleFileRequest {
  std::string uri;
  // The request's Origin and Referer headers, when it has them.
  std::optional<std::string> origin;
  std::optional<std::string> referer;
};

// The desktop's type for a file name (shared-mime-info here); "" when it knows none.
using ContentTypeGuess = std::function<std::string(const std::string& fileName)>;

// The type a file is served as: the shell's own table first (what pages and the engine's
// loaders rely on: HTML and text as text/*, the media formats and Flash as titles of the time
// named them, wasm as application/wasm), then the desktop's guess, else
// application/octet-stream.
std::string ContentTypeForPath(const std::string& path, const ContentTypeGuess& guess);

// A request that a document of another origin made (a page of the web reading the disk with
// XMLHttpRequest, which the engine lets through to a local scheme) names that origin in its
// Origin or Referer header. The title's own pages send neither, or the title scheme.
bool IsFromAnotherOrigin(const TitleFileRequest& request);

// What the handler answers.
struct TitleFileAnswer {
  enum class Status { kServe, kNotFound, kRefused };
  Status status = Status::kNotFound;
  std::string message;  // why it is not served
  std::string requestPath;
  std::string realPath;
  std::string contentType;
  int64_t size = -1;
  std::unique_ptr<TitleFileStream> stream;  // kServe: the file's bytes
  // More than 0: a text file whose first bytes decide its charset (and where a <base> goes);
  // that many bytes (at most) are read from the stream and handed to ServeTitlePrefix, and the
  // rest of the stream follows them unread.
  size_t prefixBytes = 0;
};
TitleFileAnswer AnswerTitleRequest(const TitleFileRequest& request, const ContentTypeGuess& guess);

// How much of a text file is looked at before it is served, so that serving a page costs the
// same memory whatever its size.
inline constexpr size_t kTitlePrefixBytes = size_t{1} << 20;

// The first bytes of a text file as they are served: `prefix` holds the bytes read (fewer
// than asked for: the whole file).
struct ServedFile {
  std::string bytes;
  std::string contentType;
};
struct ServedPrefix {
  std::string bytes;  // served first, then the rest of the stream
  std::string contentType;
  int64_t length = -1;  // of the whole answer; -1 when unknown
  // An HTML page: the names of legacy content its markup holds (LegacyMarkupIn), told to the
  // page's scripts with the answer.
  std::optional<std::vector<std::string_view>> legacyMarkup;
};
ServedPrefix ServeTitlePrefix(const TitleFileAnswer& answer, std::string prefix);

// Whether `bytes` look like UTF-8 (true) or GBK (false); nullopt when they hold no non-ASCII
// byte (a character cut at the end of a prefix, `wholeFile` false, does not count).
std::optional<bool> LooksUtf8(std::string_view bytes, bool wholeFile);
// The content type of a text file other than HTML: a charset only when non-ASCII bytes show one.
std::string TextContentType(const std::string& type, std::string_view bytes, bool wholeFile);
// What is served at the start of an HTML file: the bytes (a <base href> inserted when the
// address used backslashes, so relative sub-resources resolve) and the content type, with a
// charset only when the page declares none: UTF-8 when the bytes are valid UTF-8, else GBK; a
// prefix with no non-ASCII byte gives none (a whole ASCII file is UTF-8).
ServedFile PrepareHtml(std::string bytes, const std::string& requestPath, const std::string& realPath,
                       bool wholeFile = true);
// True when the first part of an HTML file declares its charset.
bool DeclaresCharset(std::string_view html);

}  // namespace lumo
