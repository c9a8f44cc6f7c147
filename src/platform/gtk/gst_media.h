// The GStreamer side of the multimedia subsystem: the hidden media control that plays the
// background music and the MCI service behind the sound player and the sequencer channel. Their
// rules are src/core/media's CActiveMoviePlayer and CMciService; each player below them (the
// media control's, every open MCI device's) is a playbin of its own (gst_audio_player.h).
//
// Sound output. By default every player uses GStreamer's automatic audio sink. The
// environment variable LUMO_AUDIO_SINK replaces it with a sink description in gst-launch
// syntax, for example
//     LUMO_AUDIO_SINK='audio/x-raw,format=S16LE,rate=44100,channels=2 ! filesink location=/tmp/%r.raw append=true'
// Rules for the description:
//   - Every player builds its own instance of it: the media control when it loads a file, the
//     MCI service at every open (a sound, then the background music that follows it, are two
//     opens and so two instances, one after the other). Several may run at once (the
//     background music of the media control beside a sound effect).
//   - Placeholders: "%r" becomes the role of the player, "music" for the media control and
//     "sound" for MCI devices; "%n" the number of this sink instance among those of the
//     process that use "%n" (1, 2, ...); "%p" the process id; "%%" a percent sign. With "%r" the background music and
//     the sounds land in two files; since every MCI open makes a new instance, a capture file shared by several
//     instances (the same role, or no placeholder) needs `append=true`, otherwise each instance truncates the file when
//     it starts. Concurrent instances that append to one file interleave whole buffers.
//   - "audioconvert ! audioresample !" is put in front, so a fixed caps filter as in the
//     example accepts files of any rate and sample format.
//   - Every sink inside is synchronised to the clock (sync=true) unless the description sets
//     "sync=" itself, so a file sink records in real time like a sound card: sounds end, and
//     notifications arrive, when they would be heard, and a looping background music does not
//     fill the disk.
//   - A description that does not parse leaves the player silent: the media control traces
//     "media.error", an MCI open fails with MCIERR_CANNOT_LOAD_DRIVER.
//
// MIDI files play through midiparse ! fluiddec with the sound font media/sound_font.h chooses
// (the settings' MidiSoundFont, else the system's default-GM alternative), at a synthesiser gain
// that makes them about as loud as sampled sound.
//
// GStreamer bus messages are handled on the thread that runs the default GMainContext, which
// is the user-interface thread: the UI loop must iterate that context (GTK does).
#pragma once

#include <memory>

#include "controls/active_movie.h"
#include "framework/mci.h"

namespace lumo {

// A new media control; each one owns its own playbin.
std::unique_ptr<CActiveMovie3> CreateGstActiveMovie();

// The process-wide MCI service. UI thread only.
IMci& GstMci();

}  // namespace lumo
