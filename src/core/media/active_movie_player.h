// CActiveMoviePlayer is the media control (CActiveMovie3) over one audio player: the rules of
// FileName, AutoStart, PlayCount, Volume, Run, Pause and Stop. The background music uses one;
// a page sound may use another (CreateActiveMoviePlayer with its own role).
#pragma once

#include <memory>
#include <string>

#include "controls/active_movie.h"
#include "framework/audio_player.h"

namespace lumo {

class CActiveMoviePlayer : public CActiveMovie3, private IAudioPlayerEvents {
 public:
  // The player is made from `players` with the first file loaded, not here: the main window's
  // control is made before its first page is asked for, and the page should not wait for the
  // audio output's start.
  CActiveMoviePlayer(AudioPlayerFactory players, std::string role);
  ~CActiveMoviePlayer() override;

  void SetFileName(const std::string& path) override;
  // AutoStart starts a file that was loaded and has not been played, paused or stopped since;
  // callers set it right after FileName.
  void SetAutoStart(bool autoStart) override;
  // The play in progress counts as the first of `count` plays.
  void SetPlayCount(int count) override;
  void SetVolume(int volume) override;
  void Run() override;
  void Pause() override;
  void Stop() override;

  // The linear gain of a volume in hundredths of a decibel (0 full, -10000 and below silent).
  static double GainOfVolume(int volume);

 private:
  enum class Mode { Stopped, Paused, Running };

  void OnAudioEnd() override;
  void OnAudioError(const AudioError& error) override;
  void OnAudioWarning(const std::string& text) override;

  bool Loaded() const { return player_ != nullptr && loaded_; }
  bool EnsurePlayer();
  void Start();
  void ResetPlays();
  void Change(bool (IAudioPlayer::*change)(), Mode mode);

  AudioPlayerFactory players_;
  std::string role_;
  std::unique_ptr<IAudioPlayer> player_;
  std::string path_;
  bool loaded_ = false;  // the player holds path_'s stream
  Mode mode_ = Mode::Stopped;
  bool fresh_ = false;  // loaded, and no Run, Pause or Stop since
  bool autoStart_ = false;
  int playCount_ = 1;
  int volume_ = 0;
};

// The players of the process's platform (IPlatform::CreateAudioPlayer), MIDI synthesised with
// MidiSoundFont() unless the player's AudioPlayerSpec names a sound font.
AudioPlayerFactory PlatformAudioPlayers();

// A media control on the platform's audio output; `role` names its sink ("%r").
std::unique_ptr<CActiveMovie3> CreateActiveMoviePlayer(std::string role);

}  // namespace lumo
