#include "content/language_tags.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(LanguageTagOfLocaleTest, LocaleNamesBecomeTags) {
  const struct {
    const char* locale;
    const char* tag;
  } cases[] = {
      {"en_US.UTF-8", "en-US"},
      {"zh_CN.GB18030", "zh-CN"},
      {"de_DE@euro", "de-DE"},
      {"en_US", "en-US"},
      {"fr", "fr"},
      {"EN_gb", "en-GB"},
      {"es_419", "es-419"},
      {"ast_ES.UTF-8", "ast-ES"},
      // Not languages: the engine would reject them as tags.
      {"C", ""},
      {"POSIX", ""},
      {"C.UTF-8", ""},
      {"", ""},
      {"en_USA", ""},
      {"e1_US", ""},
      {"english", ""},
      {"en_1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageTagOfLocale(c.locale), c.tag) << c.locale;
}

TEST(EngineLanguageTagsTest, KeepsOrderDropsRepeatsAndFallsBackToEnglish) {
  // GLib's list for LANG=zh_CN.UTF-8: the name with and without its parts, then C.
  EXPECT_EQ(EngineLanguageTags({"zh_CN.UTF-8", "zh_CN", "zh.UTF-8", "zh", "C"}),
            (std::vector<std::string>{"zh-CN", "zh"}));
  // The C locales: no valid tag (the engine made "c-utf-8" of C.UTF-8, and Ruffle threw
  // "invalid language tag").
  EXPECT_EQ(EngineLanguageTags({"C.UTF-8", "C"}), std::vector<std::string>{"en-US"});
  EXPECT_EQ(EngineLanguageTags({"C"}), std::vector<std::string>{"en-US"});
  EXPECT_EQ(EngineLanguageTags({}), std::vector<std::string>{"en-US"});
}

}  // namespace
}  // namespace lumo
