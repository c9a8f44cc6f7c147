// A missing GStreamer plug-in is told to the reader once, in their language, and traced each
// time it is met.
#include "media/missing_plugin.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "framework/trace.h"

namespace lumo::test {
namespace {

TEST(MissingPluginNoticeTest, OneMessageNamesWhatIsMissingAndNoPluginIsNamedTwice) {
  Trace::CaptureInMemory();
  FakePlatform platform;
  ResetMissingPluginReports();
  const MissingPlugin video{"Windows Media Video 8 decoder", "decoder-video/x-wmv, wmvversion=(int)2"};
  const MissingPlugin audio{"Windows Media Audio 8 decoder", "decoder-audio/x-wma, wmaversion=(int)2"};
  const MissingPlugin real{"RealVideo 1.0 decoder", "decoder-video/x-pn-realvideo"};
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
  EXPECT_EQ(first.find("libav, gstreamer1.0-libav"), std::string::npos) << "a package is named once";
  const std::string& second = platform.messageBoxes[1].text;
  EXPECT_NE(second.find("RealVideo 1.0 decoder"), std::string::npos);
  EXPECT_EQ(second.find("Windows Media Video"), std::string::npos) << "told already";
  int traced = 0;
  for (const std::string& line : Trace::Captured())
    if (line.find("\"media.missing_plugin\"") != std::string::npos) ++traced;
  EXPECT_EQ(traced, 6);
  ResetMissingPluginReports();
}

}  // namespace
}  // namespace lumo::test
