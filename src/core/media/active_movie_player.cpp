/*
 * Turns the media control's calls into operations on one audio player, which is made when the
 * first playable file is loaded. Settings made earlier are stored and handed over at that load.
 * Later calls are judged by three pieces of state: whether a stream is loaded, the current mode,
 * and whether the file is still untouched. Mode changes go through Change, while end and error
 * notices from the player bring the mode back to Stopped.
 */
#include "media/active_movie_player.h"

#include <cmath>
#include <filesystem>

#include "framework/platform.h"
#include "framework/trace.h"
#include "media/media_file.h"
#include "media/missing_plugin.h"
#include "media/sound_font.h"

namespace lumo {

CActiveMoviePlayer::CActiveMoviePlayer(AudioPlayerFactory players, std::string role)
    : players_(std::move(players)), role_(std::move(role)) {}

// Notices are detached before closing, so the player cannot call back into an object that is being
// destroyed.
CActiveMoviePlayer::~CActiveMoviePlayer() {
  if (player_) {
    player_->SetEvents(nullptr);
    player_->Close();
  }
}

void CActiveMoviePlayer::SetFileName(const std::string& path) {
  Trace::Emit("media", {{"op", "FileName"}, {"value", path}});
  if (player_) player_->Close();
  // State is cleared before the checks below. A file that is not found or cannot be played thus
  // leaves nothing loaded, and Run, Pause and Stop then do nothing until another file loads.
  loaded_ = false;
  mode_ = Mode::Stopped;
  fresh_ = false;
  path_ = path;
  auto uri = MediaFileUri(path);
  if (!uri) {
    Trace::Emit("media.error", {{"path", path}, {"error", "file not found"}});
    return;
  }
  // MIDI without a sound font is turned down here, before a player is made or opened for it.
  if (SniffMediaFile(path) == MediaFileKind::Midi && MidiSoundFont().empty()) {
    Trace::Emit("media.error", {{"path", path}, {"error", NoSoundFontText()}});
    return;
  }
  if (!EnsurePlayer()) return;
  player_->Open(*uri);
  loaded_ = true;
  // The player may have just been made, so it is given the count and volume stored by earlier
  // calls.
  player_->SetPlays(playCount_);
  player_->SetVolume(GainOfVolume(volume_));
  fresh_ = true;
  if (autoStart_) Start();
}

void CActiveMoviePlayer::SetAutoStart(bool autoStart) {
  Trace::Emit("media", {{"op", "AutoStart"}, {"value", autoStart}});
  autoStart_ = autoStart;
  // Starting clears fresh_, so setting AutoStart a second time does not start the file again.
  if (autoStart_ && fresh_) Start();
}

void CActiveMoviePlayer::SetPlayCount(int count) {
  Trace::Emit("media", {{"op", "PlayCount"}, {"value", count}});
  // Zero and negative counts become one play.
  playCount_ = count < 1 ? 1 : count;
  if (player_) player_->SetPlays(playCount_);
}

void CActiveMoviePlayer::SetVolume(int volume) {
  Trace::Emit("media", {{"op", "Volume"}, {"value", volume}});
  volume_ = volume;
  if (player_) player_->SetVolume(GainOfVolume(volume_));
}

void CActiveMoviePlayer::Run() {
  Trace::Emit("media", {{"op", "Run"}});
  if (!Loaded() || mode_ == Mode::Running) return;
  // The play count is set anew only when leaving Stopped; resuming from Paused does not touch it.
  if (mode_ == Mode::Stopped) ResetPlays();
  Change(&IAudioPlayer::Play, Mode::Running);
}

void CActiveMoviePlayer::Pause() {
  Trace::Emit("media", {{"op", "Pause"}});
  if (!Loaded() || mode_ == Mode::Paused) return;
  if (mode_ == Mode::Stopped) ResetPlays();
  Change(&IAudioPlayer::Pause, Mode::Paused);
}

// Stopped music goes back to its start and is readied again at once, so the next Run starts
// from the decoded first sound instead of finding the decoders and loading the MIDI sound font
// first (about 40 ms for MIDI).
void CActiveMoviePlayer::Stop() {
  Trace::Emit("media", {{"op", "Stop"}});
  if (!Loaded()) return;
  Change(&IAudioPlayer::Stop, Mode::Stopped);
}

// Every 2000 units down divide the gain by ten: -2000 gives 0.1 and -4000 gives 0.01. Values above
// 0 are held at 1.0, so a volume never amplifies.
double CActiveMoviePlayer::GainOfVolume(int volume) {
  if (volume <= -10000) return 0.0;
  if (volume < 0) return std::pow(10.0, volume / 2000.0);
  return 1.0;
}

// On failure player_ stays null, so the next SetFileName tries again. An empty factory counts as a
// failure too, with no error text.
bool CActiveMoviePlayer::EnsurePlayer() {
  if (player_) return true;
  std::string error;
  player_ = players_ ? players_(AudioPlayerSpec{role_, MidiSoundFont(), true}, error) : nullptr;
  if (!player_) {
    Trace::Emit("media.error", {{"path", path_}, {"error", error}});
    return false;
  }
  player_->SetEvents(this);
  return true;
}

void CActiveMoviePlayer::ResetPlays() { player_->SetPlays(playCount_); }

// Does not check Loaded() itself: callers reach it only after a successful load, which is also
// what sets fresh_.
void CActiveMoviePlayer::Start() {
  ResetPlays();
  Change(&IAudioPlayer::Play, Mode::Running);
}

void CActiveMoviePlayer::Change(bool (IAudioPlayer::*change)(), Mode mode) {
  fresh_ = false;
  // The mode is set before the call, so a notice arriving during the call can still put it back to
  // Stopped without being overwritten.
  mode_ = mode;
  if (!((*player_).*change)()) {
    // The reason follows as an error notice.
    Trace::Emit("media.error", {{"path", path_}, {"error", "state change failed"}});
    // The file stays marked as loaded, so a later Run may try again.
    player_->Reset();
    mode_ = Mode::Stopped;
  }
}

// Every play has been heard: stopped, and the next Run plays the file again.
void CActiveMoviePlayer::OnAudioEnd() {
  Trace::Emit("media.end", {{"path", path_}});
  player_->Reset();
  mode_ = Mode::Stopped;
}

void CActiveMoviePlayer::OnAudioError(const AudioError& error) {
  Trace::Emit("media.error", {{"path", path_}, {"error", error.text}});
  // The reader is told which plug-in is missing (once for the run), as for the media windows.
  if (!error.missing.empty()) ReportMissingPlugins(error.missing, std::filesystem::path(path_).filename().string());
  player_->Reset();
  mode_ = Mode::Stopped;
}

void CActiveMoviePlayer::OnAudioWarning(const std::string& text) {
  Trace::Emit("media.warning", {{"path", path_}, {"warning", text}});
}

// The platform is looked up at each call of the factory, not when the factory is made, so a
// control may be built before the platform exists.
AudioPlayerFactory PlatformAudioPlayers() {
  return [](const AudioPlayerSpec& spec, std::string& error) -> std::unique_ptr<IAudioPlayer> {
    if (!HasPlatform()) {
      error = "no platform";
      return nullptr;
    }
    AudioPlayerSpec filled = spec;
    if (filled.soundFont.empty()) filled.soundFont = MidiSoundFont();
    return Platform().CreateAudioPlayer(filled, error);
  };
}

std::unique_ptr<CActiveMovie3> CreateActiveMoviePlayer(std::string role) {
  return std::make_unique<CActiveMoviePlayer>(PlatformAudioPlayers(), std::move(role));
}

}  // namespace lumo
