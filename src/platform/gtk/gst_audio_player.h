// IAudioPlayer on one GStreamer playbin (audio only, the sink of LUMO_AUDIO_SINK, MIDI through
// midiparse ! fluiddec). Play = PLAYING, Pause = PAUSED (resumes sample-exact), Stop = READY and
// PAUSED again at once (prerolled at the start), Reset = READY, Close = NULL. Repeated plays
// queue the same URI again when playbin is about to finish, which loops without a gap.
#pragma once

#include <memory>
#include <string>

#include "framework/audio_player.h"

namespace lumo::gst {

// A player for the AudioPlayerSpec given; null with `error` set when the sink cannot be built.
std::unique_ptr<IAudioPlayer> CreateAudioPlayer(const AudioPlayerSpec& spec, std::string& error);

}  // namespace lumo::gst
