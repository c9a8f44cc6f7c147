// Pieces shared by the media control and the MCI service: GStreamer start-up, audio-only
// playbins with the configured sink and MIDI set-up, file URIs, and the hand-over of bus
// messages to the UI thread.
#pragma once

#include <gst/gst.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumo::gst {

void EnsureInitialized();

// An audio-only playbin whose sink follows LUMO_AUDIO_SINK (see gst_media.h) with `role`
// for "%r", and whose MIDI decoder gets the sound font and gain. Null with `error` set when
// the sink description cannot be built.
GstElement* MakeAudioPlaybin(const char* role, std::string& error);

// The file URI of an existing regular file that `path` names (either separator, any case).
std::optional<std::string> FileUri(const std::string& path);

// The text of an error message, with its debug detail when the text alone says little.
std::string ErrorText(GstMessage* message);

// Receives the pipeline's end-of-stream, error and warning messages on the UI thread (the
// default main context). Reset() stops delivery at once, also of messages already on
// their way; the owner calls it before it goes away.
class BusForwarder {
 public:
  using Handler = std::function<void(GstMessage*)>;
  BusForwarder(GstElement* pipeline, Handler handler);
  ~BusForwarder();
  BusForwarder(const BusForwarder&) = delete;
  BusForwarder& operator=(const BusForwarder&) = delete;

  void Reset();

  struct Target {
    Handler handler;  // empty once the owner has gone
  };

 private:
  GstBus* bus_;
  std::shared_ptr<Target> target_;
};

}  // namespace lumo::gst
