// Addresses as the engine and the shell see them. file: URLs are case-sensitive on the desktop
// while titles name their files in any case and with either separator, so title pages are
// served through a URI scheme of the shell's own, "lumo-title:///<absolute path>", whose
// handler matches every path segment without regard to case. The rest of the shell never sees
// that scheme: the browser maps the addresses it reports back to "file://" plus the real path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumo {

inline constexpr const char kTitleScheme[] = "lumo-title";

// The scheme of an address, lower-cased ("" when it has none). A single letter before ":" is
// a drive letter, not a scheme.
std::string AddressScheme(std::string_view url);
// Schemes the engine loads itself: http, https, file, about, data, blob and the title scheme.
bool IsLoadableScheme(std::string_view scheme);
// Whether an address is a command link or a plug-in's protocol (a scheme the engine does not
// load): such an address reaches the rules as written, never as a page.
bool IsCommandAddress(std::string_view url);
// Whether an engine address is a page of the title (served through the title scheme). Only
// such pages hold title rights, get the title-page scripts and may play media on their own.
bool IsTitlePageAddress(std::string_view engineUri);

// The title-scheme address of an absolute local path (segments percent-encoded).
std::string TitleUriForPath(std::string_view path);
// The decoded local path named by a title-scheme or file: address (query and fragment
// dropped; "file://localhost/p" and "file:/p" name "/p"); nullopt for other addresses.
std::optional<std::string> LocalPathFromUri(std::string_view uri);
// LocalPathFromUri for a "file://" address; any other address is returned unchanged.
std::string FileUrlToLocalPath(std::string_view url);
// An engine address in the form the shell's rules expect: a title-scheme address becomes
// "file://" + the real absolute path (or the path as written when nothing matches on disk),
// query and fragment kept; every other address is returned unchanged.
std::string ShellUrlFromEngineUri(std::string_view uri);
// The address BeforeNavigate2 reports for a navigation the engine asks about: a command link
// as the page wrote it (`writtenHref`, from the link's attribute, when a click reported it) or
// decoded from the engine's address (whose scheme the engine lower-cases), every other address
// in the shell's form.
std::string ShellUrlOfNavigation(std::string_view engineUri, const std::optional<std::string>& writtenHref);
// A file: address to load through the title scheme (query and fragment kept).
std::string EngineUriForFileUrl(std::string_view fileUrl);

// What Navigate() was given, sorted out: a javascript: address to run; an address to load (a
// local path, a file: or title-scheme address is loaded through the title scheme and reported
// as file://, another loadable address as it is); or a command link, reported and never loaded.
struct NavigateTarget {
  enum Kind { kLoad, kScript, kNone } kind = kNone;
  std::string shellUrl;   // what BeforeNavigate2 reports
  std::string engineUri;  // what the view loads (kLoad)
};
NavigateTarget ClassifyNavigate(const std::string& url);

// The address a title page's <video>/<audio>/<source> is given instead of its title-scheme
// address, which the engine's media player does not take: "file://" + the real path of the
// file the address names (letter case and backslashes resolved like every title path; a file
// of a disc image is taken out into the scratch directory first), query and fragment kept.
// nullopt when the address is not a title-scheme one or names no file.
std::optional<std::string> MediaAddressForTitleUri(std::string_view uri);

}  // namespace lumo
