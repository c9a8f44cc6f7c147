// A link to a media file plays the file in a window of its own; the file never becomes the
// main window's page, and a file that cannot be played says why.
#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "media/missing_plugin.h"
#include "windows/media_window_dlg.h"
#include "windows/popup_browser_dlg.h"

namespace lumo::test {
namespace {

// Answers Open with a prepared result and records the calls in order. The log is a reference to
// the test's own vector, so the entries can still be read after the player is gone; the answer is
// a copy held by each player.
class FakeVideoPlayer : public IVideoPlayer {
 public:
  FakeVideoPlayer(VideoOpenResult answer, std::vector<std::string>& log) : answer(std::move(answer)), log(log) {}
  VideoOpenResult Open(const std::string& path, int) override {
    log.push_back("Open " + path);
    return answer;
  }
  void Play() override { log.push_back("Play"); }
  void Pause() override { log.push_back("Pause"); }
  void Stop() override { log.push_back("Stop"); }
  VideoOpenResult answer;
  std::vector<std::string>& log;
};

// Replaces the video player factory so that no real decoder is needed, and keeps the event sink it
// receives, through which a test reports the end of a video itself.
class MediaLinkTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Write("unit1/c_01.htm", "<title>one</title>");
    // The name on disk differs in case from the links, which say movies/clip.avi, so a click
    // succeeds only if the lookup ignores case. The content does not matter, since the fake player
    // never reads it.
    Write("Movies/Clip.AVI", "not really a movie");
    // The record of plugins already reported outlives a single test, so it is cleared here and
    // again in TearDown. Otherwise an earlier report could suppress the message that a later test
    // counts.
    ResetMissingPluginReports();
    // The lambda reads answer when a player is created, so a test may change it at any time before
    // its click.
    platform.videoPlayers = [this](IWindowHost&, IVideoPlayerEvents& e) {
      events = &e;
      return std::make_unique<FakeVideoPlayer>(answer, log);
    };
  }
  void TearDown() override {
    ResetMissingPluginReports();
    MainWindowTest::TearDown();
  }

  // By default opening succeeds with a picture of 320 x 240, which is the window size the first
  // test expects.
  VideoOpenResult answer{true, {320, 240}, "", {}};
  std::vector<std::string> log;
  IVideoPlayerEvents* events = nullptr;
};

TEST_F(MediaLinkTest, ALinkToAMediaFilePlaysItInAWindowOfItsOwnAndIsNoPage) {
  std::optional<Rect> rect;
  bool ranModally = false;
  RunInWindow([&] {
    Browser().Click(FileUrl("unit1/c_01.htm"));
    // Posted before the click because the click returns only after the media window has ended; the
    // task runs in that window's own loop.
    platform.loop.Post([&] {
      auto* window = dynamic_cast<CMediaWindowDlg*>(CDialog::ActiveDialog());
      ASSERT_NE(window, nullptr);
      ranModally = window->IsRunning();
      rect = window->GetWindowRect();
      // The file played to its end: the window closes by itself.
      events->OnVideoEnd();
    });
    // Written in another case than the file's, as titles do.
    EXPECT_FALSE(Browser().Click(FileUrl("movies/clip.avi"))) << "the navigation is cancelled";
    for (const std::string& line : Trace::Captured()) {
      // Searching for "lip" matches both Clip and clip, so the check holds whichever spelling a
      // trace line would carry.
      if (line.find("\"ev\":\"page\"") != std::string::npos) {
        EXPECT_EQ(line.find("lip"), std::string::npos) << "the media file is not the current page: " << line;
      }
    }
    EXPECT_EQ(Browser().location, FileUrl("unit1/c_01.htm"));
  });
  EXPECT_TRUE(ranModally);
  // Stays empty if the posted task never reached the media window, which makes this the check that
  // it ran.
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->width, 320);
  EXPECT_EQ(rect->height, 240);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "Open " + title + "Movies/Clip.AVI") << "the path resolved with the title's case rules";
  EXPECT_EQ(log[1], "Play");
}

// A popup that follows its own links (NEWWIN:, NEWWIN2:, a page's window.open) plays a media
// file as the main window does: in a media window over it, the popup keeping its page.
struct PopupMediaCase {
  std::string name;
  std::string link;  // clicked in the main window's page; empty: the page calls window.open
};
void PrintTo(const PopupMediaCase& c, std::ostream* os) { *os << c.name; }

// Reuses the fake player and files of MediaLinkTest and runs the same steps for each way of
// opening a popup.
class PopupMediaLinkTest : public MediaLinkTest, public ::testing::WithParamInterface<PopupMediaCase> {};

