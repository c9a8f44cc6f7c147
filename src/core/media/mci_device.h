// CMciDevice wraps one MCI device; CMciSequencer is its variant for the MIDI sequencer. The
// main window owns one sequencer as its sequencer channel.
#pragma once

#include <cstdint>
#include <string>

#include "framework/mci.h"

namespace lumo {

class CMciDevice {
 public:
  CMciDevice() = default;
  virtual ~CMciDevice() = default;  // does not close the device

  virtual MCIERROR Open(const std::string& deviceType, bool shareable);
  virtual MCIERROR OpenByTypeId(std::uint32_t typeId, bool shareable);
  virtual MCIERROR Close();
  virtual std::uintptr_t GetStatus(std::uint32_t item);
  virtual std::uintptr_t GetMode();
  virtual MCIERROR GetInfo(std::uint32_t flags, char* buffer, std::uint32_t size);

  MCIERROR Play(bool notify);
  MCIERROR Stop();

  MCIDEVICEID DeviceId() const { return deviceId_; }
  MCIERROR LastError() const { return lastError_; }
  void SetNotifyWindow(HWND hwnd) { notifyWindow_ = hwnd; }
  void SetReportErrors(bool report) { reportErrors_ = report ? 1 : 0; }

 protected:
  MCIERROR Send(unsigned command, std::uint32_t flags, void* params);

  MCIDEVICEID deviceId_ = 0;
  HWND notifyWindow_ = 0;
  MCIERROR lastError_ = 0;
  int reportErrors_ = 0;
};

class CMciSequencer : public CMciDevice {
 public:
  // Opens a MIDI file on the sequencer.
  MCIERROR Open(const std::string& fileName, bool shareable) override;
};

}  // namespace lumo
