// The sound player's end-of-playback notifications as the main window and a popup receive
// them: the background music loop, failure, superseded and aborted playbacks, and a
// notification that arrives after its window is gone.
#include <gtest/gtest.h>

#include <map>

#include "popup_test_fixture.h"

namespace lumo::test {
namespace {

// An MCI whose plays end when the test says so: End(code) posts MM_MCINOTIFY to the window
// the last play named, as the real service does from its event loop. The receiver is a real
// popup run modally over the main window, so its own window procedure hands the notice on.
class SoundNotificationTest : public PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    main.session.music.backgroundMusicPath = "/t/midi\\bg.mid";
    platform.mci.handler = [this](MCIDEVICEID device, unsigned command, std::uint32_t, void* params) -> MCIERROR {
      if (command == MCI_OPEN) {
        auto* open = static_cast<MCI_OPEN_PARMS*>(params);
        if (open->lpstrElementName.empty() || open->lpstrElementName == "missing.wav") return MCIERR_FILE_NOT_FOUND;
        open->wDeviceID = nextId;
        files[nextId++] = open->lpstrElementName;
        return 0;
      }
      if (command == MCI_PLAY) {
        playing = device;
        callback = static_cast<MCI_PLAY_PARMS*>(params)->dwCallback;
        plays.push_back(files[device]);
        return 0;
      }
      if (command == MCI_CLOSE) return files.erase(device) ? 0 : MCIERR_INVALID_DEVICE_ID;
      return MCIERR_UNRECOGNIZED_COMMAND;
    };
  }
  void TearDown() override {
    // The player closes its file through the MCI above, whose records go before the main window.
    main.session.music.soundPlayer.Close();
    platform.mci.handler = nullptr;
    PopupTest::TearDown();
  }

  void End(WPARAM code) {
    CWnd::PostMessage(callback, MM_MCINOTIFY, code, static_cast<LPARAM>(playing));
    platform.loop.RunPending();
  }

  // Runs `body` inside a popup as the main window's NEWWIN: makes it, then closes the popup.
  void InPopup(CPopupBrowserDlg& popup, const std::function<void()>& body) {
    Configure(popup, false);
    Run(popup, {[&] {
          body();
          if (popup.IsRunning()) popup.EndDialog(2);
        }});
  }

  std::map<MCIDEVICEID, std::string> files;  // open devices
  std::vector<std::string> plays;
  MCIDEVICEID nextId = 1;
  MCIDEVICEID playing = 0;
  HWND callback = 0;
};