TEST_P(PopupMediaLinkTest, ALinkToAMediaFileInAPopupPlaysInAWindowOfItsOwn) {
  Write("notes/n.htm", "<title>note</title>");
  CWnd* mediaOpener = nullptr;
  bool popupRanAfter = false;
  std::vector<std::string> popupLoaded;
  bool clickLetThrough = true;
  RunInWindow([&] {
    Browser().Click(FileUrl("unit1/c_01.htm"));
    platform.loop.Post([&] {
      auto* popup = dynamic_cast<CPopupBrowserDlg*>(CDialog::ActiveDialog());
      ASSERT_NE(popup, nullptr);
      ASSERT_FALSE(popup->request.handBack);
      FakeBrowser& inPopup = *static_cast<FakeBrowser*>(popup->browser.get());
      // Two loops are nested here. This inner task must be queued before the popup's click, which
      // blocks until the media window closes; OnVideoEnd closes it and lets the click return.
      platform.loop.Post([&] {
        auto* window = dynamic_cast<CMediaWindowDlg*>(CDialog::ActiveDialog());
        ASSERT_NE(window, nullptr) << "a media window runs over the popup";
        mediaOpener = window->GetParent();
        events->OnVideoEnd();
      });
      clickLetThrough = inPopup.Click(FileUrl("movies/clip.avi"));
      popupRanAfter = popup->IsRunning();
      // Copied while the popup is still running, because its browser belongs to it.
      popupLoaded = inPopup.loaded;
      // Ends the popup's run, so that the click or Raise in the main window can return.
      popup->EndDialog(2);
    });
    if (!GetParam().link.empty()) {
      Browser().Click(GetParam().link);
    } else {
      // An empty link stands for window.open: the request goes straight to the main window's
      // browser, with a size of 400 x 300 and -1 for no position.
      NavigationRequest request;
      request.url = FileUrl("notes/n.htm");
      request.newWindow = true;
      request.newWindowRect = {-1, -1, 400, 300};
      Browser().Raise(request);
    }
  });
  EXPECT_FALSE(clickLetThrough) << "the popup does not load the file as its page";
  EXPECT_TRUE(popupRanAfter) << "the popup stays open";
  EXPECT_NE(mediaOpener, nullptr);
  EXPECT_NE(mediaOpener, &main) << "the media window is centred over the popup";
  ASSERT_EQ(popupLoaded.size(), 1u) << "the popup loaded its own page alone";
  // Only the end is compared, since the links name the page by a relative path and the window.open
  // case by a full address.
  EXPECT_NE(popupLoaded[0].find("notes/n.htm"), std::string::npos);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "Open " + title + "Movies/Clip.AVI");
  EXPECT_EQ(log[1], "Play");
  EXPECT_EQ(main.session.currentPagePath, "unit1\\c_01.htm");
}

INSTANTIATE_TEST_SUITE_P(Popups, PopupMediaLinkTest,
                         ::testing::Values(PopupMediaCase{"NewWin", "NEWWIN:400.300.10.10.notes/n.htm"},
                                           PopupMediaCase{"NewWin2", "NEWWIN2:400.300.notes/n.htm"},
                                           PopupMediaCase{"WindowOpen", ""}),
                         [](const ::testing::TestParamInfo<PopupMediaCase>& info) { return info.param.name; });

TEST_F(MediaLinkTest, AMissingPluginIsNamedOnceAndNoWindowStays) {
  // A failed open that names one missing plugin, as a description and a detail string.
  answer = VideoOpenResult{false, {}, "no decoder", {{"Windows Media Video 8 decoder", "decoder-video/x-wmv"}}};
  RunInWindow([&] {
    EXPECT_FALSE(Browser().Click(FileUrl("movies/clip.avi")));
    EXPECT_FALSE(Browser().Click(FileUrl("movies/clip.avi")));
    // Two clicks must give a single message. Running what is still queued first makes sure that a
    // late second box would be counted.
    platform.loop.RunPending();
  });
  ASSERT_EQ(platform.messageBoxes.size(), 1u);
  EXPECT_NE(platform.messageBoxes[0].text.find("Windows Media Video 8 decoder"), std::string::npos);
  // The message also names the package to install, not just the decoder that is lacking.
  EXPECT_NE(platform.messageBoxes[0].text.find("gstreamer1.0-libav"), std::string::npos);
  EXPECT_EQ(CDialog::ActiveDialog(), nullptr);
}

// A small picture keeps its size. One of 1920 x 1080 is scaled to a width of 1024 - 80 = 944, and
// its height follows the proportions: 944 * 1080 / 1920 = 531. A size of 0 x 0 means sound without
// a picture and takes the width of the fixed strip.
TEST(MediaWindowSizeTest, PictureSizeFittedToTheScreen) {
  EXPECT_EQ(CMediaWindowDlg::WindowSizeFor({320, 240}, {1024, 768}).width, 320);
  Size big = CMediaWindowDlg::WindowSizeFor({1920, 1080}, {1024, 768});
  EXPECT_EQ(big.width, 944);
  EXPECT_EQ(big.height, 531);
  Size sound = CMediaWindowDlg::WindowSizeFor({0, 0}, {1024, 768});
  EXPECT_EQ(sound.width, CMediaWindowDlg::kSoundStrip.width);
}

}  // namespace
}  // namespace lumo::test
