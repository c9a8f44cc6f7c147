// A recording audio player and a factory of them, for the media rules above IAudioPlayer: each
// call is logged ("Open file:///...", "Preroll", "Play", "Plays=3", "Volume=0.5", ...), the
// answers of preroll and state changes are set by the test, and the test raises the end and
// error notices a platform would send.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/audio_player.h"

namespace lumo::test {

class FakeAudioPlayers;

class FakeAudioPlayer : public IAudioPlayer {
 public:
  FakeAudioPlayer(FakeAudioPlayers& owner, AudioPlayerSpec spec);
  ~FakeAudioPlayer() override;

  void SetEvents(IAudioPlayerEvents* e) override { events = e; }
  void Open(const std::string& uri) override { Log("Open " + uri); }
  std::optional<AudioError> Preroll(std::chrono::milliseconds) override;
  int AudioStreamCount() override { return streams; }
  bool Play() override { return Change("Play"); }
  bool Pause() override { return Change("Pause"); }
  bool Stop() override { return Change("Stop"); }
  void Reset() override { Log("Reset"); }
  void Close() override { Log("Close"); }
  void SetPlays(int plays) override { Log("Plays=" + std::to_string(plays)); }
  void SetVolume(double gain) override {
    std::ostringstream text;
    text << "Volume=" << gain;
    Log(text.str());
  }
  std::optional<std::chrono::milliseconds> Position() override { return position; }
  std::optional<std::chrono::milliseconds> Duration() override { return duration; }

  // The notices of the platform (on the UI thread, as the platform sends them).
  void End() {
    if (events) events->OnAudioEnd();
  }
  void Fail(AudioFault fault, const std::string& text) {
    if (events) events->OnAudioError(AudioError{fault, text});
  }

  AudioPlayerSpec spec;
  IAudioPlayerEvents* events = nullptr;
  std::optional<AudioError> prerollAnswer;
  int streams = 1;
  bool refuseChanges = false;
  std::optional<std::chrono::milliseconds> position, duration;

 private:
  void Log(const std::string& entry);
  bool Change(const std::string& name) {
    Log(name);
    return !refuseChanges;
  }
  FakeAudioPlayers& owner_;
};

class FakeAudioPlayers {
 public:
  // The factory to hand to the rules; with `refuse` set it makes nothing and says why.
  AudioPlayerFactory Factory() {
    return [this](const AudioPlayerSpec& spec, std::string& error) -> std::unique_ptr<IAudioPlayer> {
      specs.push_back(spec);
      if (refuse) {
        error = "no output here";
        return nullptr;
      }
      auto player = std::make_unique<FakeAudioPlayer>(*this, spec);
      player->prerollAnswer = nextPreroll;
      player->streams = nextStreams;
      return player;
    };
  }
  // The most recently made player still alive.
  FakeAudioPlayer* Last() { return live.empty() ? nullptr : live.back(); }

  std::vector<std::string> log;        // calls on every player, in order
  std::vector<AudioPlayerSpec> specs;  // every player asked for
  std::vector<FakeAudioPlayer*> live;
  bool refuse = false;
  std::optional<AudioError> nextPreroll;  // what the next player's preroll answers
  int nextStreams = 1;
};

inline FakeAudioPlayer::FakeAudioPlayer(FakeAudioPlayers& owner, AudioPlayerSpec s)
    : spec(std::move(s)), owner_(owner) {
  owner_.live.push_back(this);
}

inline FakeAudioPlayer::~FakeAudioPlayer() {
  owner_.live.erase(std::remove(owner_.live.begin(), owner_.live.end(), this), owner_.live.end());
  owner_.log.push_back("destroyed");
}

inline std::optional<AudioError> FakeAudioPlayer::Preroll(std::chrono::milliseconds) {
  Log("Preroll");
  return prerollAnswer;
}

inline void FakeAudioPlayer::Log(const std::string& entry) { owner_.log.push_back(entry); }

}  // namespace lumo::test
