/*
 * Covers how the shell finds its message catalogue and what its texts become with and without one.
 * A folder is looked up relative to the program, a language number selects the catalogue name, and
 * LoadMessages then changes what Tr and Trf return. The loaded catalogue is state shared by the
 * whole process, so a test that loads one has to drop it again.
 */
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
    // A program in usr/bin finds usr/share/locale next to its own folder, with or without a
    // trailing slash, while one in the build folder finds locale directly below it. The answer is
    // empty when neither folder exists.
    std::string programFolder, expected;
  } cases[] = {
      {dir.Str() + "/usr/bin", dir.Str() + "/usr/share/locale"},
      {dir.Str() + "/usr/bin/", dir.Str() + "/usr/share/locale"},
      {dir.Str() + "/build", dir.Str() + "/build/locale"},
      {dir.Str() + "/opt/bin", ""},  // installed without catalogues
  };
  for (const auto& c : cases)
    EXPECT_EQ(InstalledDataFolder(c.programFolder, "locale", "locale"), c.expected) << c.programFolder;
}

TEST(InstallLayoutTest, OnlyChineseLanguagesLoadACatalogue) {
  EXPECT_EQ(MessageLanguage(0x0804), "zh_CN");
  // Both Chinese numbers lead to the one catalogue there is; an empty name means that none is to
  // be loaded.
  EXPECT_EQ(MessageLanguage(0x0404), "zh_CN");
  EXPECT_EQ(MessageLanguage(0x0409), "");
  EXPECT_EQ(MessageLanguage(0), "");
  TempDir dir;
  EXPECT_FALSE(LoadMessages(dir.Str(), 0x0804));  // no catalogue there: the English texts
  // Without a catalogue Tr hands back its argument, so the English text is both the key and the
  // fallback.
  EXPECT_STREQ(Tr("Usage:"), "Usage:");
}

}  // namespace
}  // namespace lumo::test

namespace lumo::test {
namespace {

// The Chinese catalogue built from po/zh_CN.po gives the Windows shell's own texts exactly.
TEST(ChineseCatalogueTest, GivesTheWindowsShellsTextsExactly) {
  // Stops here when the catalogue has not been built, since each comparison below would then fail
  // with the English text.
  ASSERT_TRUE(LoadMessages(std::string(LUMO_BINARY_DIR) + "/locale", 0x0804)) << "build the lumo_messages target";
  struct Case {
    const char* english;
    const char* chinese;
  } cases[] = {
      {"This system needs a display resolution of 1024*768; changing it automatically failed",
       "该系统需要显示器的分辨率为：1024*768，自动修改失败"},
      {"The install path could not be read from the registry; if the title runs from a CD, its history may be "
       "recorded incompletely",
       "无法从注册表读取安装路径信息，如果目前是从光盘上运行，则可能会导致历史信息记录不完整"},
      {"The plug-in base path is %s", "插件基础路径是%s"},
      {"The plug-in %s is loaded already", "%s插件被重复装载"},
      {"The plug-in %s could not be loaded", "%s插件装载失败"},
      {"The plug-in %s could not be initialised", "%s插件初始化失败"},
      {"Web page files (*.htm)", "网页文件 (*.htm)"},
  };
  for (const auto& c : cases) EXPECT_STREQ(Tr(c.english), c.chinese);
  // The argument goes wherever the translation has its %s, here at the start, although the English
  // text has it in the middle.
  EXPECT_EQ(Trf("The plug-in %s could not be loaded", {"Demo"}), "Demo插件装载失败");
  // Back to the English texts, which other tests in the same process compare against.
  SetMessageCatalogue(nullptr);
}

}  // namespace
}  // namespace lumo::test
