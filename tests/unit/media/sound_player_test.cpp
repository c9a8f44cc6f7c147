/*
 * Drives CSoundPlayer against a fake MCI and checks the commands it sends, the device id it keeps
 * and the errors it shows. The handler gives each opened file a new id and holds it in a set until
 * it is closed, so a test can compare what the player remembers with what is really open. Fields
 * of the fixture make an open, play or close fail. The platform belongs to the fixture and so
 * outlives the local players, whose destructors may still send a close.
 */
#include "media/sound_player.h"

#include <gtest/gtest.h>

#include <set>

#include "fake_platform.h"

namespace lumo {
namespace {

using test::FakePlatform;

// An MCI that opens any file except those it is told are missing, and can be told to fail the
// next play or close.
class SoundPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.mci.handler = [this](MCIDEVICEID device, unsigned command, std::uint32_t, void* params) -> MCIERROR {
      switch (command) {
        case MCI_OPEN: {
          auto* open = static_cast<MCI_OPEN_PARMS*>(params);
          // Refused before an id is taken, so a failed open uses none up and leaves the caller's
          // id field as it was.
          if (missing.count(open->lpstrElementName)) return MCIERR_FILE_NOT_FOUND;
          open->wDeviceID = nextId++;
          openDevices.insert(open->wDeviceID);
          return 0;
        }
        case MCI_PLAY:
          if (playError) return playError;
          return openDevices.count(device) ? 0 : MCIERR_INVALID_DEVICE_ID;
        case MCI_CLOSE:
          // The device stays in the set when a close fails, which is what lets a second close
          // succeed.
          if (closeFailures > 0) {
            --closeFailures;
            return MCIERR_HARDWARE;
          }
          // erase gives the number removed, so closing an id twice is answered as an invalid
          // device.
          return openDevices.erase(device) ? 0 : MCIERR_INVALID_DEVICE_ID;
        default: return MCIERR_UNRECOGNIZED_COMMAND;
      }
    };
  }

  std::string TextOf(MCIERROR e) {
    std::string text;
    return platform.mci.GetErrorString(e, text) ? text : "Unknown Error";
  }

  FakePlatform platform;
  std::set<MCIDEVICEID> openDevices;
  std::set<std::string> missing;
  // Starts at 1 because the player reports 0 for no open device.
  MCIDEVICEID nextId = 1;
  MCIERROR playError = 0;
  int closeFailures = 0;
};

TEST_F(SoundPlayerTest, PlayOpensByElementAndPlaysWithNotify) {
  CSoundPlayer player;
  EXPECT_EQ(player.DeviceId(), 0u);
  EXPECT_TRUE(platform.mci.calls.empty());  // construction sends nothing

  EXPECT_EQ(player.Play(0x5000, "/t/snd/a.wav"), 0u);
  ASSERT_EQ(platform.mci.calls.size(), 2u);
  const auto& open = platform.mci.calls[0];
  EXPECT_EQ(open.command, MCI_OPEN);
  EXPECT_EQ(open.device, 0u);
  EXPECT_EQ(open.flags, MCI_OPEN_ELEMENT);
  EXPECT_EQ(open.element, "/t/snd/a.wav");
  // Only the play command carries the window to notify.
  EXPECT_EQ(open.callback, 0u);
  const auto& play = platform.mci.calls[1];
  EXPECT_EQ(play.command, MCI_PLAY);
  EXPECT_EQ(play.device, 1u);
  EXPECT_EQ(play.flags, MCI_NOTIFY);
  EXPECT_EQ(play.callback, 0x5000u);
  EXPECT_EQ(player.DeviceId(), 1u);
  EXPECT_TRUE(platform.messageBoxes.empty());
}

TEST_F(SoundPlayerTest, CloseSendsCloseOnceAndForgetsTheDevice) {
  CSoundPlayer player;
  EXPECT_EQ(player.Close(), 0u);
  EXPECT_TRUE(platform.mci.calls.empty());  // nothing open: no command

  player.Play(0x5000, "a.wav");
  EXPECT_EQ(player.Close(), 0u);
  EXPECT_EQ(platform.mci.calls.back().command, MCI_CLOSE);
  EXPECT_EQ(platform.mci.calls.back().flags, 0u);
  EXPECT_EQ(player.DeviceId(), 0u);
  EXPECT_TRUE(openDevices.empty());
  auto sent = platform.mci.calls.size();
  EXPECT_EQ(player.Close(), 0u);
  EXPECT_EQ(platform.mci.calls.size(), sent);
}

