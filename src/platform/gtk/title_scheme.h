// The title folder as the engine sees it. file: URLs are case-sensitive here, while titles
// name their files in any case and with either separator, so title pages are served through
// a URI scheme of our own, "lumo-title:///<absolute path>", whose handler matches every path
// segment without regard to case. The rest of the shell never sees that scheme: addresses
// handed to it are mapped back to "file://" plus the real path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace lumo {

inline constexpr const char kTitleScheme[] = "lumo-title";

// Registers the scheme on `context` (once per context; later calls do nothing).
void RegisterTitleScheme(WebKitWebContext* context);

// The scheme of an address, lower-cased ("" when it has none). A single letter before ":" is
// a drive letter, not a scheme.
std::string AddressScheme(std::string_view url);
// Schemes the engine loads itself: http, https, file, about, data, blob and the title scheme.
bool IsLoadableScheme(std::string_view scheme);

// The title-scheme address of an absolute local path (segments percent-encoded).
std::string TitleUriForPath(std::string_view path);
// The decoded local path named by a title-scheme or file: address (query and fragment
// dropped); nullopt for other addresses.
std::optional<std::string> LocalPathFromUri(std::string_view uri);
// An engine address in the form the shell's rules expect: a title-scheme address becomes
// "file://" + the real absolute path (or the path as written when nothing matches on disk),
// query and fragment kept; every other address is returned unchanged.
std::string ShellUrlFromEngineUri(std::string_view uri);

// Files are served as streams; a text file's charset and an HTML file's <base> are decided
// from its first bytes (the first megabyte), which are handed to these functions with
// `wholeFile` false when more of the file follows.
//
// Whether `bytes` look like UTF-8 (true) or GBK (false); nullopt when they hold no
// non-ASCII byte (a character cut at the end of a prefix does not count).
std::optional<bool> LooksUtf8(std::string_view bytes, bool wholeFile);
// The content type of a text file other than HTML: a charset only when non-ASCII bytes show one.
std::string TextContentType(const std::string& type, std::string_view bytes, bool wholeFile);

// What the handler serves at the start of an HTML file: the bytes (a <base href> inserted
// when the address used backslashes, so relative sub-resources resolve) and the content type,
// with a charset only when the page declares none: UTF-8 when the bytes are valid UTF-8, else
// GBK; a prefix with no non-ASCII byte gives none (a whole ASCII file is UTF-8).
struct ServedFile {
  std::string bytes;
  std::string contentType;
};
ServedFile PrepareHtml(std::string bytes, const std::string& requestPath, const std::string& realPath,
                       bool wholeFile = true);
// True when the first part of an HTML file declares its charset.
bool DeclaresCharset(std::string_view html);

}  // namespace lumo
