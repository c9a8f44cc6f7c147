// The engine's language list. The engine (and scripts that format text for a language) need
// valid BCP 47 tags; the system names its languages as locale names ("zh_CN.UTF-8",
// "de_DE@euro", "C"), which are not tags.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// The locale name as a language tag: "en_US.UTF-8" -> "en-US", "de" -> "de"; "" for names that
// are no language ("C", "POSIX", "", anything that is not letters and a region).
std::string LanguageTagOfLocale(std::string_view locale);

// The tags of `locales` (in GLib's order of preference), each once; {"en-US"} when none is a
// language.
std::vector<std::string> EngineLanguageTags(const std::vector<std::string>& locales);

}  // namespace lumo
