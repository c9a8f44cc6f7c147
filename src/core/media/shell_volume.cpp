/*
 * Mute and percentage are kept apart, so a second toggle brings the old level back.
 */
#include "media/shell_volume.h"

#include <algorithm>

namespace lumo {

CShellVolume& CShellVolume::Get() {
  static CShellVolume volume;
  return volume;
}

void CShellVolume::ToggleMute() {
  muted_ = !muted_;
  Changed();
}

void CShellVolume::Up() {
  muted_ = false;
  percent_ = std::min(100, percent_ + kStepPercent);
  Changed();
}

// Unlike Up(), this leaves a mute on: 50 becomes 40, yet Gain() stays 0.
void CShellVolume::Down() {
  percent_ = std::max(0, percent_ - kStepPercent);
  Changed();
}

void CShellVolume::Reset() {
  percent_ = 100;
  muted_ = false;
  listeners_.clear();
}

void CShellVolume::Changed() {
  for (const auto& listener : listeners_) listener();
}

}  // namespace lumo
