// CMciService is the MCI (IMci) over audio players: device kinds and the files each takes,
// the wait at open that makes a missing or unplayable file fail there, MCI error codes, and the
// notifications. Every device opened on a file is one player of its own; a notifying command
// posts MM_MCINOTIFY to the window named in its callback field when it ends, and each device
// holds at most one pending notification: a newer notifying command supersedes it, a command
// that ends the playback aborts it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "framework/audio_player.h"
#include "framework/mci.h"

namespace lumo {

class CMciService : public IMci {
 public:
  explicit CMciService(AudioPlayerFactory players);
  ~CMciService() override;

  MCIERROR SendCommand(MCIDEVICEID device, unsigned command, std::uint32_t flags, void* params) override;
  bool GetErrorString(MCIERROR error, std::string& text) override;

  // The MCI error for a player's fault.
  static MCIERROR ErrorFor(AudioFault fault);

 private:
  enum class DeviceKind { Any, Wave, Sequencer };
  enum class Mode { Stopped, Playing, AtEnd };
  struct Device;

  Device* Find(MCIDEVICEID id);
  static const char* ProductName(DeviceKind kind);
  static void Notify(const Device& dev, HWND window, WPARAM code);
  static void EndPending(Device& dev, WPARAM code);
  static void NotifyDone(Device& dev, std::uint32_t flags, HWND callback);
  MCIERROR OpenFailed(const std::string& path, MCIERROR error, const std::string& reason);
  MCIERROR Open(std::uint32_t flags, MCI_OPEN_PARMS* params);
  MCIERROR OpenElement(Device& dev, const std::string& path);
  MCIERROR Play(Device& dev, std::uint32_t flags, MCI_PLAY_PARMS* params);
  MCIERROR Stop(Device& dev, std::uint32_t flags, MCI_GENERIC_PARMS* params);
  MCIERROR Close(MCIDEVICEID id, std::uint32_t flags, MCI_GENERIC_PARMS* params);
  MCIERROR Status(Device& dev, std::uint32_t flags, MCI_STATUS_PARMS* params);
  MCIERROR Info(Device& dev, std::uint32_t flags, MCI_INFO_PARMS* params);
  void OnEnd(MCIDEVICEID id);
  void OnError(MCIDEVICEID id, const AudioError& error);

  AudioPlayerFactory players_;
  std::map<MCIDEVICEID, std::unique_ptr<Device>> devices_;
  MCIDEVICEID nextId_ = 1;
};

}  // namespace lumo