TEST_F(SoundPlayerTest, MissingFileShowsTheErrorOnceAndKeepsTheState) {
  missing.insert("gone.wav");
  CSoundPlayer player;
  EXPECT_EQ(player.Play(0x5000, "gone.wav"), MCIERR_FILE_NOT_FOUND);
  EXPECT_EQ(player.DeviceId(), 0u);
  EXPECT_EQ(platform.mci.calls.size(), 1u);  // no play command
  ASSERT_EQ(platform.messageBoxes.size(), 1u);
  EXPECT_EQ(platform.messageBoxes[0].text, TextOf(MCIERR_FILE_NOT_FOUND));
  EXPECT_EQ(platform.messageBoxes[0].type, MB_OK);
  EXPECT_TRUE(platform.beeps.empty());
}

TEST_F(SoundPlayerTest, PlayErrorShowsTheTextAndClosesTheFile) {
  playError = MCIERR_HARDWARE;  // no text known for it
  CSoundPlayer player;
  // The play error is what comes back, although the close sent after it succeeds.
  EXPECT_EQ(player.Play(0x5000, "a.wav"), MCIERR_HARDWARE);
  EXPECT_EQ(player.DeviceId(), 0u);
  EXPECT_TRUE(openDevices.empty());
  EXPECT_EQ(platform.mci.calls.back().command, MCI_CLOSE);
  ASSERT_EQ(platform.messageBoxes.size(), 1u);
  EXPECT_EQ(platform.messageBoxes[0].text, "Unknown Error");
}

TEST_F(SoundPlayerTest, FailedCloseKeepsTheDeviceSoTheNextCloseRetries) {
  CSoundPlayer player;
  player.Play(0x5000, "a.wav");
  closeFailures = 1;
  EXPECT_EQ(player.Close(), MCIERR_HARDWARE);
  // The id is kept because the device is still open; forgetting it would leave nothing to close it
  // by.
  EXPECT_EQ(player.DeviceId(), 1u);
  EXPECT_EQ(platform.messageBoxes.size(), 1u);
  EXPECT_EQ(player.Close(), 0u);
  EXPECT_EQ(player.DeviceId(), 0u);
  EXPECT_TRUE(openDevices.empty());
}

TEST_F(SoundPlayerTest, PlayDoesNotCloseAStillOpenFile) {
  CSoundPlayer player;
  player.Play(0x5000, "a.wav");
  player.Play(0x5000, "b.wav");
  // The player holds one id, the newest. Device 1 stays open and can no longer be reached through
  // it, so a caller done with the first file has to call Close before the next Play.
  EXPECT_EQ(player.DeviceId(), 2u);
  EXPECT_EQ(openDevices, (std::set<MCIDEVICEID>{1, 2}));
}

TEST_F(SoundPlayerTest, DestructionClosesAnOpenFile) {
  {
    CSoundPlayer player;
    player.Play(0x5000, "a.wav");
  }
  EXPECT_TRUE(openDevices.empty());
  { CSoundPlayer idle; }
  EXPECT_EQ(platform.mci.calls.size(), 3u);  // open, play, close: nothing for the idle one
}

TEST(ShowMciError, NothingForZeroElseTheTextOrUnknownError) {
  FakePlatform platform;
  ShowMciError(0);
  EXPECT_TRUE(platform.messageBoxes.empty());
  ShowMciError(MCIERR_INVALID_DEVICE_ID);
  // A code without a text, to reach the fallback.
  ShowMciError(12345);
  ASSERT_EQ(platform.messageBoxes.size(), 2u);
  std::string text;
  platform.mci.GetErrorString(MCIERR_INVALID_DEVICE_ID, text);
  EXPECT_EQ(platform.messageBoxes[0].text, text);
  EXPECT_EQ(platform.messageBoxes[1].text, "Unknown Error");
}

}  // namespace
}  // namespace lumo
