// GStreamer plumbing of the audio players (gst_audio_player.h): GStreamer start-up, audio-only
// playbins with the configured sink and MIDI set-up, and the hand-over of bus messages to the
// UI thread.
#pragma once

#include <gst/gst.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/audio_player.h"

namespace lumo::gst {

void EnsureInitialized();

// An audio-only playbin for an AudioPlayerSpec: its sink follows LUMO_AUDIO_SINK (see gst_media.h)
// with the role for "%r" (behind a gatherer of buffers when gatherBuffers is set), and its MIDI
// synthesiser gets the sound font it names (when not empty) and the gain. Null with `error` set when the sink
// description cannot be built.
GstElement* MakeAudioPlaybin(const AudioPlayerSpec& spec, std::string& error);
// The same for a player of `role` that gathers no buffers.
GstElement* MakeAudioPlaybin(const std::string& role, const std::string& soundFont, std::string& error);

// The text of an error or warning message, named after the element that posted it.
std::string ErrorText(GstMessage* message);

// What an error message means for the player's caller.
AudioFault FaultOf(GstMessage* message);

// The plug-in a missing-plug-in message names; nullopt for any other message. Such a message
// comes before the error of the stream that needed the plug-in.
std::optional<MissingPlugin> MissingPluginOf(GstMessage* message);

// Receives the pipeline's end-of-stream, error, warning and missing-plug-in messages on the UI thread (the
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