TEST_F(SoundNotificationTest, SuccessWithMusicEnabledLoopsTheBackgroundMusicOnTheSameReceiver) {
  main.session.music.musicEnabled = true;
  CPopupBrowserDlg popup;
  InPopup(popup, [&] {
    ASSERT_EQ(main.session.music.soundPlayer.Play(popup.GetSafeHwnd(), "/t/snd/a.wav"), 0u);

    End(MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(plays, (std::vector<std::string>{"/t/snd/a.wav", "/t/midi\\bg.mid"}));
    EXPECT_EQ(callback, popup.GetSafeHwnd());
    EXPECT_EQ(files.size(), 1u);  // the sound was closed before the music opened

    End(MCI_NOTIFY_SUCCESSFUL);
    End(MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(plays.size(), 4u);
    EXPECT_EQ(plays.back(), "/t/midi\\bg.mid");
    EXPECT_EQ(callback, popup.GetSafeHwnd());
    EXPECT_EQ(files.size(), 1u);
  });
  EXPECT_TRUE(platform.messageBoxes.empty());
}

TEST_F(SoundNotificationTest, SuccessWithMusicDisabledLeavesTheSoundOpenAtItsEnd) {
  main.session.music.musicEnabled = false;
  ASSERT_EQ(main.session.music.soundPlayer.Play(0x7000, "a.wav"), 0u);
  main.session.music.SoundEffectEnded(0x7000, MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(plays.size(), 1u);
  EXPECT_EQ(main.session.music.soundPlayer.DeviceId(), 1u);
  EXPECT_EQ(files.size(), 1u);
}

TEST_F(SoundNotificationTest, FailureClosesThePlayer) {
  main.session.music.musicEnabled = true;
  ASSERT_EQ(main.session.music.soundPlayer.Play(0x7000, "a.wav"), 0u);
  main.session.music.SoundEffectEnded(0x7000, MCI_NOTIFY_FAILURE);
  EXPECT_EQ(main.session.music.soundPlayer.DeviceId(), 0u);
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(plays.size(), 1u);
}

TEST_F(SoundNotificationTest, SupersededAbortedAndUnknownCodesChangeNothing) {
  main.session.music.musicEnabled = true;
  ASSERT_EQ(main.session.music.soundPlayer.Play(0x7000, "a.wav"), 0u);
  for (WPARAM code : {MCI_NOTIFY_SUPERSEDED, MCI_NOTIFY_ABORTED, WPARAM{0}, WPARAM{77}})
    main.session.music.SoundEffectEnded(0x7000, code);
  EXPECT_EQ(main.session.music.soundPlayer.DeviceId(), 1u);
  EXPECT_EQ(plays.size(), 1u);
  EXPECT_EQ(platform.mci.calls.size(), 2u);  // the open and the play only
}

TEST_F(SoundNotificationTest, MissingBackgroundMusicShowsOneErrorAndEndsTheLoop) {
  main.session.music.musicEnabled = true;
  main.session.music.backgroundMusicPath = "missing.wav";
  CPopupBrowserDlg popup;
  InPopup(popup, [&] {
    ASSERT_EQ(main.session.music.soundPlayer.Play(popup.GetSafeHwnd(), "a.wav"), 0u);
    End(MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_EQ(main.session.music.soundPlayer.DeviceId(), 0u);
    EXPECT_EQ(plays.size(), 1u);
  });
}

// A sound keeps naming the popup that started it after the popup has closed: its notice is
// lost, whether the popup object is still there (its opener has not destroyed it yet) or not.
TEST_F(SoundNotificationTest, NotificationForADestroyedReceiverIsLostAndTheLoopStops) {
  main.session.music.musicEnabled = true;
  {
    CPopupBrowserDlg popup;
    InPopup(popup, [&] { ASSERT_EQ(main.session.music.soundPlayer.Play(popup.GetSafeHwnd(), "a.wav"), 0u); });
    End(MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(plays.size(), 1u);
  }
  End(MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(plays.size(), 1u);
  EXPECT_EQ(main.session.music.soundPlayer.DeviceId(), 1u);  // stays open until the next Close
  EXPECT_TRUE(platform.messageBoxes.empty());
}

TEST_F(SoundNotificationTest, QuickSecondSoundIgnoresTheFirstOnesLateNotice) {
  main.session.music.musicEnabled = true;
  CPopupBrowserDlg popup;
  InPopup(popup, [&] {
    main.session.music.soundPlayer.Close();
    main.session.music.soundPlayer.Play(popup.GetSafeHwnd(), "a.wav");
    main.session.music.soundPlayer.Close();
    main.session.music.soundPlayer.Play(popup.GetSafeHwnd(), "b.wav");
    // The service tells the first play it was aborted.
    CWnd::PostMessage(popup.GetSafeHwnd(), MM_MCINOTIFY, MCI_NOTIFY_ABORTED, 1);
    platform.loop.RunPending();
    EXPECT_EQ(files, (std::map<MCIDEVICEID, std::string>{{2, "b.wav"}}));
    EXPECT_EQ(main.session.music.soundPlayer.DeviceId(), 2u);
    EXPECT_EQ(plays.size(), 2u);
  });
}

}  // namespace
}  // namespace lumo::test
