// The shell's own texts in the reader's language. The texts are written in English in the code,
// marked with Tr("...") (Trf for texts with %s holes), and translated from a catalogue made by
// msgfmt from po/<language>.po; the text a title supplies (captions, pages) never passes here.
//
// The catalogue is read here rather than through the C library's gettext because the language
// follows the rule the page folder follows (the locale environment read by name, the locale
// need not be installed), while gettext picks its catalogue from the process locale, which
// falls back to "C" — and so to no translation — whenever the named locale is not installed.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumo {

// A message catalogue in the GNU .mo format (either byte order; plural entries are taken by
// their first form).
class CMessageCatalogue {
 public:
  static std::optional<CMessageCatalogue> Parse(std::string_view bytes);
  static std::optional<CMessageCatalogue> Load(const std::string& path);
  // The translation of `msgid`, or null when the catalogue has none.
  const std::string* Find(std::string_view msgid) const;
  size_t Size() const { return messages_.size(); }

 private:
  std::unordered_map<std::string, std::string> messages_;
};

// Makes `catalogue` the process's (nullptr: the texts as written). Set at start, before other
// threads ask for texts.
void SetMessageCatalogue(std::unique_ptr<CMessageCatalogue> catalogue);

// Marks a text kept in a constant for translation where it is shown (Tr(constant)).
constexpr const char* N_(const char* msgid) { return msgid; }

// The translation of `msgid` (a string literal), or `msgid` itself.
const char* Tr(const char* msgid);
// Tr(msgid) with each "%s" replaced by the next of `args`, in order.
std::string Trf(const char* msgid, std::initializer_list<std::string_view> args);

// The domain of lumo's catalogues: <locale folder>/<language>/LC_MESSAGES/lumo.mo.
inline constexpr const char* kMessageDomain = "lumo";

}  // namespace lumo
