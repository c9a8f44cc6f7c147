// CSoundPlayer plays one sound file at a time through MCI (the device chosen by the file's
// type) and has MCI tell a window when the playback ends.
#pragma once

#include <string>

#include "framework/mci.h"
#include "media/mci_error.h"

namespace lumo {

class CSoundPlayer {
 public:
  CSoundPlayer() = default;
  ~CSoundPlayer();  // closes an open file
  CSoundPlayer(const CSoundPlayer&) = delete;
  CSoundPlayer& operator=(const CSoundPlayer&) = delete;

  // Opens `path` and plays it, MM_MCINOTIFY going to `window`. 0 on success.
  MCIERROR Play(HWND window, const std::string& path);
  MCIERROR Close();
  MCIDEVICEID DeviceId() const { return deviceId_; }

 private:
  MCIDEVICEID deviceId_ = 0;
};

}  // namespace lumo
