/*
 * Checks how the text of AddIn.ini turns into plug-in records and how the host then finds a
 * plug-in for an address. Table cases write a small registry into a scratch title folder, read it
 * back with ReadPluginRegistry and compare the records field by field; separate tests cover the
 * length, count and file size limits. The host tests go through LoadRegistry instead and look at
 * FindPluginForUrl or at the message boxes the fake platform collected. There the platform is
 * created before the manager, so it also outlives it.
 */
#include "plugins/plugin_registry.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "framework/profile.h"
#include "framework/text.h"
#include "plugin_test_support.h"
#include "plugins/plugin_manager.h"

namespace lumo {
namespace {

using test::TitleWithComponents;

struct ExpectedRecord {
  std::string name, dll, init;
  std::vector<std::string> protocols;
};

struct RegistryCase {
  const char* label;
  const char* file;  // AddIn.ini in UTF-8; null: no file
  bool gbk;          // written in GBK instead
  // In list order. An empty vector means no record at all, which is not the same as a record
  // filled with the placeholder name.
  std::vector<ExpectedRecord> expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo(const RegistryCase& c, std::ostream* os) { *os << c.label; }

// Alpha's protocol list ends with a semicolon and Beta's does not, so the same "mail" is expected
// for Alpha but dropped for Beta.
const char* kTwoPlugins =
    "[插件数目]\n插件数目=2\n"
    "[插件列表]\n0=Alpha\n1=Beta\n"
    "[Alpha]\nDLL文件名=alpha.so\nDLL对应的初始化文件=alpha.ini\nDLL处理的协议=alpha;mail;\n"
    "[Beta]\nDLL文件名=beta.so\nDLL对应的初始化文件=beta.ini\nDLL处理的协议=news;mail\n";

class PluginRegistryTest : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(PluginRegistryTest, ReadsTheRecords) {
  const RegistryCase& c = GetParam();
  TitleWithComponents title;
  // Created even when no file is written, so that "no_file" tests a missing file and not a missing
  // folder.
  std::filesystem::create_directories(title.Components());
  // WriteRegistry stores the bytes as given, so the conversion to GBK has to happen before the
  // call.
  if (c.file) title.WriteRegistry(c.gbk ? Utf8ToGbk(c.file) : std::string(c.file));

  std::vector<PluginRecord> records = ReadPluginRegistry(title.BasePath());
  // Fatal on a mismatch, because the loop uses one index for both vectors.
  ASSERT_EQ(records.size(), c.expected.size());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].pluginName, c.expected[i].name);
    EXPECT_EQ(records[i].dllFileName, c.expected[i].dll);
    EXPECT_EQ(records[i].initFileName, c.expected[i].init);
    EXPECT_EQ(records[i].protocolList, c.expected[i].protocols);
    // Reading the registry loads no library: the flags stay zero and the handle stays null.
    EXPECT_EQ(records[i].compatFlags, 0u);
    EXPECT_EQ(records[i].libraryHandle, nullptr);
  }
}

// The record for a slot that the count promises but the list section lacks, as slot 1 in
// "missing_entry_and_keys".
const ExpectedRecord kUnnamed{"无名字", "无名字", "无名字", {}};

