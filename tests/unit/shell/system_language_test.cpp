/*
 * Checks how the system language is found and expressed as a Windows language identifier.
 * Environment variables, or names handed over by the platform, become a list of locale names from
 * most to least specific, and the first name with a known identifier decides. Zero stands for a
 * language that is neither Chinese nor English. Most of the tests pass in their own variables
 * through Env; the last two use the real process environment.
 */
#include "shell/system_language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shell_test_support.h"

namespace lumo {
namespace {

using test::TempDir;

// Stands in for getenv and likewise returns null for a missing name. The returned pointers refer
// to the map inside the reader, so they hold as long as that reader lives.
EnvironmentReader Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

// An identifier has the language in its low ten bits and the sublanguage above them: zh_HK is 3 *
// 0x400 + 0x04 = 0x0C04. Encoding and modifier are ignored, and so is case. An unknown territory
// gives 0 here even for a known language; the fallback to the bare language comes from the list of
// names.
TEST(SystemLanguageTest, LocaleNamesGiveTheClassicIdentifiers) {
  struct Case {
    const char* locale;
    LANGID id;
  } cases[] = {
      {"zh_CN", 0x0804},
      {"zh_TW", 0x0404},
      {"zh_HK", 0x0C04},
      {"zh_SG", 0x1004},
      {"zh_MO", 0x1404},
      {"en_US", 0x0409},
      {"en_GB", 0x0809},
      {"en_AU", 0x0C09},
      {"en_CA", 0x1009},
      {"en_NZ", 0x1409},
      {"en_IE", 0x1809},
      {"en_ZA", 0x1C09},
      {"en_JM", 0x2009},
      {"en_029", 0x2409},
      {"en_BZ", 0x2809},
      {"en_TT", 0x2C09},
      {"zh", 0x0804},
      {"en", 0x0409},
      {"zh_CN.UTF-8", 0x0804},
      {"zh_TW.Big5", 0x0404},
      {"zh_CN.GB18030", 0x0804},
      {"en_GB.UTF-8@euro", 0x0809},
      {"ZH_cn", 0x0804},
      {"en_IN", 0},
      {"zh_XX", 0},
      {"fr_FR", 0},
      {"de", 0},
      {"C", 0},
      {"POSIX", 0},
      {"C.UTF-8", 0},
      {"", 0},
      {"_CN", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(LanguageIdOfLocale(c.locale), c.id);
  }
}

TEST(SystemLanguageTest, NamesListVariantsMostSpecificFirst) {
  // A modifier is given up last, the territory before it and the encoding first. That makes eight
  // names from the full French one, then four from the English one, which has no modifier, and "C"
  // closes the list.
  EXPECT_EQ(LocaleLanguageNames(Env({{"LANGUAGE", "fr_FR.UTF-8@latin:en_US.UTF-8"}}), "/nonexistent"),
            (std::vector<std::string>{"fr_FR.UTF-8@latin", "fr_FR@latin", "fr.UTF-8@latin", "fr@latin", "fr_FR.UTF-8",
                                      "fr_FR", "fr.UTF-8", "fr", "en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}));
  // With nothing set, the locale itself is "C" and the closing "C" follows it, hence two.
  EXPECT_EQ(LocaleLanguageNames(Env({}), "/nonexistent"), (std::vector<std::string>{"C", "C"}));
}

// LANGUAGE comes first, then LC_ALL, LC_MESSAGES and LANG, and the first that is not empty is
// used. LANGUAGE counts even when no locale variable is set.
TEST(SystemLanguageTest, VariablesAreReadInGlibOrder) {
  struct Case {
    std::map<std::string, std::string> env;
    LANGID id;
  } cases[] = {
      {{{"LANG", "zh_CN.UTF-8"}}, 0x0804},
      {{{"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, 0x0809},
      {{{"LC_ALL", "zh_TW.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, 0x0404},
      {{{"LANGUAGE", "en_AU"}, {"LC_ALL", "zh_TW.UTF-8"}}, 0x0C09},
      // Empty values count as unset.
      {{{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "en_NZ.UTF-8"}}, 0x1409},
      // A list: the first language that is Chinese or English decides.
      {{{"LANGUAGE", "fr_FR:de:zh_HK:en_US"}}, 0x0C04},
      // An unknown territory falls back to the bare language.
      {{{"LANG", "zh_XX.UTF-8"}}, 0x0804},
      {{{"LANG", "en_IN.UTF-8"}}, 0x0409},
      // The locale need not be installed: only the names count.
      {{{"LC_ALL", "en_TT.ISO-8859-1"}}, 0x2C09},
      // Neither Chinese nor English.
      {{{"LANG", "fr_FR.UTF-8"}}, 0},
      {{{"LANG", "C"}}, 0},
      {{{"LC_ALL", "POSIX"}}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& [k, v] : c.env) label += k + "=" + v + " ";
    SCOPED_TRACE(label);
    // For zh_XX.UTF-8 the list is zh_XX.UTF-8, zh_XX, zh.UTF-8, zh, C. The first two give 0 and
    // zh.UTF-8 gives 0x0804, which is how an unknown territory still finds its language.
    EXPECT_EQ(LanguageIdFromNames(LocaleLanguageNames(Env(c.env), "/nonexistent")), c.id);
  }
}

TEST(SystemLanguageTest, AliasesAreFollowed) {
  TempDir dir;
  // The alias ends at a blank, tab or colon, and the name after it ends at the next blank. A line
  // with a single column defines nothing.
  std::string aliases = dir.Write("locale.alias",
                                  "# comment\n"
                                  "chinese\tzh_CN.GB2312\n"
                                  "english:  en_GB.ISO-8859-1 trailing\n"
                                  "chinese zh_TW.Big5\n"  // a later duplicate does not count
                                  "loop1 loop2\nloop2 loop1\n"
                                  "onecolumn\n");
  // "chinese" becomes zh_CN.GB2312 from its first line, hence 0x0804 and not the 0x0404 of the
  // later one.
  EXPECT_EQ(LanguageIdFromNames(LocaleLanguageNames(Env({{"LANG", "chinese"}}), aliases)), 0x0804);
  EXPECT_EQ(LanguageIdFromNames(LocaleLanguageNames(Env({{"LANG", "english"}}), aliases)), 0x0809);
  // A loop in the table ends.
  EXPECT_EQ(LanguageIdFromNames(LocaleLanguageNames(Env({{"LANG", "loop1"}}), aliases)), 0);
}

TEST(SystemLanguageTest, ProcessEnvironmentIsRead) {
  // LANGUAGE has to be unset, since a value from the tester's own session would win over LC_ALL.
  test::ScopedEnv env{{"LANGUAGE", std::nullopt}, {"LC_ALL", "en_ZA.UTF-8"}};
  EXPECT_EQ(GetSystemDefaultLangID(), 0x1C09);
  EXPECT_TRUE(IsEnglishLanguage(0x1C09));
  EXPECT_FALSE(IsChineseLanguage(0x1C09));
  EXPECT_TRUE(IsChineseLanguage(0x1404));
  EXPECT_FALSE(IsEnglishLanguage(0));
}

// The names the platform hands over win over the environment; an empty list hands nothing.
TEST(SystemLanguageTest, NamesHandedOverByThePlatformAreUsed) {
  test::ScopedEnv env{{"LANGUAGE", std::nullopt}, {"LC_ALL", "en_ZA.UTF-8"}};
  SetSystemLanguageNames({"zh_TW.UTF-8", "zh_TW", "zh.UTF-8", "zh", "C"});
  EXPECT_EQ(GetSystemDefaultLangID(), 0x0404);
  // A list that was handed over is final: without Chinese or English in it the result is 0, not
  // the en_ZA of the environment.
  SetSystemLanguageNames({"fr_FR", "fr", "C"});
  EXPECT_EQ(GetSystemDefaultLangID(), 0);
  // The list is kept between calls, so this also clears it for the tests that follow.
  SetSystemLanguageNames({});
  EXPECT_EQ(GetSystemDefaultLangID(), 0x1C09);
}

}  // namespace
}  // namespace lumo
