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

// What the handler serves for an HTML file: the bytes (a <base href> inserted when the
// address used backslashes, so relative sub-resources resolve) and the content type, with
// a charset only when the page declares none: UTF-8 when the bytes are valid UTF-8, else GBK.
struct ServedFile {
  std::string bytes;
  std::string contentType;
};
ServedFile PrepareHtml(std::string bytes, const std::string& requestPath, const std::string& realPath);
// True when the first part of an HTML file declares its charset.
bool DeclaresCharset(std::string_view html);

}  // namespace lumo
