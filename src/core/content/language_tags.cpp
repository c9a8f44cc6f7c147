/*
 * Turns system locale names into language tags by cutting, checking and re-joining strings, with
 * no state kept. The list function passes each name through the single-name one, where an empty
 * answer means "skip this", and falls back to "en-US" so its result is never empty.
 */
#include "content/language_tags.h"

#include <algorithm>

#include "framework/text.h"

namespace lumo {

namespace {

bool AllOf(std::string_view s, bool (*test)(char)) { return !s.empty() && std::all_of(s.begin(), s.end(), test); }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string LanguageTagOfLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  locale = locale.substr(0, locale.find_first_of(".@"));
  std::string_view language = locale.substr(0, locale.find('_'));
  // Without "_" the language is the whole name, and substr one past its end would throw, hence the
  // size test. "es_419" gives "es" and "419".
  std::string_view region = language.size() < locale.size() ? locale.substr(language.size() + 1) : std::string_view();
  if (language.size() < 2 || language.size() > 3 || !AllOf(language, IsLetter)) return "";
  std::string tag = LowerAscii(language);
  if (region.empty()) return tag;
  if (region.size() == 2 && AllOf(region, IsLetter)) return tag + "-" + UpperAscii(region);
  if (region.size() == 3 && AllOf(region, IsDigit)) return tag + "-" + std::string(region);
  return "";
}

std::vector<std::string> EngineLanguageTags(const std::vector<std::string>& locales) {
  std::vector<std::string> tags;
  for (const std::string& locale : locales) {
    std::string tag = LanguageTagOfLocale(locale);
    // The tag is compared, not the locale, so "en_US.UTF-8" and "en_US" give a single "en-US" at
    // the place of the first.
    if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
  }
  if (tags.empty()) tags.push_back("en-US");
  return tags;
}

}  // namespace lumo
