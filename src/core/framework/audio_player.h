// IAudioPlayer is the thin part of sound output that a desktop writes: one player plays one
// stream from a URI through the shell's audio output (on GTK, a GStreamer playbin whose sink
// follows LUMO_AUDIO_SINK). Every rule about when to play, loop, stop or notify is above it,
// in CActiveMoviePlayer (the background music's media control) and CMciService (the MCI
// devices of sound effects and the sequencer channel).
//
// IPlatform::CreateAudioPlayer makes them. A page sound is played through one the same way:
// CreateActiveMoviePlayer("page") (media/active_movie_player.h) gives a CActiveMovie3
// (FileName, AutoStart, PlayCount, Volume, Run, Pause, Stop) on a player of its own.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/video_player.h"  // MissingPlugin

namespace lumo {

// Why a stream cannot be played.
enum class AudioFault {
  NotFound,     // the stream does not exist
  Unreadable,   // it exists but cannot be read
  Undecodable,  // its format is unknown, damaged, or needs a decoder that is not installed
  NoSoundFont,  // a MIDI stream, and no General MIDI sound font to synthesise it with
  Output,       // the audio output failed
};

struct AudioError {
  AudioFault fault = AudioFault::Output;
  std::string text;  // what the platform said, for the trace
  // The GStreamer plug-ins the stream needed that are not installed (an Undecodable stream).
  std::vector<MissingPlugin> missing = {};
};

// What a player is for.
struct AudioPlayerSpec {
  // The player's role, "%r" in LUMO_AUDIO_SINK: "music" (the media control), "sound" (MCI
  // devices), "page" (page sounds).
  std::string role;
  // The sound font that MIDI streams are synthesised with; empty: the synthesiser's own choice.
  std::string soundFont;
  // Long playback (music): the output gathers the decoders' small buffers into larger ones,
  // which costs less CPU while it plays and adds no delay to its start, but makes each open a
  // little slower. Sound effects, opened for every play, leave it off.
  bool gatherBuffers = false;
};

// Notices of a player. They arrive on the UI thread, never after the player was destroyed or
// its events were replaced.
class IAudioPlayerEvents {
 public:
  virtual ~IAudioPlayerEvents() = default;
  // Every play of the stream has been heard (the player stays at the end until told otherwise).
  virtual void OnAudioEnd() = 0;
  virtual void OnAudioError(const AudioError& error) = 0;
  virtual void OnAudioWarning(const std::string& text) { (void)text; }
};

class IAudioPlayer {
 public:
  virtual ~IAudioPlayer() = default;
  virtual void SetEvents(IAudioPlayerEvents* events) = 0;

  // Loads the stream, dropping whatever was loaded; nothing plays yet. The play count is 1.
  virtual void Open(const std::string& uri) = 0;
  // Readies the opened stream for playing and waits, at most `timeout`, until it is ready or
  // known to be unplayable (the decoders found, the first sound decoded).
  virtual std::optional<AudioError> Preroll(std::chrono::milliseconds timeout) = 0;
  // Sound streams of the opened stream (known after a successful Preroll).
  virtual int AudioStreamCount() = 0;

  // Each returns false when the output refused the change (an error notice usually follows).
  virtual bool Play() = 0;   // plays from where the stream is
  virtual bool Pause() = 0;  // halts where it is; Play goes on from there
  // Back to the start and, at once, readied again in the background, so the next Play starts
  // from the first decoded sound.
  virtual bool Stop() = 0;
  // Back to the start, not readied (after the end or an error).
  virtual void Reset() = 0;
  // Unloads the stream and frees the output.
  virtual void Close() = 0;

  // The stream is heard this many times in a row from the current play on (the current play
  // counts as the first), each play following the last without a gap.
  virtual void SetPlays(int plays) = 0;
  // Linear gain, 0 silent to 1 full.
  virtual void SetVolume(double gain) = 0;

  virtual std::optional<std::chrono::milliseconds> Position() = 0;
  virtual std::optional<std::chrono::milliseconds> Duration() = 0;
};

// Makes a player; null with `error` set when the audio output cannot be built.
using AudioPlayerFactory =
    std::function<std::unique_ptr<IAudioPlayer>(const AudioPlayerSpec& spec, std::string& error)>;

}  // namespace lumo
