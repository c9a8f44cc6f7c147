// The profile reader against the classic reader's rules: what start.ini and AddIn.ini of
// existing titles rely on.
#include "framework/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/text.h"
#include "framework/trace.h"
#include "temp_dir.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

class ProfileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }

  test::TempDir temp_;
  fs::path dir_ = temp_.Path();
};

// A start.ini as titles write it: mixed case, blanks, quotes, comments, a repeated key and a
// repeated section, CRLF line ends.
constexpr const char* kStartIni =
    "; title configuration\r\n"
    "[StatusName]\r\n"
    "StatusName = \"Atlas of Birds\" \r\n"
    "\r\n"
    "[MIDI]\r\n"
    "  FileName   =   bg.mid  \r\n"
    "filename=second.mid\r\n"
    "single='quoted'\r\n"
    "lonequote=\"half\r\n"
    "mismatched=\"a'\r\n"
    "inner=\"a\"b\"\r\n"
    "twice=\"\"x\"\"\r\n"
    ";filename=commented.mid\r\n"
    "empty=\r\n"
    "blank=    \r\n"
    "[ MAINWIN ]\r\n"
    "SizeX=1024\r\n"
    "SizeY= 768px\r\n"
    "Neg=-12\r\n"
    "Plus=+7\r\n"
    "Hex=0x10\r\n"
    "Word=abc\r\n"
    "Quoted=\"800\"\r\n"
    "Big=99999999999\r\n"
    "Empty=\r\n"
    "[midi]\r\n"
    "late=found only in the second MIDI section\r\n";

TEST_F(ProfileTest, StringsFollowTheClassicRules) {
  const std::string ini = Write("start.ini", kStartIni);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"STATUSNAME", "StatusName", "Atlas of Birds"},  // section case, quotes and blanks
      {"statusname", "STATUSNAME", "Atlas of Birds"},
      {"MIDI", "filename", "bg.mid"},       // first occurrence of the key wins
      {"  midi ", " FILENAME ", "bg.mid"},  // blanks around the caller's names too
      {"MIDI", "single", "quoted"},         // single quotes are a pair as well
      {"MIDI", "lonequote", "\"half"},      // no closing quote: kept
      {"MIDI", "mismatched", "\"a'"},       // different quotes are no pair
      {"MIDI", "inner", "a\"b"},            // only the outer pair goes
      {"MIDI", "twice", "\"x\""},           // one pair only
      {"MIDI", "empty", ""},
      {"MIDI", "blank", ""},
      {"MIDI", "late", "default"},   // only the first section of a name is searched
      {"MAINWIN", "SizeX", "1024"},  // "[ MAINWIN ]" names MAINWIN
      {"MIDI", "missing", "default"},
      {"NOSECTION", "filename", "default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "default", ini), c.expected);
  }
}

