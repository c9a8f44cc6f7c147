// The tables of old media players and media files that the page script and the media window
// read.
#include "media/legacy_players.h"

#include <gtest/gtest.h>

#include "media/missing_plugin.h"

namespace lumo::test {
namespace {

TEST(MediaKindTest, ByExtensionInAnyCaseWithQueryAndBackslashes) {
  const struct {
    const char* path;
    MediaKind kind;
  } cases[] = {
      {"clip.avi", MediaKind::kVideo},        {"file:///t/Movie/CLIP.MPG", MediaKind::kVideo},
      {"a\\b\\intro.Wmv", MediaKind::kVideo}, {"v.asf?x=1#t", MediaKind::kVideo},
      {"real.rm", MediaKind::kVideo},         {"q.mov", MediaKind::kVideo},
      {"music.mid", MediaKind::kAudio},       {"x.MIDI", MediaKind::kAudio},
      {"ding.wav", MediaKind::kAudio},        {"song.wma", MediaKind::kAudio},
      {"s.mp3", MediaKind::kAudio},           {"page.htm", MediaKind::kNone},
      {"movie.swf", MediaKind::kNone},        {"folder.avi/page.htm", MediaKind::kNone},
      {"noextension", MediaKind::kNone},      {"", MediaKind::kNone},
  };
  // Only the last dot of the last path part counts, so "folder.avi/page.htm" is a page and no
  // video, and whatever follows a question mark is cut off first: "v.asf?x=1#t" is read as
  // "v.asf". The path is printed because the loop would not otherwise show which row failed.
  for (const auto& c : cases) EXPECT_EQ(MediaKindOfPath(c.path), c.kind) << c.path;
}

TEST(MediaPlayerClassTest, FoundInEveryWayPagesWriteTheClassId) {
  // The prefix, the braces, the blanks around the id and the letter case may all vary and still
  // lead to the same entry.
  for (const char* id : {"clsid:22D6F312-B0F6-11D0-94AB-0080C74C7E95", "CLSID:{22d6f312-b0f6-11d0-94ab-0080c74c7e95}",
                         "22D6F312-B0F6-11D0-94AB-0080C74C7E95", " clsid: 22D6F312-B0F6-11D0-94AB-0080C74C7E95 "}) {
    const MediaPlayerClass* c = FindMediaPlayerClass(id);
    ASSERT_NE(c, nullptr) << id;
    EXPECT_STREQ(c->name, "Windows Media Player 6.4");
  }
  // Asserted, not just expected, because the next line reads through the pointer.
  ASSERT_NE(FindMediaPlayerClass("clsid:6BF52A52-394A-11d3-B153-00C04F79FAA6"), nullptr);
  EXPECT_STREQ(FindMediaPlayerClass("clsid:6BF52A52-394A-11d3-B153-00C04F79FAA6")->sourceParams.front(), "URL");
  EXPECT_NE(FindMediaPlayerClass("clsid:CFCDAA03-8BE4-11cf-B84B-0020AFBBCCFA"), nullptr);
  EXPECT_NE(FindMediaPlayerClass("clsid:02BF25D5-8C17-4B23-BC80-D3488ABDDC6B"), nullptr);
  // Flash is no media player.
  EXPECT_EQ(FindMediaPlayerClass("clsid:D27CDB6E-AE6D-11CF-96B8-444553540000"), nullptr);
}

TEST(MediaPlayerClassTest, TheScriptsTablesNameEveryPlayerAndExtension) {
  // The JSON is searched as text, not parsed. Each class id must appear in it exactly as the table
  // spells it, letter case included, and the quotes keep "avi" from matching inside a longer word.
  std::string json = PageMediaTablesJson();
  for (const auto& c : MediaPlayerClasses())
    EXPECT_NE(json.find(std::string("\"") + c.classId + "\""), std::string::npos);
  EXPECT_NE(json.find("\"avi\""), std::string::npos);
  EXPECT_NE(json.find("\"mid\""), std::string::npos);
  EXPECT_EQ(json.front(), '{');
  EXPECT_EQ(json.back(), '}');
}

TEST(MissingPluginTest, ThePackageOfWhatIsMissing) {
  // Takes the full installer string, five fields parted by bars, as well as its bare last field.
  // What it does not know gives an empty string, so a caller has to be ready for a decoder without
  // a package.
  EXPECT_EQ(DebianPackageForMissingPlugin(
                "gstreamer|1.0|lumo|Windows Media Video 8 decoder|decoder-video/x-wmv, wmvversion=(int)2"),
            "gstreamer1.0-libav");
  EXPECT_EQ(DebianPackageForMissingPlugin("decoder-application/vnd.rn-realmedia"), "gstreamer1.0-plugins-ugly");
  EXPECT_EQ(DebianPackageForMissingPlugin("Unknown decoder"), "");
}

}  // namespace
}  // namespace lumo::test
