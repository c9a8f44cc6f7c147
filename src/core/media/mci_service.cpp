/*
 * Carries out MCI commands with audio players. SendCommand is the entry: an open builds a Device,
 * readies a player for its file and stores it under a new number, and the other commands look that
 * number up first. Player events come back through DeviceEvents with the same number. Each
 * device's mode and pending notification tie these paths together: a play sets them, and a stop, a
 * close, the end of the sound or an error settles them through EndPending, which posts an outcome
 * once.
 */
#include "media/mci_service.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "framework/trace.h"
#include "framework/window.h"
#include "media/media_file.h"
#include "media/missing_plugin.h"
#include "media/sound_font.h"

namespace lumo {

namespace {

// Longest wait for a file to be opened and readied (the MIDI synthesiser loads its sound font).
constexpr std::chrono::milliseconds kPrerollTimeout{5000};

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

// The player's notices, handed on with the device's number (a closed device's are lost).
class DeviceEvents : public IAudioPlayerEvents {
 public:
  DeviceEvents(std::function<void()> end, std::function<void(const AudioError&)> error)
      : end_(std::move(end)), error_(std::move(error)) {}
  void OnAudioEnd() override { end_(); }
  void OnAudioError(const AudioError& error) override { error_(error); }

 private:
  std::function<void()> end_;
  std::function<void(const AudioError&)> error_;
};

struct CMciService::Device {
  MCIDEVICEID id = 0;
  DeviceKind kind = DeviceKind::Any;
  std::string element;  // the file as the caller named it; empty for a device without a file
  std::unique_ptr<IAudioPlayer> player;
  std::unique_ptr<DeviceEvents> events;
  Mode mode = Mode::Stopped;
  bool notifyPending = false;
  HWND notifyWindow = 0;

