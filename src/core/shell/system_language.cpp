/*
 * Turns the locale environment into a language identifier in two steps: a list of names, most
 * preferred first, and a table lookup that takes the first name it knows. Names handed over by the
 * platform replace the first step; they sit in one list under a mutex, so setting and asking may
 * happen on different threads. Nothing is cached: without handed-over names, a query reads the
 * environment and the alias file anew. The identifier 0 means neither Chinese nor English, and
 * both language tests answer false for it.
 */
#include "shell/system_language.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <utility>

#include "framework/text.h"

namespace lumo {

namespace {

struct LocaleId {
  const char* name;  // language_TERRITORY, or the bare language
  LANGID id;
};

// The names must have the form LanguageIdOfLocale builds: language in lower case, territory in
// upper case, no codeset. The bare "zh" and "en" share the identifiers of zh_CN and en_US.
constexpr std::array kLocaleIds = {
    LocaleId{"zh_CN", 0x0804}, LocaleId{"zh_TW", 0x0404},  LocaleId{"zh_HK", 0x0C04}, LocaleId{"zh_SG", 0x1004},
    LocaleId{"zh_MO", 0x1404}, LocaleId{"en_US", 0x0409},  LocaleId{"en_GB", 0x0809}, LocaleId{"en_AU", 0x0C09},
    LocaleId{"en_CA", 0x1009}, LocaleId{"en_NZ", 0x1409},  LocaleId{"en_IE", 0x1809}, LocaleId{"en_ZA", 0x1C09},
    LocaleId{"en_JM", 0x2009}, LocaleId{"en_029", 0x2409}, LocaleId{"en_BZ", 0x2809}, LocaleId{"en_TT", 0x2C09},
    LocaleId{"zh", 0x0804},    LocaleId{"en", 0x0409},
};

// These two lists must cover the identifiers in kLocaleIds: one found there but missing here would
// count as neither language.
constexpr std::array<LANGID, 5> kChinese = {0x0404, 0x0804, 0x0C04, 0x1004, 0x1404};
constexpr std::array<LANGID, 11> kEnglish = {0x0409, 0x0809, 0x0C09, 0x1009, 0x1409, 0x1809,
                                             0x1C09, 0x2009, 0x2409, 0x2809, 0x2C09};

// The first non-empty of LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
std::string GuessMessagesValue(const EnvironmentReader& env) {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = env(name);
    if (value && *value) return value;
  }
  return std::string();
}

// The alias table: first column an alias, second its locale; blanks or ":" separate them. An
// alias listed twice keeps its first value.
std::map<std::string, std::string> ReadAliases(const std::string& file) {
  std::map<std::string, std::string> aliases;
  // A file that cannot be opened yields no lines, so the table is empty and names stay as they
  // are.
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t sep = line.find_first_of(" \t:");
    if (sep == std::string::npos) continue;
    std::string alias = line.substr(0, sep);
    // Blanks after the separator are skipped: "chinese: zh_CN.UTF-8" gives the alias "chinese" and
    // the value "zh_CN.UTF-8". Text after the value is ignored.
    size_t start = line.find_first_not_of(" \t", sep + 1);
    if (start == std::string::npos) continue;
    size_t end = line.find_first_of(" \t", start);
    aliases.emplace(alias, line.substr(start, end == std::string::npos ? std::string::npos : end - start));
  }
  return aliases;
}

// Follows the table from value to value, so an alias of an alias ends at the last locale, after at
// most 31 replacements. A name not in the table comes back unchanged.
std::string Unalias(std::string name, const std::map<std::string, std::string>& aliases) {
  for (int level = 0; level <= 30; ++level) {  // a loop in the table must not hang us
    auto it = aliases.find(name);
    if (it == aliases.end() || it->second == name) break;
    name = it->second;
  }
  return name;
}

struct LocaleParts {
  std::string language, territory, codeset, modifier;  // territory "_XX", codeset ".X", modifier "@X"
};

