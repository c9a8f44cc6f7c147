// The MCI's rules (device kinds and the files each takes, the open that fails for what cannot
// play, error codes, the pending notification) on recording audio players.
#include "media/mci_service.h"

#include <gtest/gtest.h>

#include "fake_audio_player.h"
#include "fake_platform.h"
#include "framework/trace.h"
#include "media/missing_plugin.h"
#include "media_test_folder.h"

namespace lumo {
namespace {

using test::FakeAudioPlayers;

constexpr HWND kWindow = 0x4400;

// The helpers work on the device that the last OpenFile stored, so a test with several opens talks
// to the newest. The service is declared after the platform, folder and players it relies on, and
// so is destroyed before them.
class MciServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { Trace::CaptureInMemory(); }

  MCIERROR OpenFile(const std::string& relative, std::uint32_t extra = 0, std::uint32_t typeId = 0) {
    MCI_OPEN_PARMS open;
    open.lpstrElementName = folder.Path(relative);
    open.deviceTypeId = typeId;
    open.dwCallback = kWindow;
    std::uint32_t flags = MCI_OPEN_ELEMENT | extra;
    // Without a type number the open names only the file, and the service picks the device itself.
    if (typeId) flags |= MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID;
    MCIERROR e = mci.SendCommand(0, MCI_OPEN, flags, &open);
    device = open.wDeviceID;
    return e;
  }
  MCIERROR Play(std::uint32_t flags = MCI_NOTIFY) {
    MCI_PLAY_PARMS play;
    // The window is filled in whether or not a notice is wanted; the MCI_NOTIFY flag alone
    // decides.
    play.dwCallback = kWindow;
    return mci.SendCommand(device, MCI_PLAY, flags, &play);
  }
  MCIERROR Simple(unsigned command, std::uint32_t flags = 0) {
    MCI_GENERIC_PARMS params;
    params.dwCallback = kWindow;
    return mci.SendCommand(device, command, flags, &params);
  }
  std::uintptr_t Status(std::uint32_t item) {
    MCI_STATUS_PARMS status;
    status.dwItem = item;
    // Expects success itself, so use it only on a device that is open.
    EXPECT_EQ(mci.SendCommand(device, MCI_STATUS, MCI_STATUS_ITEM, &status), 0u);
    return status.dwReturn;
  }
  // The notification codes traced since the last look, in order.
  std::vector<int> Notices() {
    std::vector<int> codes;
    auto lines = Trace::Captured();
    for (size_t i = traced; i < lines.size(); ++i) {
      auto at = lines[i].find("\"ev\":\"sound.notify\"");
      if (at == std::string::npos) continue;
      auto code = lines[i].find("\"code\":");
      // The seven characters skipped are the key with its quotes and colon. stoi stops at the
      // first character that is no digit, so a line holding "code":1, gives 1.
      codes.push_back(std::stoi(lines[i].substr(code + 7)));
    }
    traced = lines.size();
    return codes;
  }

  test::FakePlatform platform;  // the UI loop that MM_MCINOTIFY is posted through
  test::MediaTestFolder folder;
  FakeAudioPlayers players;
  CMciService mci{players.Factory()};
  MCIDEVICEID device = 0;
  size_t traced = 0;
};

TEST_F(MciServiceTest, DeviceTypesByNameAndNumber) {
  struct Case {
    const char* type;
    std::uint32_t typeId;
    MCIERROR result;
    const char* product;
  };
  // A row gives either a name, in any letter case, or a number with an empty name. A null product
  // marks a row whose open must fail, and the loop leaves it there.
  const Case cases[] = {
      {"Sequencer", 0, 0, "lumo MIDI sequencer (GStreamer)"},
      {"WAVEAUDIO", 0, 0, "lumo wave audio (GStreamer)"},
      {"mpegvideo", 0, 0, "lumo media player (GStreamer)"},
      {"cdaudio", 0, MCIERR_INVALID_DEVICE_NAME, nullptr},
      {"", MCI_DEVTYPE_SEQUENCER, 0, "lumo MIDI sequencer (GStreamer)"},
      {"", MCI_DEVTYPE_WAVEFORM_AUDIO, 0, "lumo wave audio (GStreamer)"},
      {"", 516, MCIERR_INVALID_DEVICE_NAME, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + std::to_string(c.typeId));
    MCI_OPEN_PARMS open;
    open.lpstrDeviceType = c.type;
    open.deviceTypeId = c.typeId;
    // The flag for the number is set only when there is one; it tells the service which of the two
    // fields to read.
    std::uint32_t flags = MCI_OPEN_TYPE | (c.typeId ? MCI_OPEN_TYPE_ID : 0);
    ASSERT_EQ(mci.SendCommand(0, MCI_OPEN, flags, &open), c.result);
    if (!c.product) continue;
    char buffer[64];
    MCI_INFO_PARMS info;
    info.lpstrReturn = buffer;
    info.dwRetSize = sizeof buffer;
    EXPECT_EQ(mci.SendCommand(open.wDeviceID, MCI_INFO, MCI_INFO_PRODUCT, &info), 0u);
    EXPECT_STREQ(buffer, c.product);
    // A device without a file has nothing to play.
    MCI_PLAY_PARMS play;
    EXPECT_EQ(mci.SendCommand(open.wDeviceID, MCI_PLAY, 0, &play), MCIERR_UNSUPPORTED_FUNCTION);
  }
  // Opening a device without a file must not build a player, not even for the kinds that are
  // supported.
  EXPECT_TRUE(players.specs.empty());
  MCI_OPEN_PARMS neither;
  EXPECT_EQ(mci.SendCommand(0, MCI_OPEN, 0, &neither), MCIERR_MISSING_PARAMETER);
  EXPECT_EQ(mci.SendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, nullptr), MCIERR_NULL_PARAMETER_BLOCK);
  // This call is wrong twice, an unknown device and a null block, and the device is checked first.
  EXPECT_EQ(mci.SendCommand(99, MCI_PLAY, 0, nullptr), MCIERR_INVALID_DEVICE_ID);
}

