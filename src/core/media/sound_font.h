// The General MIDI sound font that MIDI music is synthesised with. The user's settings may
// name one (MidiSoundFont in registry.ini); otherwise it is the system's default: Debian's
// "default-GM.sf2" (or ".sf3") alternative under sounds/sf2 (sounds/sf3) of the XDG data
// folders, then the first sound font found there (sounds/sf2, sounds/sf3, soundfonts), which is
// where the synthesiser itself would look.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumo {

struct SoundFontChoice {
  std::string path;     // empty: no sound font at all
  std::string problem;  // why the configured one was passed over (empty when it was not)
};

// The choice among the files as they are now. `configured` is the settings' value;
// `dataDirs` the XDG data folders in order.
SoundFontChoice ChooseSoundFont(const std::optional<std::string>& configured, const std::vector<std::string>& dataDirs);

// $XDG_DATA_DIRS (default /usr/local/share:/usr/share), absolute entries only.
std::vector<std::string> SystemDataDirs();

// The process's choice: set once at start from the settings (traced), chosen on first use.
void SetConfiguredSoundFont(std::optional<std::string> configured);
// The sound font MIDI music plays with; empty when there is none.
std::string MidiSoundFont();

// What the reader is told when MIDI music cannot play for want of a sound font.
std::string NoSoundFontText();

}  // namespace lumo