// Parts keep their leading mark, so joining them needs no separators. A missing mark takes the
// position of the next one: in "en@euro" the "@" is at 2, so dot and uscore become 2 as well and
// the language is "en".
LocaleParts ExplodeLocale(std::string_view locale) {
  LocaleParts parts;
  size_t uscore = locale.find('_');
  size_t dot = locale.find('.', uscore == std::string_view::npos ? 0 : uscore);
  size_t at = locale.find('@', dot != std::string_view::npos ? dot : (uscore != std::string_view::npos ? uscore : 0));
  if (at != std::string_view::npos)
    parts.modifier = locale.substr(at);
  else
    at = locale.size();
  if (dot != std::string_view::npos)
    parts.codeset = locale.substr(dot, at - dot);
  else
    dot = at;
  if (uscore != std::string_view::npos)
    parts.territory = locale.substr(uscore, dot - uscore);
  else
    uscore = dot;
  parts.language = locale.substr(0, uscore);
  return parts;
}

// The name and its variants, most specific first: every combination of territory, codeset
// and modifier that the name has, in the order of a count down over the three as bits.
void AppendVariants(std::vector<std::string>& out, std::string_view locale) {
  LocaleParts p = ExplodeLocale(locale);
  constexpr unsigned kCodeset = 1, kTerritory = 2, kModifier = 4;
  unsigned mask = (p.codeset.empty() ? 0 : kCodeset) | (p.territory.empty() ? 0 : kTerritory) |
                  (p.modifier.empty() ? 0 : kModifier);
  for (unsigned j = 0; j <= mask; ++j) {
    unsigned i = mask - j;
    // Skips combinations with a part the name lacks, which would repeat a variant. "zh_TW@x" has
    // mask 6, so i = 6, 4, 2, 0 give zh_TW@x, zh@x, zh_TW, zh, while 5, 3 and 1 are passed over.
    if (i & ~mask) continue;
    out.push_back(p.language + ((i & kTerritory) ? p.territory : "") + ((i & kCodeset) ? p.codeset : "") +
                  ((i & kModifier) ? p.modifier : ""));
  }
}

}  // namespace

std::vector<std::string> LocaleLanguageNames(const EnvironmentReader& env, const std::string& aliasFile) {
  std::string value = GuessMessagesValue(env);
  if (value.empty()) value = "C";
  auto aliases = ReadAliases(aliasFile);
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos <= value.size()) {
    size_t colon = value.find(':', pos);
    // The end of the value serves as a last colon: for "zh_CN:en" pos goes 0, 6, 9 and the loop
    // ends after "en".
    if (colon == std::string::npos) colon = value.size();
    std::string entry = value.substr(pos, colon - pos);
    pos = colon + 1;
    AppendVariants(names, Unalias(entry, aliases));
  }
  names.push_back("C");
  return names;
}

LANGID LanguageIdOfLocale(std::string_view name) {
  LocaleParts p = ExplodeLocale(name);
  // Codeset and modifier are left out, so "ZH_cn.utf8" becomes "zh_CN" and gives 0x0804. A
  // territory not in the table, as in "en_IN", gives 0; the caller's list then reaches the variant
  // "en" and 0x0409.
  std::string key = LowerAscii(p.language) + UpperAscii(p.territory);
  for (const LocaleId& entry : kLocaleIds)
    if (key == entry.name) return entry.id;
  return 0;
}

// Languages without an identifier are passed over: LANGUAGE "de_DE:en_GB" gives 0x0809 although
// German comes first.
LANGID LanguageIdFromNames(const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (LANGID id = LanguageIdOfLocale(name)) return id;
  return 0;
}

namespace {

std::mutex languageMutex;
std::vector<std::string> systemLanguageNames;  // empty: none handed over

}  // namespace

void SetSystemLanguageNames(std::vector<std::string> names) {
  std::lock_guard<std::mutex> lock(languageMutex);
  systemLanguageNames = std::move(names);
}

LANGID GetSystemDefaultLangID() {
  {
    std::lock_guard<std::mutex> lock(languageMutex);
    // A list handed over decides alone, even when none of its names has an identifier and the
    // answer is 0.
    if (!systemLanguageNames.empty()) return LanguageIdFromNames(systemLanguageNames);
  }
  return LanguageIdFromNames(LocaleLanguageNames([](const char* name) { return std::getenv(name); }));
}

bool IsChineseLanguage(LANGID id) {
  for (LANGID c : kChinese)
    if (c == id) return true;
  return false;
}

bool IsEnglishLanguage(LANGID id) {
  for (LANGID e : kEnglish)
    if (e == id) return true;
  return false;
}

}  // namespace lumo
