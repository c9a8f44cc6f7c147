// The system language as a classic language identifier (0x0804 Chinese (PRC), 0x0409 English
// (United States), ...), taken from the locale environment the way GLib's
// g_get_language_names reads it: the first non-empty of LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG, split at ":", aliases of locale.alias replaced, each name followed by its less
// specific variants (zh_CN.UTF-8, zh_CN, zh.UTF-8, zh), "C" last. Only the names are read, so
// it works whether or not the locale is installed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

using LANGID = std::uint16_t;

// Reads one environment variable; null when it is not set.
using EnvironmentReader = std::function<const char*(const char*)>;

// The language names, most preferred first, ending with "C". `aliasFile` is the locale alias
// table ("alias value" per line, "#" comments).
std::vector<std::string> LocaleLanguageNames(const EnvironmentReader& env,
                                             const std::string& aliasFile = "/usr/share/locale/locale.alias");

// The identifier of one locale name ("zh_CN.UTF-8", "en_GB", "zh", "en"); 0 when it names
// neither a Chinese nor an English locale. Language and territory match without regard to case.
LANGID LanguageIdOfLocale(std::string_view name);

// The identifier of the first language name that has one; 0 when none has (C, POSIX and every
// other language).
LANGID LanguageIdFromNames(const std::vector<std::string>& names);

// The platform hands over the system's language names, most preferred first (GLib's
// g_get_language_names on this desktop), before the first GetSystemDefaultLangID; until then,
// and on a platform that hands none, the names are read from the environment as above.
void SetSystemLanguageNames(std::vector<std::string> names);

// The process's language, from the names the platform handed over (or its environment).
LANGID GetSystemDefaultLangID();

bool IsChineseLanguage(LANGID id);
bool IsEnglishLanguage(LANGID id);

}  // namespace lumo