TEST_F(MciServiceTest, EachDeviceTakesOnlyFilesOfItsKindByTheirFirstBytes) {
  struct Case {
    const char* file;
    std::uint32_t typeId;
    MCIERROR result;
  };
  // song.rmi and click.wav both begin with RIFF, so the word after the length, RMID or WAVE, has
  // to tell them apart. The last row finds sounds/click.wav in spite of its letter case.
  const Case cases[] = {
      {"music/theme.mid", MCI_DEVTYPE_SEQUENCER, 0},
      {"music/song.rmi", MCI_DEVTYPE_SEQUENCER, 0},
      {"sounds/click.wav", MCI_DEVTYPE_SEQUENCER, MCIERR_INVALID_FILE},
      {"sounds/click.wav", MCI_DEVTYPE_WAVEFORM_AUDIO, 0},
      {"music/theme.mid", MCI_DEVTYPE_WAVEFORM_AUDIO, MCIERR_INVALID_FILE},
      {"sounds/notes.txt", 0, 0},  // any device: the player decides at preroll
      {"sounds/gone.wav", 0, MCIERR_FILE_NOT_FOUND},
      {"SOUNDS/CLICK.WAV", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + "/" + std::to_string(c.typeId));
    size_t made = players.specs.size();
    EXPECT_EQ(OpenFile(c.file, 0, c.typeId), c.result);
    // A refused file must be turned away before a player is built, so the count grows by one only
    // for the opens that succeed.
    EXPECT_EQ(players.specs.size(), made + (c.result == 0 ? 1 : 0));
    if (c.result == 0) {
      EXPECT_EQ(players.specs.back().role, "sound");
      EXPECT_FALSE(players.specs.back().gatherBuffers);  // opened for every play: the quickest open
    }
  }
}

