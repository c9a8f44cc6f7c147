/*
 * Checks what CMciDevice and CMciSequencer send to the MCI and what they make of its answers, with
 * a fake MCI in place of a real one. The fixture's handler copies fields of each parameter block
 * into seen and returns the code held in answer. A test therefore sets answer first, calls the
 * device, and then compares the recorded command, flags and callback with the device's identifier
 * and last error. The last test leaves the handler out and uses the fake's own replies for a
 * channel that was never opened.
 */
#include "media/mci_device.h"

#include <gtest/gtest.h>

#include <functional>

#include "fake_platform.h"

namespace lumo {
namespace {

using test::FakePlatform;

// What the last command carried in its parameter block.
struct SeenBlock {
  // The strings are copies, so they can be read after the command has returned and its block is
  // gone. A field keeps its value until another command of the same kind overwrites it.
  std::string deviceType;
  std::uint32_t typeId = 0;
  std::string element;
  std::uint32_t item = 0;
  // Kept only to compare addresses; nothing reads through it.
  char* infoBuffer = nullptr;
  std::uint32_t infoSize = 0;
};

class MciDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.mci.handler = [this](MCIDEVICEID, unsigned command, std::uint32_t, void* params) -> MCIERROR {
      if (command == MCI_OPEN) {
        auto* open = static_cast<MCI_OPEN_PARMS*>(params);
        seen.deviceType = open->lpstrDeviceType;
        seen.typeId = open->deviceTypeId;
        seen.element = open->lpstrElementName;
        // The identifier is handed out only on success, so a test of a failed open sees what the
        // device object itself does with its old one.
        if (answer == 0) open->wDeviceID = 7;
      } else if (command == MCI_STATUS) {
        auto* status = static_cast<MCI_STATUS_PARMS*>(params);
        seen.item = status->dwItem;
        // Written only on success, so the 0 expected of a failed status comes from the device and
        // not from this handler.
        if (answer == 0) status->dwReturn = 526;
      } else if (command == MCI_INFO) {
        auto* info = static_cast<MCI_INFO_PARMS*>(params);
        seen.infoBuffer = info->lpstrReturn;
        seen.infoSize = info->dwRetSize;
      }
      // Commands without a branch above, such as Play, Stop and Close, get the same answer.
      return answer;
    };
  }

  const test::FakeMci::Call& Last() { return platform.mci.calls.back(); }

  FakePlatform platform;
  SeenBlock seen;
  MCIERROR answer = 0;
};

struct CommandCase {
  const char* name;
  std::function<void(CMciDevice&)> run;
  unsigned command;
  std::uint32_t flags;
  bool carriesNotifyWindow;
};

