// One volume for all of the shell's sound (background music and sound effects), above the
// volumes the title sets: the reader's mute and louder/quieter keys. The platform multiplies
// every stream's own volume by Gain() and listens for changes.
#pragma once

#include <functional>
#include <vector>

namespace lumo {

class CShellVolume {
 public:
  static constexpr int kStepPercent = 10;

  // The process's one shell volume.
  static CShellVolume& Get();

  void ToggleMute();
  void Up();    // one step louder, at most 100 %; also ends a mute
  void Down();  // one step quieter, at least 0 %

  int Percent() const { return percent_; }
  bool Muted() const { return muted_; }
  // The factor applied to every stream: 0 while muted.
  double Gain() const { return muted_ ? 0.0 : percent_ / 100.0; }

  // Called after every change (on the thread that made it, the UI thread).
  void OnChange(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
  void Reset();  // 100 %, not muted, no listeners (tests)

 private:
  void Changed();

  int percent_ = 100;
  bool muted_ = false;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace lumo
