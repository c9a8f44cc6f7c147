// The MCI service on GStreamer. Every open device is one playbin on one file; the open
// prerolls it (with a bounded wait) so that a missing or unplayable file fails at open, as
// callers expect. Notifications are MM_MCINOTIFY messages posted to the window named in the
// command's callback field; each device holds at most one pending notification.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include "framework/file_system.h"
#include "framework/trace.h"
#include "framework/window.h"
#include "gst_audio.h"
#include "gst_media.h"

namespace lumo {

namespace {

// Longest wait for a file to be opened and prerolled (the MIDI decoder loads its sound font).
constexpr GstClockTime kPrerollTimeout = 5 * GST_SECOND;

// Any stands for the "mpegvideo" type and for an open that names no type; it takes files without a
// look at their header.
enum class DeviceKind { Any, Wave, Sequencer };

// AtEnd is kept apart from Stopped because a play from there is finished at once; MCI_STATUS_MODE
// reports both as stopped.
enum class Mode { Stopped, Playing, AtEnd };

// One open device. It has no destructor to release the playbin, so Close and the failure path of
// Open do that by hand; playbin and bus stay null for a device opened without a file.
struct Device {
  MCIDEVICEID id = 0;
  DeviceKind kind = DeviceKind::Any;
  std::string element;  // the file as the caller named it; empty for a device without a file
  GstElement* playbin = nullptr;
  std::unique_ptr<gst::BusForwarder> bus;
  Mode mode = Mode::Stopped;
  // Set from a successful play with MCI_NOTIFY until EndPending answers it; notifyWindow means
  // something only in that time.
  bool notifyPending = false;
  HWND notifyWindow = 0;
};

const char* ProductName(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Sequencer: return "lumo MIDI sequencer (GStreamer)";
    case DeviceKind::Wave: return "lumo wave audio (GStreamer)";
    default: return "lumo media player (GStreamer)";
  }
}

std::string FirstBytes(const std::string& path, size_t count) {
  auto resolved = MaterializeTitleFile(path);
  if (!resolved) return {};
  std::ifstream in(*resolved, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  // A file shorter than count gives just what it holds: 5 bytes for a 5-byte file when 12 were
  // asked for. Callers have to check the size.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// The sequencer and wave devices only take files of their own kind.
bool FileSuitsKind(const std::string& path, DeviceKind kind) {
  if (kind == DeviceKind::Any) return true;
  std::string head = FirstBytes(path, 12);
  // A RIFF file names its form at offset 8, after the tag and a four-byte length. Asking for all
  // 12 bytes here also protects the compares at offset 8 below, which would throw on a shorter
  // string.
  bool riff = head.size() == 12 && head.compare(0, 4, "RIFF") == 0;
  if (kind == DeviceKind::Sequencer) return head.compare(0, 4, "MThd") == 0 || (riff && head.compare(8, 4, "RMID") == 0);
  return riff && head.compare(8, 4, "WAVE") == 0;
}

// The MCI error for a GStreamer error message.
MCIERROR ErrorFor(GstMessage* message) {
  GError* gerror = nullptr;
  gst_message_parse_error(message, &gerror, nullptr);
  // The answer for whatever is not clearly the file's doing, such as an audio output that is busy.
  MCIERROR result = MCIERR_HARDWARE;
  if (gerror) {
    // Error codes are numbered afresh in each domain, so a code says nothing until the domain is
    // known.
    if (gerror->domain == GST_RESOURCE_ERROR) {
      if (gerror->code == GST_RESOURCE_ERROR_NOT_FOUND)
        result = MCIERR_FILE_NOT_FOUND;
      else if (gerror->code == GST_RESOURCE_ERROR_READ || gerror->code == GST_RESOURCE_ERROR_OPEN_READ ||
               gerror->code == GST_RESOURCE_ERROR_SEEK)
        result = MCIERR_FILE_READ;
    } else if (gerror->domain == GST_STREAM_ERROR ||
               (gerror->domain == GST_CORE_ERROR && gerror->code == GST_CORE_ERROR_MISSING_PLUGIN)) {
      result = MCIERR_INVALID_FILE;
    }
    g_error_free(gerror);
  }
  return result;
}

// Keeps the open devices by id and carries out the commands on them. Nothing here locks: bus
// messages are delivered on the UI thread, so commands have to come from that thread too.
class GstMciService : public IMci {
 public:
  MCIERROR SendCommand(MCIDEVICEID device, unsigned command, std::uint32_t flags, void* params) override {
    // Handled before the look-up, as there is no device yet for the id to name.
    if (command == MCI_OPEN) return Open(flags, static_cast<MCI_OPEN_PARMS*>(params));
    Device* dev = Find(device);
    if (!dev) return MCIERR_INVALID_DEVICE_ID;
    // Play relies on this test: it reads params->dwCallback without a check of its own when
    // MCI_NOTIFY is set.
    if ((flags & MCI_NOTIFY) && !params) return MCIERR_NULL_PARAMETER_BLOCK;
    switch (command) {
      case MCI_PLAY: return Play(*dev, flags, static_cast<MCI_PLAY_PARMS*>(params));
      case MCI_STOP: return Stop(*dev, flags, static_cast<MCI_GENERIC_PARMS*>(params));
      // Close gets the id instead of the device because it takes the entry out of the map.
      case MCI_CLOSE: return Close(device, flags, static_cast<MCI_GENERIC_PARMS*>(params));
      case MCI_STATUS: return Status(*dev, flags, static_cast<MCI_STATUS_PARMS*>(params));
      case MCI_INFO: return Info(*dev, flags, static_cast<MCI_INFO_PARMS*>(params));
      default: return MCIERR_UNRECOGNIZED_COMMAND;
    }
  }

  bool GetErrorString(MCIERROR error, std::string& text) override {
    static const std::map<MCIERROR, const char*> texts = {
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
        {MCIERR_FILE_READ, "The sound file cannot be read."},
    };
    auto it = texts.find(error);
    // An unknown code leaves text as it was.
    if (it == texts.end()) return false;
    text = it->second;
    return true;
  }

 private:
  Device* Find(MCIDEVICEID id) {
    auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : it->second.get();
  }

  static void Notify(const Device& dev, HWND window, WPARAM code) {
    Trace::Emit("sound.notify", {{"code", static_cast<unsigned long long>(code)},
                                 {"device", dev.id},
                                 {"path", dev.element}});
    // Without a window the notification is only traced. The message carries the outcome in its
    // WPARAM and the device id in its LPARAM.
    if (window != 0) CWnd::PostMessage(window, MM_MCINOTIFY, code, static_cast<LPARAM>(dev.id));
  }

  // A new notifying command supersedes the pending notification; a command that ends the
  // playback aborts it.
  static void EndPending(Device& dev, WPARAM code) {
    if (!dev.notifyPending) return;
    // Cleared before the notification goes out, so each pending one is answered exactly once.
    dev.notifyPending = false;
    Notify(dev, dev.notifyWindow, code);
  }

  // For commands that are complete when they return. A status query with MCI_NOTIFY during
  // playback therefore sends SUPERSEDED to the window of the play, then SUCCESSFUL to its own; the
  // sound plays on, but its end is no longer notified.
  static void NotifyDone(Device& dev, std::uint32_t flags, HWND callback) {
    if (!(flags & MCI_NOTIFY)) return;
    EndPending(dev, MCI_NOTIFY_SUPERSEDED);
    Notify(dev, callback, MCI_NOTIFY_SUCCESSFUL);
  }

  // Traces the failure and hands the code back for the caller to return; an empty reason is
  // replaced by the standard text of the code.
  MCIERROR OpenFailed(const std::string& path, MCIERROR error, const std::string& reason) {
    std::string text;
    GetErrorString(error, text);
    Trace::Emit("sound.error", {{"path", path}, {"error", reason.empty() ? text : reason}, {"code", error}});
    return error;
  }

  // The device enters the map only after every step has succeeded, so a failed open leaves no
  // entry and uses up no id.
  MCIERROR Open(std::uint32_t flags, MCI_OPEN_PARMS* params) {
    if (!params) return MCIERR_NULL_PARAMETER_BLOCK;
    auto device = std::make_unique<Device>();
    if (flags & MCI_OPEN_TYPE) {
      if (flags & MCI_OPEN_TYPE_ID) {
        if (params->deviceTypeId == MCI_DEVTYPE_SEQUENCER)
          device->kind = DeviceKind::Sequencer;
        else if (params->deviceTypeId == MCI_DEVTYPE_WAVEFORM_AUDIO)
          device->kind = DeviceKind::Wave;
        else
          return MCIERR_INVALID_DEVICE_NAME;
      } else {
        std::string type = params->lpstrDeviceType;
        // Type names are matched in any case, "WaveAudio" like "waveaudio". The unsigned char
        // keeps bytes above 127 from reaching tolower as negative numbers.
        std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
        if (type == "sequencer")
          device->kind = DeviceKind::Sequencer;
        else if (type == "waveaudio")
          device->kind = DeviceKind::Wave;
        else if (type != "mpegvideo")
          return MCIERR_INVALID_DEVICE_NAME;
      }
    } else if (!(flags & MCI_OPEN_ELEMENT)) {
      // A type alone is enough to open a device, though Play then refuses it; with neither type
      // nor file there is nothing to open.
      return MCIERR_MISSING_PARAMETER;
    }

    if (flags & MCI_OPEN_ELEMENT) {
      const std::string& path = params->lpstrElementName;
      auto uri = gst::FileUri(path);
      if (!uri) return OpenFailed(path, MCIERR_FILE_NOT_FOUND, "");
      // Looks at the header before a pipeline is built, so a wave file given to the sequencer
      // fails here.
      if (!FileSuitsKind(path, device->kind)) return OpenFailed(path, MCIERR_INVALID_FILE, "");
      device->element = path;
      std::string error;
      device->playbin = gst::MakeAudioPlaybin("sound", error);
      if (!device->playbin) return OpenFailed(path, MCIERR_CANNOT_LOAD_DRIVER, error);
      gst_object_ref_sink(device->playbin);
      g_object_set(device->playbin, "uri", uri->c_str(), nullptr);
      if (MCIERROR e = Preroll(*device); e != 0) {
        // An element has to be in NULL before its last reference goes. Preroll has already traced
        // the failure, so the code is returned as it is.
        gst_element_set_state(device->playbin, GST_STATE_NULL);
        gst_object_unref(device->playbin);
        return e;
      }
      // The forwarder comes only after Preroll, which must read the bus itself. Its callback keeps
      // the id and not a pointer, so a message for a closed device finds nothing. nextId_ moves on
      // only below: if it is 4 here, both callback and device get 4.
      MCIDEVICEID id = nextId_;
      device->bus = std::make_unique<gst::BusForwarder>(
          device->playbin, [this, id](GstMessage* message) { OnBusMessage(id, message); });
    }

    device->id = nextId_++;
    params->wDeviceID = device->id;
    // The reference stays good after the move, since only the owning pointer changes hands and not
    // the Device.
    Device& dev = *device;
    devices_[dev.id] = std::move(device);
    Trace::Emit("sound.open", {{"path", dev.element}, {"device", dev.id}});
    NotifyDone(dev, flags, params->dwCallback);
    return 0;
  }

  // Brings the file to PAUSED, waiting for the pipeline's answer on the bus, so that an
  // unplayable file is known before the open returns.
  MCIERROR Preroll(Device& dev) {
    GstBus* bus = gst_element_get_bus(dev.playbin);
    MCIERROR result = 0;
    std::string reason;
    GstStateChangeReturn change = gst_element_set_state(dev.playbin, GST_STATE_PAUSED);
    if (change == GST_STATE_CHANGE_FAILURE) {
      // The element that failed has normally posted its error already.
      result = MCIERR_HARDWARE;
      reason = "the pipeline cannot start";
      if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        result = ErrorFor(message);
        reason = gst::ErrorText(message);
        gst_message_unref(message);
      }
    } else if (change != GST_STATE_CHANGE_NO_PREROLL) {
      // The limit covers the whole wait, however many messages are passed over: after one at 2 s,
      // the next pop waits at most 3 s.
      GstClockTime deadline = gst_util_get_timestamp() + kPrerollTimeout;
      while (true) {
        GstClockTime now = gst_util_get_timestamp();
        if (now >= deadline) {
          result = MCIERR_INVALID_FILE;
          reason = "no answer from the decoder within 5 s";
          break;
        }
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, deadline - now, static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
        // Nothing came in the time left; the next turn finds the deadline reached and sets the
        // error.
        if (!message) continue;
        bool done = true;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
          result = ErrorFor(message);
          reason = gst::ErrorText(message);
        } else if (GST_MESSAGE_SRC(message) != GST_OBJECT(dev.playbin)) {
          done = false;
        }
        gst_message_unref(message);
        if (done) break;
      }
    }
    if (result == 0) {
      // Playbin knows its streams once it has prerolled, so the count is read only now. It turns
      // away files that decode well but have only pictures.
      gint audioStreams = 0;
      g_object_get(dev.playbin, "n-audio", &audioStreams, nullptr);
      if (audioStreams < 1) {
        result = MCIERR_INVALID_FILE;
        reason = "the file holds no sound";
      }
    }
    gst_object_unref(bus);
    if (result != 0) OpenFailed(dev.element, result, reason);
    return result;
  }

  MCIERROR Play(Device& dev, std::uint32_t flags, MCI_PLAY_PARMS* params) {
    if (!dev.playbin) return MCIERR_UNSUPPORTED_FUNCTION;
    // The playback that was running ends differently now.
    EndPending(dev, (flags & MCI_NOTIFY) ? MCI_NOTIFY_SUPERSEDED : MCI_NOTIFY_ABORTED);
    Trace::Emit("sound.play", {{"path", dev.element}, {"device", dev.id}});
    // Stop does not leave this mode, so after the end each further play is answered here without
    // starting the pipeline.
    if (dev.mode == Mode::AtEnd) {
      // Playing from the current position, which is the end: done at once.
      if (flags & MCI_NOTIFY) Notify(dev, params->dwCallback, MCI_NOTIFY_SUCCESSFUL);
      return 0;
    }
    // A failed start is told by the return value alone: no notification is left pending, and the
    // mode stays as it was.
    if (gst_element_set_state(dev.playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      Trace::Emit("sound.error", {{"path", dev.element}, {"error", "cannot start playback"}, {"code", MCIERR_HARDWARE}});
      return MCIERR_HARDWARE;
    }
    dev.mode = Mode::Playing;
    if (flags & MCI_NOTIFY) {
      // The end of even a very short file cannot overtake this, because its message is handled on
      // this same thread after Play has returned.
      dev.notifyPending = true;
      dev.notifyWindow = params->dwCallback;
    }
    return 0;
  }

  // Stops where the playback is; a later play goes on from there.
  MCIERROR Stop(Device& dev, std::uint32_t flags, MCI_GENERIC_PARMS* params) {
    // The window waiting for the playback hears ABORTED before the stop reports its own success;
    // with nothing pending any more, NotifyDone supersedes nothing.
    EndPending(dev, MCI_NOTIFY_ABORTED);
    // A device at its end keeps AtEnd, so its position goes on being reported as the full length.
    if (dev.playbin && dev.mode == Mode::Playing) {
      gst_element_set_state(dev.playbin, GST_STATE_PAUSED);
      dev.mode = Mode::Stopped;
    }
    NotifyDone(dev, flags, params ? params->dwCallback : 0);
    return 0;
  }

  MCIERROR Close(MCIDEVICEID id, std::uint32_t flags, MCI_GENERIC_PARMS* params) {
    // The id has to be in the map, which SendCommand has checked. Taking the node out first hides
    // the device from OnBusMessage, while the node keeps it alive until this returns.
    auto node = devices_.extract(id);
    Device& dev = *node.mapped();
    EndPending(dev, MCI_NOTIFY_ABORTED);
    if (dev.playbin) {
      gst_element_set_state(dev.playbin, GST_STATE_NULL);
      // The forwarder goes before the reference to the pipeline whose bus it listens to.
      dev.bus.reset();
      gst_object_unref(dev.playbin);
      dev.playbin = nullptr;
    }
    Trace::Emit("sound.close", {{"path", dev.element}, {"device", dev.id}});
    if ((flags & MCI_NOTIFY) && params) Notify(dev, params->dwCallback, MCI_NOTIFY_SUCCESSFUL);
    return 0;
  }

  // Gives 0 for a device without a file and for a time that is unknown or cannot be queried;
  // 1,500,000,000 ns become 1500.
  static std::uintptr_t Milliseconds(GstElement* playbin, bool position) {
    if (!playbin) return 0;
    gint64 value = 0;
    bool ok = position ? gst_element_query_position(playbin, GST_FORMAT_TIME, &value)
                       : gst_element_query_duration(playbin, GST_FORMAT_TIME, &value);
    return ok && value > 0 ? static_cast<std::uintptr_t>(value / GST_MSECOND) : 0;
  }

  MCIERROR Status(Device& dev, std::uint32_t flags, MCI_STATUS_PARMS* params) {
    if (!params) return MCIERR_NULL_PARAMETER_BLOCK;
    if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
    switch (params->dwItem) {
      case MCI_STATUS_MODE: params->dwReturn = dev.mode == Mode::Playing ? MCI_MODE_PLAY : MCI_MODE_STOP; break;
      case MCI_STATUS_LENGTH: params->dwReturn = Milliseconds(dev.playbin, false); break;
      case MCI_STATUS_POSITION:
        // At the end the length stands in for the queried position, so a caller comparing the two
        // finds them equal.
        params->dwReturn = dev.mode == Mode::AtEnd ? Milliseconds(dev.playbin, false) : Milliseconds(dev.playbin, true);
        break;
      case MCI_STATUS_NUMBER_OF_TRACKS: params->dwReturn = 1; break;
      case MCI_STATUS_READY: params->dwReturn = 1; break;
      // Leaves before NotifyDone, so a refused query sends no notification and does not disturb a
      // pending one.
      default: return MCIERR_UNSUPPORTED_FUNCTION;
    }
    NotifyDone(dev, flags, params->dwCallback);
    return 0;
  }

  MCIERROR Info(Device& dev, std::uint32_t flags, MCI_INFO_PARMS* params) {
    if (!params || !params->lpstrReturn || params->dwRetSize == 0) return MCIERR_NULL_PARAMETER_BLOCK;
    std::string text;
    // The product name wins when both flags are set.
    if (flags & MCI_INFO_PRODUCT)
      text = ProductName(dev.kind);
    else if (flags & MCI_INFO_FILE)
      text = dev.element;
    else
      return MCIERR_MISSING_PARAMETER;
    // dwRetSize includes the terminator: with 8, a text of 11 characters is cut to 7 and the zero.
    // A size of 0 was refused above, so the subtraction cannot wrap.
    size_t n = std::min<size_t>(text.size(), params->dwRetSize - 1);
    std::memcpy(params->lpstrReturn, text.data(), n);
    params->lpstrReturn[n] = '\0';
    NotifyDone(dev, flags, params->dwCallback);
    return 0;
  }

  void OnBusMessage(MCIDEVICEID id, GstMessage* message) {
    Device* dev = Find(id);
    if (!dev) return;
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_EOS:
        // The mode changes before the notification is posted, so a window that asks for the status
        // on receiving it sees the device stopped.
        dev->mode = Mode::AtEnd;
        Trace::Emit("sound.end", {{"path", dev->element}, {"device", id}});
        EndPending(*dev, MCI_NOTIFY_SUCCESSFUL);
        break;
      case GST_MESSAGE_ERROR:
        Trace::Emit("sound.error", {{"path", dev->element}, {"error", gst::ErrorText(message)}, {"code", ErrorFor(message)}});
        // READY gives up the broken stream and its position; a later play starts again from the
        // beginning.
        gst_element_set_state(dev->playbin, GST_STATE_READY);
        dev->mode = Mode::Stopped;
        EndPending(*dev, MCI_NOTIFY_FAILURE);
        break;
      default:
        break;
    }
  }

  std::map<MCIDEVICEID, std::unique_ptr<Device>> devices_;
  // Ids count up from 1 and are not handed out again after a close, so a late message cannot reach
  // a newer device.
  MCIDEVICEID nextId_ = 1;
};

}  // namespace

IMci& GstMci() {
  // Never destroyed: devices still open at exit are left to the process's end.
  static auto* service = new GstMciService;
  return *service;
}

}  // namespace lumo