// A count of " 1x" gives one record, since the blank is skipped and reading stops at the x, while
// "many" and "-2" give none. Section "[p]" serves the plug-in named P. The list ";a;;b" yields "",
// "a" and "", because b has no semicolon after it. Duplicate names are kept as two records filled
// from the same section.
INSTANTIATE_TEST_SUITE_P(
    Cases, PluginRegistryTest,
    ::testing::Values(
        RegistryCase{"no_file", nullptr, false, {}}, RegistryCase{"no_count", "[插件列表]\n0=Alpha\n", false, {}},
        RegistryCase{"count_not_a_number", "[插件数目]\n插件数目=many\n[插件列表]\n0=A\n", false, {}},
        RegistryCase{"negative_count", "[插件数目]\n插件数目=-2\n[插件列表]\n0=A\n", false, {}},
        RegistryCase{
            "utf8",
            kTwoPlugins,
            false,
            {{"Alpha", "alpha.so", "alpha.ini", {"alpha", "mail"}}, {"Beta", "beta.so", "beta.ini", {"news"}}}},
        RegistryCase{
            "gbk",
            kTwoPlugins,
            true,
            {{"Alpha", "alpha.so", "alpha.ini", {"alpha", "mail"}}, {"Beta", "beta.so", "beta.ini", {"news"}}}},
        RegistryCase{"names_match_without_ascii_case",
                     "[插件数目]\n插件数目= 1x\n[插件列表]\n0=P\n[p]\ndll文件名=P.SO\nDll对应的初始化文件=p.ini\n"
                     "DLL处理的协议=;\n",
                     false,
                     {{"P", "P.SO", "p.ini", {""}}}},
        RegistryCase{"missing_entry_and_keys",
                     "[插件数目]\n插件数目=2\n[插件列表]\n0=Only\n",
                     false,
                     {{"Only", "无名字", "无名字", {}}, kUnnamed}},
        RegistryCase{"protocols_with_empty_tokens",
                     "[插件数目]\n插件数目=1\n[插件列表]\n0=P\n[P]\nDLL处理的协议=;a;;b\n",
                     false,
                     {{"P", "无名字", "无名字", {"", "a", ""}}}},
        RegistryCase{
            "quoted_and_blank_values",
            "[插件数目]\n插件数目=1\n[插件列表]\n0 = \"My Plugin\" \n[My Plugin]\nDLL文件名 = \"my plugin.so\"\n"
            "DLL处理的协议=无名字\n",
            false,
            {{"My Plugin", "my plugin.so", "无名字", {}}}},
        RegistryCase{"duplicate_names",
                     "[插件数目]\n插件数目=2\n[插件列表]\n0=Same\n1=Same\n[Same]\nDLL文件名=same.so\n",
                     false,
                     {{"Same", "same.so", "无名字", {}}, {"Same", "same.so", "无名字", {}}}},
        RegistryCase{"long_names_kept_whole",
                     "[插件数目]\n插件数目=1\n[插件列表]\n0=AVeryLongPluginNameOfMoreThanNineteenBytes\n"
                     "[AVeryLongPluginNameOfMoreThanNineteenBytes]\nDLL处理的协议=averylongprotocolnamepastthelimit;\n",
                     false,
                     {{"AVeryLongPluginNameOfMoreThanNineteenBytes",
                       "无名字",
                       "无名字",
                       {"averylongprotocolnamepastthelimit"}}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PluginRegistry, ValuesAreCutAt253Bytes) {
  TitleWithComponents title;
  // The value is 300 bytes long and comes back as 253; the record itself is still returned.
  title.WriteRegistry("[插件数目]\n插件数目=1\n[插件列表]\n0=P\n[P]\nDLL文件名=" + std::string(300, 'x') + "\n");
  auto records = ReadPluginRegistry(title.BasePath());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].dllFileName, std::string(253, 'x'));
}

TEST(PluginRegistry, AHugeCountIsCapped) {
  TitleWithComponents title;
  // The count is the largest 32-bit signed integer, yet the result stops at kMaxRegistryEntries.
  // Slot 0 has its entry and the last slot gets the placeholder.
  title.WriteRegistry("[插件数目]\n插件数目=2147483647\n[插件列表]\n0=P\n");
  auto records = ReadPluginRegistry(title.BasePath());
  ASSERT_EQ(records.size(), static_cast<size_t>(kMaxRegistryEntries));
  EXPECT_EQ(records[0].pluginName, "P");
  EXPECT_EQ(records.back().pluginName, "无名字");
}

// A semicolon ends a protocol instead of separating two, so a lone one gives a single empty
// protocol. The placeholder means "no list" when it is the entire value; followed by a semicolon
// it is an ordinary protocol.
TEST(PluginRegistry, ProtocolListParsing) {
  EXPECT_EQ(ParseProtocolList("news;mail"), std::vector<std::string>{"news"});
  EXPECT_EQ(ParseProtocolList(";"), std::vector<std::string>{""});
  EXPECT_EQ(ParseProtocolList(""), std::vector<std::string>{});
  EXPECT_EQ(ParseProtocolList("无名字"), std::vector<std::string>{});
  EXPECT_EQ(ParseProtocolList("无名字;"), std::vector<std::string>{"无名字"});
}

// Lookup through the host, over one registry: first record and first protocol win, the
// scheme is lower-cased, a protocol written in upper case never matches, and an empty
// protocol matches every address without "://".
TEST(PluginRegistry, FindPluginForUrl) {
  test::FakePlatform platform;
  TitleWithComponents title;
  title.WriteRegistry(
      "[插件数目]\n插件数目=3\n[插件列表]\n0=First\n1=Second\n2=Empty\n"
      "[First]\nDLL处理的协议=abc;news;\n"
      "[Second]\nDLL处理的协议=abc;XYZ;mail;\n"
      "[Empty]\nDLL处理的协议=;\n");
  CPluginManager host;
  host.LoadRegistry(title.BasePath());

  struct Lookup {
    const char* url;
    const char* plugin;  // null: no match
  };
  const Lookup lookups[] = {
      {"ABC://X", "First"},    {"abc://x", "First"}, {"NEWS://A/B", "First"}, {"MAIL://ME", "Second"},
      {"XYZ://A", nullptr},    {"xyz://a", nullptr}, {"PAGE.HTM", "Empty"},   {"://X", "Empty"},
      {"HTTP://WEB", nullptr}, {"ABC:/X", "Empty"},
  };
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(l.url);
    // A preset value shows that a failed lookup leaves the output argument alone.
    std::string name = "unchanged";
    EXPECT_EQ(host.FindPluginForUrl(l.url, name), l.plugin != nullptr);
    EXPECT_EQ(name, l.plugin ? l.plugin : "unchanged");
  }
}