TEST_F(MciServiceTest, WhatThePrerollFindsBecomesTheOpensError) {
  struct Case {
    std::optional<AudioError> preroll;
    int streams;
    MCIERROR result;
  };
  // Each kind of fault has its own MCI error. The second row has no fault at all, but a file with
  // no audio stream counts as invalid too.
  const Case cases[] = {
      {std::nullopt, 1, 0},
      {std::nullopt, 0, MCIERR_INVALID_FILE},  // a file without sound
      {AudioError{AudioFault::NotFound, "gone"}, 1, MCIERR_FILE_NOT_FOUND},
      {AudioError{AudioFault::Unreadable, "cannot read"}, 1, MCIERR_FILE_READ},
      {AudioError{AudioFault::Undecodable, "typefind: no type"}, 1, MCIERR_INVALID_FILE},
      {AudioError{AudioFault::NoSoundFont, "no font"}, 1, MCIERR_SEQ_NOMIDIPRESENT},
      {AudioError{AudioFault::Output, "sink failed"}, 1, MCIERR_HARDWARE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    players.nextPreroll = c.preroll;
    players.nextStreams = c.streams;
    // Emptied so that the last entry checked below comes from this open.
    players.log.clear();
    const size_t live = players.live.size();
    EXPECT_EQ(OpenFile("sounds/click.wav"), c.result);
    if (c.result != 0) {
      EXPECT_EQ(players.log.back(), "destroyed");
      // Compared with the count before the open, not with zero, because the device from the
      // successful first row stays open with its player.
      EXPECT_EQ(players.live.size(), live);
      std::string text;
      // Every error an open can give here must have a text, since a caller shows that text to the
      // reader.
      EXPECT_TRUE(mci.GetErrorString(c.result, text));
    }
  }
  players.refuse = true;
  // With no player at all the error differs from the one for a player whose output fails, which is
  // MCIERR_HARDWARE above.
  EXPECT_EQ(OpenFile("sounds/click.wav"), MCIERR_CANNOT_LOAD_DRIVER);
}

TEST_F(MciServiceTest, MidiWithoutASoundFontFailsWithItsOwnMessage) {
  // No font is configured and the data directories lead nowhere, so one installed on the machine
  // cannot be found. The variable is needed only during the open, which is when the font is looked
  // for.
  SetConfiguredSoundFont(std::nullopt);
  ::setenv("XDG_DATA_DIRS", folder.Path("no-data").c_str(), 1);
  EXPECT_EQ(OpenFile("music/theme.mid", 0, MCI_DEVTYPE_SEQUENCER), MCIERR_SEQ_NOMIDIPRESENT);
  ::unsetenv("XDG_DATA_DIRS");
  EXPECT_TRUE(players.specs.empty());
  std::string text;
  ASSERT_TRUE(mci.GetErrorString(MCIERR_SEQ_NOMIDIPRESENT, text));
  EXPECT_NE(text.find("no General MIDI sound font"), std::string::npos);
  // The message must not send the reader after a plug-in when a sound font is what they need.
  EXPECT_EQ(text.find("plug-in"), std::string::npos);
  EXPECT_EQ(OpenFile("sounds/click.wav"), 0u);  // sampled sound still plays
}

TEST_F(MciServiceTest, NotifyingCommandsSupersedeAndEndingCommandsAbortThePendingNotice) {
  ASSERT_EQ(OpenFile("sounds/click.wav", MCI_NOTIFY), 0u);
  EXPECT_EQ(Notices(), (std::vector<int>{MCI_NOTIFY_SUCCESSFUL}));  // the open itself
  Play();
  Play();  // supersedes the first play's notice
  // Only the first play's notice has gone out; the second's is still pending, and the next step
  // aborts it.
  EXPECT_EQ(Notices(), (std::vector<int>{MCI_NOTIFY_SUPERSEDED}));
  Play(0);  // a play without notify aborts it
  EXPECT_EQ(Notices(), (std::vector<int>{MCI_NOTIFY_ABORTED}));
  Play();
  Simple(MCI_STOP);
  EXPECT_EQ(Notices(), (std::vector<int>{MCI_NOTIFY_ABORTED}));
  EXPECT_EQ(Status(MCI_STATUS_MODE), MCI_MODE_STOP);
  Play();
  Simple(MCI_CLOSE, MCI_NOTIFY);
  // The order counts: the play's pending notice is aborted first, and then the close reports its
  // own success.
  EXPECT_EQ(Notices(), (std::vector<int>{MCI_NOTIFY_ABORTED, MCI_NOTIFY_SUCCESSFUL}));
  EXPECT_TRUE(players.live.empty());
  // The identifier died with the close, so a later command fails instead of reaching another
  // device.
  EXPECT_EQ(Simple(MCI_STOP), MCIERR_INVALID_DEVICE_ID);
}

TEST_F(MciServiceTest, EndSucceedsAndLeavesTheDeviceAtItsEnd) {
  ASSERT_EQ(OpenFile("sounds/click.wav"), 0u);
  auto* player = players.Last();
  // The position is left short of the duration on purpose, so that the checks after the end can
  // tell the two apart.
  player->duration = std::chrono::milliseconds(200);
  player->position = std::chrono::milliseconds(150);
  Play();
  EXPECT_EQ(Status(MCI_STATUS_MODE), MCI_MODE_PLAY);
  EXPECT_EQ(Status(MCI_STATUS_POSITION), 150u);
  player->End();
  EXPECT_EQ(Notices(), (std::vector<int>{MCI_NOTIFY_SUCCESSFUL}));
  // The fake still says 150, so the 200 must come from the device remembering that it reached its
  // end.
  EXPECT_EQ(Status(MCI_STATUS_POSITION), 200u);  // at the end, whatever the player says
  EXPECT_EQ(Status(MCI_STATUS_LENGTH), 200u);
  players.log.clear();
  Play();  // from the end: done at once, nothing played
  // The notice arrives although no player call was made, so a caller that waits for it before
  // going on does not hang.
  EXPECT_EQ(Notices(), (std::vector<int>{MCI_NOTIFY_SUCCESSFUL}));
  EXPECT_TRUE(players.log.empty());
}

TEST_F(MciServiceTest, PlaybackErrorFailsThePendingNoticeAndStops) {
  ASSERT_EQ(OpenFile("sounds/click.wav"), 0u);
  Play();
  // Drops the calls of the open and the play, so that the Reset made by the failure stands alone.
  players.log.clear();
  players.Last()->Fail(AudioFault::Unreadable, "filesrc: read error");
  EXPECT_EQ(Notices(), (std::vector<int>{MCI_NOTIFY_FAILURE}));
  EXPECT_EQ(players.log, (std::vector<std::string>{"Reset"}));
  EXPECT_EQ(Status(MCI_STATUS_MODE), MCI_MODE_STOP);
  // Hides the fixture's member of the same name, which Notices() goes on using. One line has to
  // hold both the player's text and the MCI code, so that the two can be matched in a trace.
  bool traced = false;
  for (const auto& line : Trace::Captured())
    traced = traced || (line.find("filesrc: read error") != std::string::npos &&
                        line.find("\"code\":" + std::to_string(MCIERR_FILE_READ)) != std::string::npos);
  EXPECT_TRUE(traced);
  // A refused start is a hardware error, and nothing is pending.
  players.Last()->refuseChanges = true;
  // The refusal comes back from the command itself, and the device does not claim to be playing
  // afterwards.
  EXPECT_EQ(Play(), MCIERR_HARDWARE);
  EXPECT_EQ(Status(MCI_STATUS_MODE), MCI_MODE_STOP);
}

// A sound effect whose format needs a plug-in that is missing, found when it is opened or while
// it plays: the reader is told which plug-in, for the file, once for the run.
TEST_F(MciServiceTest, ASoundEffectsMissingPluginIsTold) {
  // What has been told is remembered for the whole process, so it is cleared before and after;
  // otherwise a test naming the same decoder would wait for a message that had already been shown.
  ResetMissingPluginReports();
  const MissingPlugin wma{"Windows Media Audio 8 decoder", "decoder-audio/x-wma, wmaversion=(int)2"};
  const MissingPlugin mp3{"MPEG-1 Layer 3 (MP3) decoder", "decoder-audio/mpeg, mpegversion=(int)1, layer=(int)3"};
  players.nextPreroll = AudioError{AudioFault::Undecodable, "missing a plug-in", {wma}};
  EXPECT_EQ(OpenFile("sounds/click.wav"), MCIERR_INVALID_FILE);
  // The same file fails in the same way again, and this must not add a second message.
  EXPECT_EQ(OpenFile("sounds/click.wav"), MCIERR_INVALID_FILE);
  players.nextPreroll = std::nullopt;
  ASSERT_EQ(OpenFile("sounds/click.wav"), 0u);
  Play();
  // Sent straight to the player's listener because the error has to carry a list of plug-ins,
  // which Fail() is not given.
  players.Last()->events->OnAudioError(AudioError{AudioFault::Undecodable, "missing a plug-in", {mp3}});
  EXPECT_EQ(Notices(), (std::vector<int>{MCI_NOTIFY_FAILURE}));
  // A fault that is not a missing plug-in names none.
  players.Last()->Fail(AudioFault::Unreadable, "filesrc: read error");
  // The messages wait in the UI loop, so none can be counted until it has run.
  platform.loop.RunPending();
  // Three failures named a plug-in, but two of them named the same one, which leaves one message
  // for each decoder.
  ASSERT_EQ(platform.messageBoxes.size(), 2u);
  EXPECT_NE(platform.messageBoxes[0].text.find("click.wav"), std::string::npos);
  EXPECT_NE(platform.messageBoxes[0].text.find("Windows Media Audio 8 decoder"), std::string::npos);
  EXPECT_NE(platform.messageBoxes[1].text.find("click.wav"), std::string::npos);
  EXPECT_NE(platform.messageBoxes[1].text.find("MPEG-1 Layer 3 (MP3) decoder"), std::string::npos);
  ResetMissingPluginReports();
}

TEST_F(MciServiceTest, InfoGivesTheFileAsNamedCutToTheBuffer) {
  ASSERT_EQ(OpenFile("SOUNDS/CLICK.WAV"), 0u);
  char buffer[8];
  MCI_INFO_PARMS info;
  info.lpstrReturn = buffer;
  info.dwRetSize = sizeof buffer;
  EXPECT_EQ(mci.SendCommand(device, MCI_INFO, MCI_INFO_FILE, &info), 0u);
  // Eight bytes hold seven characters and the closing zero. The path comes back in the caller's
  // capitals, not as the file is spelled on disk.
  EXPECT_EQ(std::string(buffer), folder.Path("SOUNDS/CLICK.WAV").substr(0, 7));
  EXPECT_EQ(mci.SendCommand(device, MCI_INFO, 0, &info), MCIERR_MISSING_PARAMETER);
  info.dwRetSize = 0;
  // A buffer of no size is refused just as a missing block is.
  EXPECT_EQ(mci.SendCommand(device, MCI_INFO, MCI_INFO_FILE, &info), MCIERR_NULL_PARAMETER_BLOCK);
}

}  // namespace
}  // namespace lumo
