/*
 * Checks the settings store against small registry.ini files, from the parsing of a single switch
 * up to the choice of directories from the environment. The fixture writes those files below etc1,
 * etc2 (machine-wide) and home (the user's) in a temporary folder, and Store() builds a fresh
 * store over the three. A test can therefore rewrite a file and ask again without an older store's
 * state getting in the way. The environment tests need no files, because they look at nothing but
 * the directory lists.
 */
#include "shell/settings_store.h"

#include <gtest/gtest.h>

#include "shell_test_support.h"

namespace lumo {
namespace {

using test::ScopedEnv;
using test::TempDir;

// The text is read as "%d" would read it: leading blanks and a sign are accepted and trailing text
// is ignored. " 7" and "12abc" are thus on, while "x1" has no number at its start and is off.
// 99999999999 does not fit a 32-bit int and still has to count as on.
TEST(SettingsStoreTest, ErrorReportSwitchNeedsOneNonZeroNumber) {
  struct Case {
    const char* text;
    bool on;
  } cases[] = {
      {"1", true},  {"-3", true},   {" 7", true},  {"+2", true},  {"12abc", true},  // "%d" stops at the first non-digit
      {"0", false}, {"000", false}, {"-0", false}, {"", false},   {"abc", false},
      {"-", false}, {"+", false},   {" ", false},  {"x1", false}, {"99999999999", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseErrorReportSwitch(c.text), c.on);
  }
}

class SettingsFilesTest : public ::testing::Test {
 protected:
  std::string Registry(const std::string& dir, const std::string& content) {
    return root.Write(dir + "/lumo/registry.ini", content);
  }
  // The order of the list is the order of precedence, so etc1 is asked before etc2.
  CSettingsStore Store() const {
    return CSettingsStore({root.Str() + "/etc1", root.Str() + "/etc2"}, root.Str() + "/home");
  }
  TempDir root;
};

TEST_F(SettingsFilesTest, ValuesComeFromTheirOwnPlaces) {
  // There is no file below etc1 here, so a missing first file must not end the search before etc2.
  Registry("etc2", "[Software\\Brisantel\\lumo]\nCatalog=/opt/titles/atlas/\n");
  Registry("home", "[lumo.ApplicationWorkParameters\\main]\nIsOutputErrorInfo=1\n");
  CSettingsStore store = Store();
  EXPECT_EQ(store.InstallDirectory(), "/opt/titles/atlas");
  EXPECT_TRUE(store.ErrorReportSwitch());
  // Each value is read only where it belongs.
  EXPECT_EQ(store.UserValue("Software\\Brisantel\\lumo", "Catalog"), std::nullopt);
  EXPECT_EQ(store.MachineValue("lumo.ApplicationWorkParameters\\main", "IsOutputErrorInfo"), std::nullopt);
}

TEST_F(SettingsFilesTest, MissingOrUnusableValuesFallBack) {
  EXPECT_FALSE(Store().ErrorReportSwitch());
  EXPECT_EQ(Store().InstallDirectory(), std::nullopt);
  // The last text is a pair of quotes, which holds no number either.
  for (const char* text : {"0", "abc", "", "\"\""}) {
    SCOPED_TRACE(text);
    Registry("home", std::string("[lumo.ApplicationWorkParameters\\main]\nIsOutputErrorInfo=") + text + "\n");
    EXPECT_FALSE(Store().ErrorReportSwitch());
  }
  Registry("etc1", "[Software\\Brisantel\\lumo]\nCatalog=\n");
  EXPECT_EQ(Store().InstallDirectory(), std::nullopt);  // empty is as good as missing
}

TEST_F(SettingsFilesTest, WineForWindowsProgramsIsTheUsersChoiceAndOffByDefault) {
  EXPECT_FALSE(Store().RunWindowsProgramsWithWine());
  // This file stays in place during the loop below. The "0", "yes" and empty cases therefore also
  // show that an unusable user value does not fall back to the machine-wide 1.
  Registry("etc1", "[lumo.ApplicationWorkParameters\\main]\nRunWindowsProgramsWithWine=1\n");
  EXPECT_FALSE(Store().RunWindowsProgramsWithWine()) << "a machine-wide value does not count";
  struct Case {
    const char* text;
    bool on;
  } cases[] = {{"1", true}, {" 2", true}, {"0", false}, {"yes", false}, {"", false}};
  for (const Case& c : cases) {
    Registry("home",
             std::string("[lumo.ApplicationWorkParameters\\main]\nRunWindowsProgramsWithWine=") + c.text + "\n");
    EXPECT_EQ(Store().RunWindowsProgramsWithWine(), c.on) << c.text;
  }
}

// One slash or backslash goes from the end, so "/opt/t//" keeps its first one, and a lone "/"
// stays because nothing would be left of it. Quotes have to go before the separator: in "/opt/q/"
// with quotes around it, the last character would otherwise be the quote and the slash would
// survive.
TEST_F(SettingsFilesTest, CatalogLosesOneTrailingSeparator) {
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {
      {"D:\\title\\", "D:\\title"},
      {"D:\\title", "D:\\title"},
      {"/opt/t/", "/opt/t"},
      {"/opt/t//", "/opt/t/"},
      {"/", "/"},
      {"\"/opt/q/\"", "/opt/q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Section and key are spelled in another case than elsewhere, with blanks around the equals
    // sign, so the lookup has to ignore both.
    Registry("etc1", std::string("[software\\brisantel\\LUMO]\ncatalog = ") + c.value + "\n");
    EXPECT_EQ(Store().InstallDirectory(), c.expected);
  }
}

TEST_F(SettingsFilesTest, FirstMachineDirectoryWithTheValueWins) {
  // The section exists in etc1 but lacks Catalog: the search goes on for the single value, not for
  // the first file or section found.
  Registry("etc1", "[Software\\Brisantel\\lumo]\nOther=1\n");
  Registry("etc2", "[Software\\Brisantel\\lumo]\nCatalog=/second\n");
  EXPECT_EQ(Store().InstallDirectory(), "/second");
  Registry("etc1", "[Software\\Brisantel\\lumo]\nCatalog=/first\n");
  EXPECT_EQ(Store().InstallDirectory(), "/first");
}

TEST(SettingsEnvironmentTest, XdgDirectoriesAndDefaults) {
  {
    // The relative entry is dropped, and so is the empty one after the last colon, which leaves /a
    // and /b in their order.
    ScopedEnv env{{"XDG_CONFIG_DIRS", "/a:relative:/b:"}, {"XDG_CONFIG_HOME", "/home/me/cfg"}};
    CSettingsStore store = CSettingsStore::FromEnvironment();
    EXPECT_EQ(store.MachineDirs(), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(store.UserDir(), "/home/me/cfg");
  }
  {
    // A relative XDG_CONFIG_HOME counts as unset, so the user's directory is built from HOME. The
    // block above has already put its own variables back.
    ScopedEnv env{{"XDG_CONFIG_DIRS", std::nullopt}, {"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/me"}};
    CSettingsStore store = CSettingsStore::FromEnvironment();
    EXPECT_EQ(store.MachineDirs(), (std::vector<std::string>{"/etc/xdg"}));
    EXPECT_EQ(store.UserDir(), "/home/me/.config");
  }
}

}  // namespace
}  // namespace lumo