TEST(PluginRegistry, NoRegistryFileMeansNoPlugin) {
  test::FakePlatform platform;
  TitleWithComponents title;
  CPluginManager host;
  EXPECT_FALSE(host.LoadRegistry(title.BasePath()));
  EXPECT_TRUE(host.Records().empty());
  std::string name = "unchanged";
  EXPECT_FALSE(host.FindPluginForUrl("ABC://X", name));
  EXPECT_FALSE(host.FindPluginForUrl("PAGE.HTM", name));
  EXPECT_EQ(name, "unchanged");
  EXPECT_TRUE(platform.messageBoxes.empty());
}

TEST(PluginRegistry, TheBasePathIsShownWhileErrorsAreReported) {
  test::FakePlatform platform;
  TitleWithComponents title;
  CPluginManager host;
  // The value before any load; LoadRegistry replaces it even though this title has no registry
  // file.
  EXPECT_EQ(host.BasePath(), "Component");
  host.SetErrorReport(true);
  host.LoadRegistry(title.BasePath());
  EXPECT_EQ(host.BasePath(), title.BasePath());
  // One box only: a missing registry is not reported as an error, unlike an oversized one.
  ASSERT_EQ(platform.messageBoxes.size(), 1u);
  EXPECT_EQ(platform.messageBoxes[0].text, "The plug-in base path is " + title.BasePath());
}

// A registry of 1000 plug-ins padded to megabytes is read from one reading of the file (each
// value used to read the whole file again: four thousand readings).
TEST(PluginRegistry, ALargeRegistryIsReadOnce) {
  TitleWithComponents title;
  std::string text = "[插件数目]\n插件数目=1000\n[插件列表]\n";
  for (int i = 0; i < 1000; ++i) text += std::to_string(i) + "=P" + std::to_string(i) + "\n";
  // Holds no equals sign, so it adds bytes but no key. A thousand of these 3202-byte lines make
  // 3,202,000 bytes, already above the 3,145,728 of the lower bound asserted below.
  const std::string padding = ";" + std::string(3200, '-') + "\n";
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    text += "[P" + n + "]\nDLL文件名=p" + n + ".so\nDLL对应的初始化文件=p" + n + ".ini\nDLL处理的协议=p" + n + ";\n" +
            padding;
  }
  ASSERT_LT(text.size(), kMaxProfileBytes);
  ASSERT_GT(text.size(), size_t{3} << 20);
  title.WriteRegistry(text);
  // The counter is static and earlier tests add to it, so only the difference counts.
  const std::uint64_t before = CProfileFile::ReadCount();
  // Starts as true so that the check below proves the reader cleared it.
  bool refused = true;
  auto records = ReadPluginRegistry(title.BasePath(), &refused);
  EXPECT_EQ(CProfileFile::ReadCount() - before, 1u);
  EXPECT_FALSE(refused);
  ASSERT_EQ(records.size(), 1000u);
  EXPECT_EQ(records[999].pluginName, "P999");
  EXPECT_EQ(records[999].dllFileName, "p999.so");
  EXPECT_EQ(records[999].initFileName, "p999.ini");
  EXPECT_EQ(records[999].protocolList, std::vector<std::string>{"p999"});
}

// A file too large to be a registry gives no plug-in; the host says so when its error switch
// is on.
TEST(PluginRegistry, AnOversizedRegistryIsRefusedWithAMessage) {
  TitleWithComponents title;
  // The part before the padding is a valid registry with one plug-in, so an empty result means the
  // whole file was refused, not read up to the limit.
  title.WriteRegistry("[插件数目]\n插件数目=1\n[插件列表]\n0=P\n[P]\nDLL文件名=p.so\n;" +
                      std::string(kMaxProfileBytes, '-') + "\n");
  bool refused = false;
  EXPECT_TRUE(ReadPluginRegistry(title.BasePath(), &refused).empty());
  EXPECT_TRUE(refused);
  for (bool report : {false, true}) {
    SCOPED_TRACE(report);
    // A new platform and host for each round, so boxes from one setting cannot be counted in the
    // other.
    test::FakePlatform platform;
    CPluginManager host;
    host.SetErrorReport(report);
    EXPECT_FALSE(host.LoadRegistry(title.BasePath()));
    EXPECT_TRUE(host.Records().empty());
    std::vector<std::string> boxes;
    for (const auto& box : platform.messageBoxes) boxes.push_back(box.text);
    if (!report) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 2u);  // the base path, then the refusal
      EXPECT_EQ(boxes[1],
                "The plug-in registry file " + title.BasePath() + "\\AddIn.ini is too large and was not read");
    }
  }
}

}  // namespace
}  // namespace lumo