TEST_F(MciDeviceTest, EachOperationSendsItsCommandFlagsAndCallback) {
  // The flags build on one another: opening shareable adds 0x100 (0x2002 becomes 0x2102) and
  // opening by type number adds 0x1000 (0x2002 becomes 0x3002).
  const CommandCase cases[] = {
      {"Open", [](CMciDevice& d) { d.Open("waveaudio", false); }, MCI_OPEN, 0x2002, false},
      {"Open shareable", [](CMciDevice& d) { d.Open("waveaudio", true); }, MCI_OPEN, 0x2102, false},
      {"OpenByTypeId", [](CMciDevice& d) { d.OpenByTypeId(523, false); }, MCI_OPEN, 0x3002, false},
      {"OpenByTypeId shareable", [](CMciDevice& d) { d.OpenByTypeId(523, true); }, MCI_OPEN, 0x3102, false},
      {"Close", [](CMciDevice& d) { d.Close(); }, MCI_CLOSE, 0, true},
      {"GetStatus", [](CMciDevice& d) { d.GetStatus(2); }, MCI_STATUS, 0x100, true},
      {"GetMode", [](CMciDevice& d) { d.GetMode(); }, MCI_STATUS, 0x100, true},
      {"GetInfo",
       [](CMciDevice& d) {
         char b[8];
         d.GetInfo(0x200, b, sizeof b);
       },
       MCI_INFO, 0x200, true},
      {"Play notify", [](CMciDevice& d) { d.Play(true); }, MCI_PLAY, MCI_NOTIFY, true},
      {"Play", [](CMciDevice& d) { d.Play(false); }, MCI_PLAY, 0, false},
      {"Stop", [](CMciDevice& d) { d.Stop(); }, MCI_STOP, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new device for each row, so nothing carries over. The rows after the opens run on a device
    // that was never opened, and it must send its command all the same.
    CMciDevice device;
    device.SetNotifyWindow(0x4242);
    c.run(device);
    ASSERT_FALSE(platform.mci.calls.empty());
    EXPECT_EQ(Last().command, c.command);
    EXPECT_EQ(Last().flags, c.flags);
    // The window is set for every row, yet the opens and the Play without notify must leave it
    // out. Close, Stop, the status queries and GetInfo carry it although their flags do not
    // include MCI_NOTIFY.
    EXPECT_EQ(Last().callback, c.carriesNotifyWindow ? HWND{0x4242} : HWND{0});
  }
}

TEST_F(MciDeviceTest, SequencerOpensTheFileOnTheSequencerType) {
  for (bool shareable : {false, true}) {
    CMciSequencer sequencer;
    EXPECT_EQ(sequencer.Open("D:\\t\\midi\\bg.mid", shareable), 0u);
    EXPECT_EQ(Last().command, MCI_OPEN);
    // Against the 0x3002 of a plain open by type number, the file name adds 0x200; shareable adds
    // the same 0x100 as elsewhere.
    EXPECT_EQ(Last().flags, shareable ? 0x3302u : 0x3202u);
    EXPECT_EQ(seen.typeId, MCI_DEVTYPE_SEQUENCER);
    EXPECT_EQ(seen.element, "D:\\t\\midi\\bg.mid");
    EXPECT_EQ(sequencer.DeviceId(), 7u);
  }
}

TEST_F(MciDeviceTest, BlocksCarryTheNamedFields) {
  CMciDevice device;
  device.Open("sequencer", false);
  EXPECT_EQ(seen.deviceType, "sequencer");
  device.OpenByTypeId(523, false);
  EXPECT_EQ(seen.typeId, 523u);
  EXPECT_EQ(device.GetStatus(2), 526u);
  EXPECT_EQ(seen.item, 2u);
  EXPECT_EQ(device.GetMode(), 526u);
  // GetMode is a status query with a fixed item, so it passes on the same 526 that GetStatus does.
  EXPECT_EQ(seen.item, MCI_STATUS_MODE);
  char buffer[32];
  device.GetInfo(0x100, buffer, sizeof buffer);
  // The same address and size arrive, so the MCI writes straight into the caller's buffer, which
  // must stay valid during the call.
  EXPECT_EQ(seen.infoBuffer, buffer);
  EXPECT_EQ(seen.infoSize, 32u);
}

TEST_F(MciDeviceTest, CommandsGoToTheDeviceOpened) {
  CMciDevice device;
  ASSERT_EQ(device.Open("waveaudio", false), 0u);
  // An open is addressed to device 0, as there is no identifier yet; the 7 from its answer
  // addresses the Play that follows.
  EXPECT_EQ(platform.mci.calls.back().device, 0u);
  device.Play(true);
  EXPECT_EQ(Last().device, 7u);
}

TEST_F(MciDeviceTest, FailedOpenKeepsTheIdentifierAndStoresTheError) {
  CMciDevice device;
  ASSERT_EQ(device.Open("waveaudio", false), 0u);
  answer = MCIERR_INVALID_DEVICE_NAME;
  // The second open fails on a device that already holds 7. Keeping that number means later
  // commands still reach the device opened before.
  EXPECT_EQ(device.Open("nonsense", false), MCIERR_INVALID_DEVICE_NAME);
  EXPECT_EQ(device.DeviceId(), 7u);
  EXPECT_EQ(device.LastError(), MCIERR_INVALID_DEVICE_NAME);
  // A later success leaves the last error as it was.
  answer = 0;
  EXPECT_EQ(device.Stop(), 0u);
  // Only another failure replaces the last error, so success has to be read from the return value
  // and not from LastError().
  EXPECT_EQ(device.LastError(), MCIERR_INVALID_DEVICE_NAME);
  EXPECT_TRUE(platform.messageBoxes.empty());
}

TEST_F(MciDeviceTest, StatusOfAFailedCommandIsZero) {
  answer = MCIERR_INVALID_DEVICE_ID;
  CMciDevice device;
  EXPECT_EQ(device.GetMode(), 0u);
  // A status of 0 alone does not tell a failure from a real 0; the stored error does.
  EXPECT_EQ(device.LastError(), MCIERR_INVALID_DEVICE_ID);
}

TEST_F(MciDeviceTest, ReportingShowsTheErrorTextOwnedByTheMainWindow) {
  CWnd mainWindow;
  // The main window is a global pointer to a local object, so it has to be cleared again before
  // this test returns.
  SetAppMainWindow(&mainWindow);
  CMciDevice device;
  device.SetReportErrors(true);
  answer = MCIERR_FILE_NOT_FOUND;
  device.Play(false);
  answer = MCIERR_HARDWARE;  // FakeMci has no text for it
  device.Stop();
  SetAppMainWindow(nullptr);

  ASSERT_EQ(platform.messageBoxes.size(), 2u);
  EXPECT_EQ(platform.beeps, (std::vector<unsigned>{MB_ICONEXCLAMATION, MB_ICONEXCLAMATION}));
  std::string notFound;
  // The expected text is asked of the same fake, so its wording is not fixed here.
  platform.mci.GetErrorString(MCIERR_FILE_NOT_FOUND, notFound);
  EXPECT_EQ(platform.messageBoxes[0].text, notFound);
  EXPECT_EQ(platform.messageBoxes[0].caption, "MCI Error");
  EXPECT_EQ(platform.messageBoxes[0].type, MB_ICONEXCLAMATION);
  EXPECT_EQ(platform.messageBoxes[0].owner, &mainWindow);
  EXPECT_EQ(platform.messageBoxes[1].text, "Unknown Error");
  EXPECT_EQ(device.LastError(), MCIERR_HARDWARE);
}

// The main window's sequencer channel as it lives in the program: constructed, never opened.
TEST(NeverOpenedSequencer, EveryCommandFailsQuietlyWithInvalidDevice) {
  FakePlatform platform;  // FakeMci answers like an MCI that has no such device
  CMciSequencer channel;
  EXPECT_EQ(channel.Play(true), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(channel.Stop(), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(channel.Close(), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(channel.LastError(), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(channel.DeviceId(), 0u);
  // Play(true) asks for a notice, but no window was set, so even its callback is 0.
  for (const auto& call : platform.mci.calls) {
    EXPECT_EQ(call.device, 0u);
    EXPECT_EQ(call.callback, 0u);
  }
  // Three commands, three calls: a channel that was never opened does not hold them back, and the
  // refusal comes from the MCI.
  EXPECT_EQ(platform.mci.calls.size(), 3u);
  EXPECT_TRUE(platform.messageBoxes.empty());
  EXPECT_TRUE(platform.beeps.empty());
}

}  // namespace
}  // namespace lumo
