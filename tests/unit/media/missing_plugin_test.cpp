// A missing GStreamer plug-in is told to the reader once, in their language, and traced each
// time it is met.
#include "media/missing_plugin.h"

#include <gtest/gtest.h>

#include "fake_audio_player.h"
#include "fake_platform.h"
#include "framework/trace.h"
#include "media/active_movie_player.h"
#include "media/page_sounds.h"
#include "media_test_folder.h"

namespace lumo::test {
namespace {

TEST(MissingPluginNoticeTest, OneMessageNamesWhatIsMissingAndNoPluginIsNamedTwice) {
  Trace::CaptureInMemory();
  FakePlatform platform;
  ResetMissingPluginReports();
  const MissingPlugin video{"Windows Media Video 8 decoder", "decoder-video/x-wmv, wmvversion=(int)2"};
  const MissingPlugin audio{"Windows Media Audio 8 decoder", "decoder-audio/x-wma, wmaversion=(int)2"};
  const MissingPlugin real{"RealVideo 1.0 decoder", "decoder-video/x-pn-realvideo"};
  // Three calls, two messages: the first names both decoders, the second has nothing new to tell,
  // and the third leaves out the video decoder and names only the RealVideo one.
  ReportMissingPlugins({video, audio}, "intro.wmv");
  ReportMissingPlugins({video, audio}, "other.wmv");
  ReportMissingPlugins({video, real}, "real.rm");
  platform.loop.RunPending();
  ASSERT_EQ(platform.messageBoxes.size(), 2u);
  const std::string& first = platform.messageBoxes[0].text;
  EXPECT_NE(first.find("intro.wmv"), std::string::npos);
  EXPECT_NE(first.find("Windows Media Video 8 decoder"), std::string::npos);
  EXPECT_NE(first.find("Windows Media Audio 8 decoder"), std::string::npos);
  EXPECT_NE(first.find("gstreamer1.0-libav"), std::string::npos);
  // Both decoders come from the same package, so a plain list would repeat its name.
  EXPECT_EQ(first.find("libav, gstreamer1.0-libav"), std::string::npos) << "a package is named once";
  const std::string& second = platform.messageBoxes[1].text;
  EXPECT_NE(second.find("RealVideo 1.0 decoder"), std::string::npos);
  EXPECT_EQ(second.find("Windows Media Video"), std::string::npos) << "told already";
  int traced = 0;
  for (const std::string& line : Trace::Captured())
    if (line.find("\"media.missing_plugin\"") != std::string::npos) ++traced;
  // The trace does not drop repeats: three calls with two plug-ins each give 3 x 2 = 6 lines.
  EXPECT_EQ(traced, 6);
  ResetMissingPluginReports();
}

// A page sound whose stream needs a plug-in that is missing: the player's error names it, and
// the reader is told once for the file (a stream without a missing plug-in says nothing).
TEST(MissingPluginNoticeTest, APageSoundsMissingPluginIsTold) {
  Trace::CaptureInMemory();
  FakePlatform platform;
  MediaTestFolder folder;
  ResetMissingPluginReports();
  FakeAudioPlayers players;
  // Each page sound gets a control of its own from this function, all on the recording players, so
  // the test can reach the player behind a sound.
  CPageSounds sounds([&] { return std::make_unique<CActiveMoviePlayer>(players.Factory(), "page"); });
  const MissingPlugin wma{"Windows Media Audio 8 decoder", "decoder-audio/x-wma, wmaversion=(int)2"};
  // Two elements play the same file and fail alike, so the second must stay silent.
  for (const char* element : {"1", "2"}) {
    sounds.Add({"doc", element, "file:///t/p.htm", "bgsound", "file://" + folder.Path("sounds/click.wav"), {}});
    ASSERT_NE(players.Last(), nullptr);
    // Last() is the player built for the sound just added, so the error reaches that sound's
    // control. The plug-in travels inside the error, with no separate call to report it.
    players.Last()->events->OnAudioError(AudioError{AudioFault::Undecodable, "missing a plug-in", {wma}});
  }
  sounds.Add({"doc", "3", "file:///t/p.htm", "bgsound", "file://" + folder.Path("sounds/click.wav"), {}});
  // The same kind of fault but with no plug-in named: a damaged file must not be put down to a
  // missing decoder.
  players.Last()->Fail(AudioFault::Undecodable, "damaged");
  platform.loop.RunPending();
  // Three sounds failed, and one message is all that the reader gets.
  ASSERT_EQ(platform.messageBoxes.size(), 1u);
  EXPECT_NE(platform.messageBoxes[0].text.find("click.wav"), std::string::npos);
  EXPECT_NE(platform.messageBoxes[0].text.find("Windows Media Audio 8 decoder"), std::string::npos);
  EXPECT_NE(platform.messageBoxes[0].text.find("gstreamer1.0-libav"), std::string::npos);
  // Forgets what was told here, so that a later test in the same process can expect its own
  // message for this decoder.
  ResetMissingPluginReports();
}

}  // namespace
}  // namespace lumo::test