TEST_F(ProfileTest, IntegersReadLikeAtoi) {
  const std::string ini = Write("start.ini", kStartIni);
  struct Case {
    const char* key;
    int expected;
  } cases[] = {
      {"SizeX", 1024},
      {"SizeY", 768},
      {"Neg", -12},
      {"Plus", 7},
      {"Hex", 0},
      {"Word", 0},
      {"Quoted", 800},
      {"Big", 2147483647},
      // An empty value is no number: the default, as the classic reader gives.
      {"Empty", 55},
      {"Missing", 55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(GetPrivateProfileInt("mainwin", c.key, 55, ini), c.expected);
  }
  EXPECT_EQ(GetPrivateProfileInt("NOSECTION", "SizeX", -1, ini), -1);
}

TEST_F(ProfileTest, MissingFileGivesDefaults) {
  const std::string missing = (dir_ / "none.ini").string();
  EXPECT_EQ(GetPrivateProfileString("MIDI", "filename", "x.mid", missing), "x.mid");
  EXPECT_EQ(GetPrivateProfileInt("MAINWIN", "SizeX", 3, missing), 3);
  // A directory is no file either.
  EXPECT_EQ(GetPrivateProfileString("MIDI", "filename", "d", dir_.string()), "d");
}

TEST_F(ProfileTest, FileNameMatchesWithoutRegardToCaseOrSeparator) {
  fs::create_directories(dir_ / "Title");
  Write("Title/Start.INI", "[MIDI]\nfilename=bg.mid\n");
  EXPECT_EQ(GetPrivateProfileString("MIDI", "filename", "", (dir_ / "title\\start.ini").string()), "bg.mid");
}

TEST_F(ProfileTest, GbkAndUtf8FilesReadAsUtf8) {
  const std::string caption = "鸟类图鉴";
  const std::string gbk = Write("gbk.ini", "[STATUSNAME]\r\nStatusName=" + Utf8ToGbk(caption) + "\r\n");
  const std::string utf8 = Write("utf8.ini", "[STATUSNAME]\nStatusName=" + caption + "\n");
  const std::string bom = Write("bom.ini", "\xEF\xBB\xBF[STATUSNAME]\nStatusName=" + caption + "\n");
  for (const std::string& file : {gbk, utf8, bom}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(GetPrivateProfileString("STATUSNAME", "StatusName", "", file), caption);
  }
  // A GBK key name is matched after conversion as well.
  const std::string gbkKey = Write("gbkkey.ini", "[" + Utf8ToGbk("音乐") + "]\n" + Utf8ToGbk("文件") + "=a.mid\n");
  EXPECT_EQ(GetPrivateProfileString("音乐", "文件", "", gbkKey), "a.mid");
}

TEST_F(ProfileTest, ValueIsCutToTheBufferAtACharacterBoundary) {
  const std::string ini = Write("long.ini", "[S]\nascii=abcdefgh\nwide=中文字\n");
  EXPECT_EQ(GetPrivateProfileString("S", "ascii", "", ini, 5), "abcd");
  // "中" is 3 bytes: a buffer of 5 holds 4 bytes, which end inside "文".
  EXPECT_EQ(GetPrivateProfileString("S", "wide", "", ini, 5), "中");
  EXPECT_EQ(GetPrivateProfileString("S", "wide", "", ini, 10), "中文字");
  EXPECT_EQ(GetPrivateProfileString("S", "ascii", "", ini, 1), "");
  EXPECT_EQ(GetPrivateProfileString("S", "missing", "defaultvalue", ini, 4), "def");
}

TEST_F(ProfileTest, OddLinesNeverBreakTheReader) {
  const std::string ini = Write("odd.ini",
                                "garbage before any section\n"
                                "=no key\n"
                                "[S]\n"
                                "novalue\n"
                                "key=a=b\n"
                                "[unclosed\n"
                                "k=in unclosed\n"
                                "[]\n"
                                "x=1\n"
                                "\n");
  EXPECT_EQ(GetPrivateProfileString("S", "novalue", "d", ini), "");  // a line without "=" is a key
  EXPECT_EQ(GetPrivateProfileString("S", "key", "", ini), "a=b");    // the first "=" separates
  EXPECT_EQ(GetPrivateProfileString("unclosed", "k", "", ini), "in unclosed");
  EXPECT_EQ(GetPrivateProfileString("S", "k", "d", ini), "d");  // the section ended at "[unclosed"
  const std::string empty = Write("empty.ini", "");
  EXPECT_EQ(GetPrivateProfileString("S", "k", "d", empty), "d");
  const std::string binary = Write("binary.ini", std::string("\0\xff\xfe\n[S]\nk=v\n", 12));
  EXPECT_EQ(GetPrivateProfileString("S", "k", "d", binary), "v");
}

// A configuration file is a few kilobytes; one past the limit is refused whole (traced, read
// as a missing file) without being read to its end, one at the limit is read.
TEST_F(ProfileTest, AFileOverTheSizeLimitIsRefused) {
  const std::string head = "[MIDI]\nfilename=bg.mid\n";
  auto padded = [&](size_t size) { return head + std::string(size - head.size() - 1, ';') + "\n"; };
  const std::string atLimit = Write("limit.ini", padded(kMaxProfileBytes));
  const std::string over = Write("over.ini", padded(kMaxProfileBytes + 1));
  Trace::CaptureInMemory();
  EXPECT_EQ(GetPrivateProfileString("MIDI", "filename", "d", atLimit), "bg.mid");
  EXPECT_FALSE(CProfileFile(atLimit).Refused());
  EXPECT_TRUE(Trace::Captured().empty());

  const CProfileFile refused(over);
  EXPECT_TRUE(refused.Refused());
  EXPECT_EQ(refused.GetString("MIDI", "filename", "d"), "d");
  EXPECT_EQ(GetPrivateProfileInt("MIDI", "filename", 5, over), 5);
  const std::vector<std::string> lines = Trace::Captured();
  Trace::Close();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\"ev\":\"profile.refused\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("over.ini"), std::string::npos) << lines[0];
  EXPECT_FALSE(CProfileFile((dir_ / "none.ini").string()).Refused());
}

// One reading answers any number of keys, by the same rules as the single reads; the next
// reading sees the file as it is then (same size, new content).
TEST_F(ProfileTest, OneReadingAnswersEveryKeyAndAChangedFileIsSeen) {
  std::string text = "[List]\n";
  for (int i = 0; i < 1000; ++i) text += std::to_string(i) + " = \"entry" + std::to_string(i) + "\"\n";
  text += "0=late duplicate\n[LIST]\n1000=in a second List section\n[Other]\nK=v\n";
  const std::string ini = Write("big.ini", text);

  const std::uint64_t before = CProfileFile::ReadCount();
  const CProfileFile file(ini);
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(file.GetString("list", std::to_string(i), "-"), "entry" + std::to_string(i)) << i;
  EXPECT_EQ(file.GetString("LIST", "1000", "-"), "-");
  EXPECT_EQ(file.GetString("other", "k", "-"), "v");
  EXPECT_EQ(file.GetInt("List", "7", 0), 0);  // "entry7" is no number
  EXPECT_EQ(CProfileFile::ReadCount() - before, 1u);

  Write("big.ini", ReplaceAll(text, "K=v", "K=w"));
  EXPECT_EQ(file.GetString("other", "k", "-"), "v");  // the reading made before keeps its answer
  EXPECT_EQ(CProfileFile(ini).GetString("other", "k", "-"), "w");
  EXPECT_EQ(GetPrivateProfileString("other", "k", "-", ini), "w");
}

}  // namespace
}  // namespace lumo
