#include "media/sound_player.h"

#include "framework/platform.h"

namespace lumo {

CSoundPlayer::~CSoundPlayer() {
  if (deviceId_ != 0) Close();
}

// Opens the file on the device its type calls for and plays it from the start; MCI posts
// MM_MCINOTIFY to `window` when the playback ends. A file still open is not closed here:
// callers close the player first.
MCIERROR CSoundPlayer::Play(HWND window, const std::string& path) {
  if (!HasPlatform()) return MCIERR_INTERNAL;
  IMci& mci = Platform().Mci();
  MCI_OPEN_PARMS open;
  open.lpstrElementName = path;
  MCIERROR error = mci.SendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, &open);
  if (error != 0) {
    ShowMciError(error);
    return error;
  }
  deviceId_ = open.wDeviceID;

  MCI_PLAY_PARMS play;
  play.dwCallback = window;
  error = mci.SendCommand(deviceId_, MCI_PLAY, MCI_NOTIFY, &play);
  if (error != 0) {
    ShowMciError(error);
    Close();
    return error;
  }
  return 0;
}

MCIERROR CSoundPlayer::Close() {
  if (deviceId_ == 0) return 0;
  if (!HasPlatform()) return MCIERR_INTERNAL;
  MCIERROR error = Platform().Mci().SendCommand(deviceId_, MCI_CLOSE, 0, nullptr);
  if (error != 0) {
    ShowMciError(error);
    return error;
  }
  deviceId_ = 0;
  return 0;
}

}  // namespace lumo
