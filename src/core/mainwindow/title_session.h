// The state a running title's windows share, with its owner: the launcher holds the title
// session of the main window (a nested main window holds its own), and the main window, its
// dispatcher, its popups, the exit window and the sound notices work on it through the named
// operations below instead of writing each other's fields.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/active_movie.h"
#include "controls/web_browser.h"
#include "framework/win_types.h"
#include "media/mci_device.h"
#include "media/sound_player.h"

namespace lumo {

// The title's music: the background music on the main window's media control (a looping
// file), the MCI sequencer channel, the sound-effect player, and the two flags the command
// links read and set.
class CTitleMusic {
 public:
  // Whether the music is to play: the links turn it on and off, and the page-changed rule and
  // the music indicator make the media control follow it.
  bool musicOn = true;
  // Whether the indicator last showed the music playing; while it is set, a sound effect that
  // ends starts the background music again on the sound player, which is how that loops.
  bool musicEnabled = false;
  // The background music file (start.ini's [MIDI] filename below the midi folder, or the file
  // of the first BACKMUSIC: link when start.ini names none).
  std::string backgroundMusicPath;
  CMciSequencer sequencer;
  CSoundPlayer soundPlayer;
  // The main window's media control, while the main window is open.
  std::unique_ptr<CActiveMovie3> media;

  // Gives the media control the background music: started by itself, looping, at full
  // volume (the main window's start). Nothing happens without a control.
  void LoadBackgroundMusic();
  // A navigation of the main window: a page that shows a movie (javascript:showmpg) pauses the
  // music; any other plays it again while musicOn is set.
  void PageChanged(bool showsMovie);
  // The music indicator is being written: the media control follows musicOn, and musicEnabled
  // records what the indicator shows. Answers musicOn.
  bool IndicatorShown();
  // The media control follows musicOn (a popup's toggle, done through the main window).
  void FollowFlag();

  // The main window's links.
  void Toggle();                                  // MIDITOGGLE:
  void BackgroundMusic(const std::string& path);  // BACKMUSIC: (the path counts only when none is set)
  void Play();                                    // MIDIPLAY:
  void Stop();                                    // MIDISTOP:
  void GoOn();                                    // MIDIGOON:
  void Close();                                   // MIDICLOSE:

  // The sequencer channel, for the popups' links and the exit window.
  void ToggleSequencer();   // MIDITOGGLE: of a popup
  void RestartSequencer();  // PLAYMIDI:
  void SequencerGoOn();     // MIDIGOON: of a popup
  void SequencerStop();     // MIDISTOP: of a popup
  void StopSequencer();     // MIDICLOSE: of a popup, OK: of the exit window

  // PLAYWAVE:: the sequencer stops and the sound player plays `file`, its notices going to
  // `receiver`.
  void PlaySoundEffect(HWND receiver, const std::string& file);
  // MM_MCINOTIFY of the sound player, received by `receiver` (the main window or a popup). A
  // sound that ended while musicEnabled is set starts the background music on the same player
  // with the same receiver; a failed playback closes the player; superseded and aborted
  // playbacks change nothing.
  void SoundEffectEnded(HWND receiver, WPARAM code);
};

class CTitleSession {
 public:
  // The folder of the pages (the title folder, or its language folder), which the language
  // switch changes.
  std::string pageBaseDirectory;
  // The shown page and the chapter page before it, relative to pageBaseDirectory.
  std::string currentPagePath;
  std::string previousPagePath;
  // The search terms a plug-in asked to highlight, and whether the next document is to show them.
  std::vector<std::string> highlightTerms;
  bool highlightPending = false;
  CTitleMusic music;

  // A new main window starts without a page.
  void Started();
  // An ordinary page was let through: leaving a chapter page makes it the previous page.
  void PageChanged(const std::string& relativePath);
  // A plug-in's search request: the terms are highlighted in the next document shown.
  void HighlightRequested(const std::vector<std::string>& terms);
  // Highlights highlightTerms in every document of the page shown in `browser` (a title's
  // text may stand in any of its frames), writing back the bodies that changed. nullopt when
  // there is no body to look at; else whether every write succeeded. highlightPending is the
  // caller's to settle.
  std::optional<bool> Highlight(CWebBrowser2& browser) const;
};

// The colour the search terms of a plug-in's search request are marked with, in the main
// window and in popups.
inline constexpr const char* kHighlightTag = "<font color=\"FF5809\">";

// Highlights `terms` in the body of every document shown in `browser`, wrapped in `tag`
// (CTitleSession::Highlight).
std::optional<bool> HighlightPage(CWebBrowser2& browser, const std::vector<std::string>& terms, const char* tag);

}  // namespace lumo
