#include "shell/install_layout.h"

#include <gtest/gtest.h>

#include "framework/messages.h"
#include "shell_test_support.h"

namespace lumo::test {
namespace {

TEST(InstallLayoutTest, DataIsFoundBesideTheInstalledProgramOrInTheBuildFolder) {
  TempDir dir;
  dir.Mkdir("usr/bin");
  dir.Mkdir("usr/share/locale");
  dir.Mkdir("build/locale");
  dir.Mkdir("opt/bin");
  struct Case {
    std::string programFolder, expected;
  } cases[] = {
      {dir.Str() + "/usr/bin", dir.Str() + "/usr/share/locale"},
      {dir.Str() + "/usr/bin/", dir.Str() + "/usr/share/locale"},
      {dir.Str() + "/build", dir.Str() + "/build/locale"},
      {dir.Str() + "/opt/bin", ""},  // installed without catalogues
  };
  for (const auto& c : cases) EXPECT_EQ(InstalledDataFolder(c.programFolder, "locale", "locale"), c.expected) << c.programFolder;
}

TEST(InstallLayoutTest, OnlyChineseLanguagesLoadACatalogue) {
  EXPECT_EQ(MessageLanguage(0x0804), "zh_CN");
  EXPECT_EQ(MessageLanguage(0x0404), "zh_CN");
  EXPECT_EQ(MessageLanguage(0x0409), "");
  EXPECT_EQ(MessageLanguage(0), "");
  TempDir dir;
  EXPECT_FALSE(LoadMessages(dir.Str(), 0x0804));  // no catalogue there: the English texts
  EXPECT_STREQ(Tr("Usage:"), "Usage:");
}

}  // namespace
}  // namespace lumo::test