  // The player still points at `events`, which is destroyed before it because members go in
  // reverse order. Detaching first keeps the player from calling a dead object while it closes.
  ~Device() {
    if (!player) return;
    player->SetEvents(nullptr);
    player->Close();
  }
};

CMciService::CMciService(AudioPlayerFactory players) : players_(std::move(players)) {}

CMciService::~CMciService() = default;

MCIERROR CMciService::SendCommand(MCIDEVICEID device, unsigned command, std::uint32_t flags, void* params) {
  // An open has no device yet, so it is handled before the lookup and the number passed in is
  // ignored.
  if (command == MCI_OPEN) return Open(flags, static_cast<MCI_OPEN_PARMS*>(params));
  Device* dev = Find(device);
  if (!dev) return MCIERR_INVALID_DEVICE_ID;
  // This check lets Play read params->dwCallback under MCI_NOTIFY without testing the pointer
  // again.
  if ((flags & MCI_NOTIFY) && !params) return MCIERR_NULL_PARAMETER_BLOCK;
  switch (command) {
    case MCI_PLAY: return Play(*dev, flags, static_cast<MCI_PLAY_PARMS*>(params));
    case MCI_STOP: return Stop(*dev, flags, static_cast<MCI_GENERIC_PARMS*>(params));
    case MCI_CLOSE: return Close(device, flags, static_cast<MCI_GENERIC_PARMS*>(params));
    case MCI_STATUS: return Status(*dev, flags, static_cast<MCI_STATUS_PARMS*>(params));
    case MCI_INFO: return Info(*dev, flags, static_cast<MCI_INFO_PARMS*>(params));
    default: return MCIERR_UNRECOGNIZED_COMMAND;
  }
}

bool CMciService::GetErrorString(MCIERROR error, std::string& text) {
  // Built on the first call and kept, so the sound font text in it is the one of that moment.
  static const std::map<MCIERROR, std::string> texts = {
      {MCIERR_INVALID_DEVICE_ID, "The sound device is not open (invalid device identifier)."},
      {MCIERR_UNRECOGNIZED_COMMAND, "The sound device does not know this command."},
      {MCIERR_HARDWARE, "The sound could not be played: the audio output failed."},
      {MCIERR_INVALID_DEVICE_NAME, "There is no sound device of the type asked for."},
      {MCIERR_CANNOT_LOAD_DRIVER, "The audio output could not be set up (check LUMO_AUDIO_SINK)."},
      {MCIERR_MISSING_PARAMETER, "The sound command lacks a required parameter."},
      {MCIERR_UNSUPPORTED_FUNCTION, "The sound device cannot carry out this command."},
      {MCIERR_FILE_NOT_FOUND, "The sound file cannot be found."},
      {MCIERR_INTERNAL, "The sound service failed internally."},
      {MCIERR_EXTENSION_NOT_FOUND, "No sound device plays files of this type."},
      {MCIERR_INVALID_FILE, "The file cannot be played: its format is unknown or it is damaged."},
      {MCIERR_NULL_PARAMETER_BLOCK, "The sound command lacks its parameter block."},
      {MCIERR_SEQ_NOMIDIPRESENT, NoSoundFontText() + "."},
      {MCIERR_FILE_READ, "The sound file cannot be read."},
  };
  auto it = texts.find(error);
  // An unknown code leaves `text` untouched; MciErrorText puts "Unknown Error" there on false.
  if (it == texts.end()) return false;
  text = it->second;
  return true;
}

MCIERROR CMciService::ErrorFor(AudioFault fault) {
  switch (fault) {
    case AudioFault::NotFound: return MCIERR_FILE_NOT_FOUND;
    case AudioFault::Unreadable: return MCIERR_FILE_READ;
    case AudioFault::Undecodable: return MCIERR_INVALID_FILE;
    case AudioFault::NoSoundFont: return MCIERR_SEQ_NOMIDIPRESENT;
    // Output faults share the return below with a value outside the enum, so the function has a
    // result for each input.
    case AudioFault::Output: break;
  }
  return MCIERR_HARDWARE;
}

CMciService::Device* CMciService::Find(MCIDEVICEID id) {
  auto it = devices_.find(id);
  return it == devices_.end() ? nullptr : it->second.get();
}

const char* CMciService::ProductName(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Sequencer: return "lumo MIDI sequencer (GStreamer)";
    case DeviceKind::Wave: return "lumo wave audio (GStreamer)";
    default: return "lumo media player (GStreamer)";
  }
}

// The trace is written even when there is no window to post to, so a log shows the outcome either
// way.
void CMciService::Notify(const Device& dev, HWND window, WPARAM code) {
  Trace::Emit("sound.notify",
              {{"code", static_cast<unsigned long long>(code)}, {"device", dev.id}, {"path", dev.element}});
  if (window != 0) CWnd::PostMessage(window, MM_MCINOTIFY, code, static_cast<LPARAM>(dev.id));
}

void CMciService::EndPending(Device& dev, WPARAM code) {
  if (!dev.notifyPending) return;
  // Cleared before posting, so one notifying play yields one outcome: whichever of stop, close,
  // end, error or a newer command comes first decides the code, and the later ones find nothing
  // pending.
  dev.notifyPending = false;
  Notify(dev, dev.notifyWindow, code);
}

// For commands that are finished when they return. If a play with MCI_NOTIFY is running and a
// status query also asks for notification, the window gets SUPERSEDED for the play and then
// SUCCESSFUL for the query, and the end of the sound posts nothing more.
void CMciService::NotifyDone(Device& dev, std::uint32_t flags, HWND callback) {
  if (!(flags & MCI_NOTIFY)) return;
  EndPending(dev, MCI_NOTIFY_SUPERSEDED);
  Notify(dev, callback, MCI_NOTIFY_SUCCESSFUL);
}

// Returns the code it was given so that callers can trace and leave in one statement. An empty
// reason falls back to the MCI text of the code.
MCIERROR CMciService::OpenFailed(const std::string& path, MCIERROR error, const std::string& reason) {
  std::string text;
  GetErrorString(error, text);
  Trace::Emit("sound.error", {{"path", path}, {"error", reason.empty() ? text : reason}, {"code", error}});
  return error;
}

MCIERROR CMciService::Open(std::uint32_t flags, MCI_OPEN_PARMS* params) {
  if (!params) return MCIERR_NULL_PARAMETER_BLOCK;
  auto device = std::make_unique<Device>();
  if (flags & MCI_OPEN_TYPE) {
    // MCI_OPEN_TYPE_ID decides which field names the device: the number when it is set, the string
    // otherwise. The field not chosen is not looked at.
    if (flags & MCI_OPEN_TYPE_ID) {
      if (params->deviceTypeId == MCI_DEVTYPE_SEQUENCER)
        device->kind = DeviceKind::Sequencer;
      else if (params->deviceTypeId == MCI_DEVTYPE_WAVEFORM_AUDIO)
        device->kind = DeviceKind::Wave;
      else
        return MCIERR_INVALID_DEVICE_NAME;
    } else {
      // Lowered, so "Sequencer" and "SEQUENCER" both match. "mpegvideo" is accepted too and leaves
      // the kind at Any, which takes files of any sniffed kind.
      const std::string type = Lowered(params->lpstrDeviceType);
      if (type == "sequencer")
        device->kind = DeviceKind::Sequencer;
      else if (type == "waveaudio")
        device->kind = DeviceKind::Wave;
      else if (type != "mpegvideo")
        return MCIERR_INVALID_DEVICE_NAME;
    }
  } else if (!(flags & MCI_OPEN_ELEMENT)) {
    // Without a type and without a file there is nothing to open; a file alone is enough and gives
    // a device of kind Any.
    return MCIERR_MISSING_PARAMETER;
  }

  // The number is only borrowed until the open succeeds. If OpenElement fails, nextId_ has not
  // moved and the map has no entry, so the next open uses the same number: after a failed first
  // open, the next one is still device 1.
  device->id = nextId_;
  if (flags & MCI_OPEN_ELEMENT) {
    if (MCIERROR e = OpenElement(*device, params->lpstrElementName); e != 0) return e;
  }
  ++nextId_;
  params->wDeviceID = device->id;
  // Taken before the pointer moves into the map; the Device itself stays where it is, so the
  // reference remains valid.
  Device& dev = *device;
  devices_[dev.id] = std::move(device);
  Trace::Emit("sound.open", {{"path", dev.element}, {"device", dev.id}});
  NotifyDone(dev, flags, params->dwCallback);
  return 0;
}

// The file must exist, suit the device (the sequencer and wave devices take only files of their
// own kind) and be ready to play before the open returns.
MCIERROR CMciService::OpenElement(Device& dev, const std::string& path) {
  auto uri = MediaFileUri(path);
  if (!uri) return OpenFailed(path, MCIERR_FILE_NOT_FOUND, "");
  // Judged by content, not extension: a wave file named x.mid is refused by the sequencer.
  const MediaFileKind kind = SniffMediaFile(path);
  if ((dev.kind == DeviceKind::Sequencer && kind != MediaFileKind::Midi) ||
      (dev.kind == DeviceKind::Wave && kind != MediaFileKind::Wave))
    return OpenFailed(path, MCIERR_INVALID_FILE, "");
  // Asked for with every file and handed to the player factory, but its absence stops only MIDI
  // files.
  const std::string soundFont = MidiSoundFont();
  if (kind == MediaFileKind::Midi && soundFont.empty()) return OpenFailed(path, MCIERR_SEQ_NOMIDIPRESENT, "");
  dev.element = path;
  std::string error;
  // An empty factory gives no player and ends as MCIERR_CANNOT_LOAD_DRIVER, just like a factory
  // that returns null with a message in `error`.
  dev.player = players_ ? players_(AudioPlayerSpec{"sound", soundFont}, error) : nullptr;
  if (!dev.player) return OpenFailed(path, MCIERR_CANNOT_LOAD_DRIVER, error);
  dev.player->Open(*uri);
  MCIERROR result = 0;
  std::string reason;
  // Preroll returns a failure or nothing. Waiting here lets a file that cannot be played fail the
  // open itself instead of a later play.
  if (auto failure = dev.player->Preroll(kPrerollTimeout)) {
    result = ErrorFor(failure->fault);
    reason = failure->text;
    // The reader is told which plug-in is missing (once for the run), as for page sounds.
    if (!failure->missing.empty())
      ReportMissingPlugins(failure->missing, std::filesystem::path(path).filename().string());
  } else if (dev.player->AudioStreamCount() < 1) {
    // A file can preroll well and still have no audio stream, for example a silent film; it counts
    // as invalid for a sound device.
    result = MCIERR_INVALID_FILE;
    reason = "the file holds no sound";
  }
  if (result != 0) {
    dev.player->Close();
    dev.player.reset();
    return OpenFailed(path, result, reason);
  }
  // The callbacks hold the number, not a pointer to the device. An event that arrives after a
  // close then finds no entry and is dropped, where a pointer would dangle.
  const MCIDEVICEID id = dev.id;
  dev.events =
      std::make_unique<DeviceEvents>([this, id] { OnEnd(id); }, [this, id](const AudioError& e) { OnError(id, e); });
  // Attached only after a successful preroll, so faults found while opening reach the caller as
  // the return code and not through OnError as well.
  dev.player->SetEvents(dev.events.get());
  return 0;
}

MCIERROR CMciService::Play(Device& dev, std::uint32_t flags, MCI_PLAY_PARMS* params) {
  // A device opened by type alone has no file and so no player.
  if (!dev.player) return MCIERR_UNSUPPORTED_FUNCTION;
  // The playback that was running ends differently now.
  EndPending(dev, (flags & MCI_NOTIFY) ? MCI_NOTIFY_SUPERSEDED : MCI_NOTIFY_ABORTED);
  Trace::Emit("sound.play", {{"path", dev.element}, {"device", dev.id}});
  if (dev.mode == Mode::AtEnd) {
    // Playing from the current position, which is the end: done at once.
    if (flags & MCI_NOTIFY) Notify(dev, params->dwCallback, MCI_NOTIFY_SUCCESSFUL);
    // The mode stays AtEnd, so further plays also finish at once without touching the player.
    return 0;
  }
  // When the start fails, the mode is unchanged and no notification is left pending; the earlier
  // one has already been ended above.
  if (!dev.player->Play()) {
    Trace::Emit("sound.error", {{"path", dev.element}, {"error", "cannot start playback"}, {"code", MCIERR_HARDWARE}});
    return MCIERR_HARDWARE;
  }
  dev.mode = Mode::Playing;
  if (flags & MCI_NOTIFY) {
    dev.notifyPending = true;
    dev.notifyWindow = params->dwCallback;
  }
  return 0;
}

// Stops where the playback is; a later play goes on from there.
MCIERROR CMciService::Stop(Device& dev, std::uint32_t flags, MCI_GENERIC_PARMS* params) {
  // Ended as aborted before NotifyDone runs; otherwise NotifyDone would report the stopped
  // playback as superseded.
  EndPending(dev, MCI_NOTIFY_ABORTED);
  // A device at its end keeps that mode, so a play after this stop still completes at once rather
  // than starting over.
  if (dev.player && dev.mode == Mode::Playing) {
    dev.player->Pause();
    dev.mode = Mode::Stopped;
  }
  NotifyDone(dev, flags, params ? params->dwCallback : 0);
  return 0;
}

MCIERROR CMciService::Close(MCIDEVICEID id, std::uint32_t flags, MCI_GENERIC_PARMS* params) {
  // Takes the entry out of the map but keeps the device alive in `node` until the return, so `dev`
  // is usable below while Find no longer sees it. The number must be that of an open device, which
  // SendCommand has checked, because an empty node has no mapped value.
  auto node = devices_.extract(id);
  Device& dev = *node.mapped();
  EndPending(dev, MCI_NOTIFY_ABORTED);
  if (dev.player) {
    // Detached before closing so that the close cannot bring events back into this service.
    dev.player->SetEvents(nullptr);
    dev.player->Close();
    dev.player.reset();
  }
  Trace::Emit("sound.close", {{"path", dev.element}, {"device", dev.id}});
  // The pending notification was ended above, so this one answers the close command itself.
  if ((flags & MCI_NOTIFY) && params) Notify(dev, params->dwCallback, MCI_NOTIFY_SUCCESSFUL);
  return 0;
}

namespace {

// Unknown and negative times become 0; a negative count cast to the unsigned result would turn
// into a huge number.
std::uintptr_t Milliseconds(const std::optional<std::chrono::milliseconds>& value) {
  return value && value->count() > 0 ? static_cast<std::uintptr_t>(value->count()) : 0;
}

}  // namespace

MCIERROR CMciService::Status(Device& dev, std::uint32_t flags, MCI_STATUS_PARMS* params) {
  if (!params) return MCIERR_NULL_PARAMETER_BLOCK;
  if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
  IAudioPlayer* player = dev.player.get();
  switch (params->dwItem) {
    // MCI is told of two states only: AtEnd is reported as stopped.
    case MCI_STATUS_MODE: params->dwReturn = dev.mode == Mode::Playing ? MCI_MODE_PLAY : MCI_MODE_STOP; break;
    case MCI_STATUS_LENGTH: params->dwReturn = player ? Milliseconds(player->Duration()) : 0; break;
    case MCI_STATUS_POSITION:
      // At the end the length stands in for the position, so both queries give the same number
      // once the sound has finished.
      params->dwReturn = !player                   ? 0
                         : dev.mode == Mode::AtEnd ? Milliseconds(player->Duration())
                                                   : Milliseconds(player->Position());
      break;
    case MCI_STATUS_NUMBER_OF_TRACKS: params->dwReturn = 1; break;
    case MCI_STATUS_READY: params->dwReturn = 1; break;
    // Leaves before NotifyDone, so a query that is not supported neither posts a success nor
    // supersedes a pending play.
    default: return MCIERR_UNSUPPORTED_FUNCTION;
  }
  NotifyDone(dev, flags, params->dwCallback);
  return 0;
}

MCIERROR CMciService::Info(Device& dev, std::uint32_t flags, MCI_INFO_PARMS* params) {
  if (!params || !params->lpstrReturn || params->dwRetSize == 0) return MCIERR_NULL_PARAMETER_BLOCK;
  std::string text;
  if (flags & MCI_INFO_PRODUCT)
    text = ProductName(dev.kind);
  else if (flags & MCI_INFO_FILE)
    text = dev.element;
  else
    return MCIERR_MISSING_PARAMETER;
  // One byte is kept for the terminator, and longer text is cut without an error: "/a/song.mid"
  // with a size of 5 gives "/a/s" and the zero byte. The size of 0 rejected above would wrap
  // around in this subtraction.
  size_t n = std::min<size_t>(text.size(), params->dwRetSize - 1);
  std::memcpy(params->lpstrReturn, text.data(), n);
  params->lpstrReturn[n] = '\0';
  NotifyDone(dev, flags, params->dwCallback);
  return 0;
}

void CMciService::OnEnd(MCIDEVICEID id) {
  Device* dev = Find(id);
  if (!dev) return;
  // From here on a play returns at once and the position equals the length.
  dev->mode = Mode::AtEnd;
  Trace::Emit("sound.end", {{"path", dev->element}, {"device", id}});
  EndPending(*dev, MCI_NOTIFY_SUCCESSFUL);
}

void CMciService::OnError(MCIDEVICEID id, const AudioError& error) {
  Device* dev = Find(id);
  if (!dev) return;
  Trace::Emit("sound.error", {{"path", dev->element}, {"error", error.text}, {"code", ErrorFor(error.fault)}});
  if (!error.missing.empty())
    ReportMissingPlugins(error.missing, std::filesystem::path(dev->element).filename().string());
  // Mode and player are put back before the failure is posted; unlike after a normal end, the next
  // play asks the player to start again.
  dev->player->Reset();
  dev->mode = Mode::Stopped;
  EndPending(*dev, MCI_NOTIFY_FAILURE);
}

}  // namespace lumo
