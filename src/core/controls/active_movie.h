// The hidden media control that plays a title's background music. The GTK platform puts a
// GStreamer player here.
#pragma once

#include <string>

namespace lumo {

class CActiveMovie3 {
 public:
  virtual ~CActiveMovie3() = default;
  // Loads the file (any letter case, either separator). A missing file leaves the control silent.
  virtual void SetFileName(const std::string& path) = 0;
  // true: playback of the loaded file starts by itself (also when set after SetFileName).
  virtual void SetAutoStart(bool autoStart) = 0;
  // The file plays this many times in a row, without a gap between the plays.
  virtual void SetPlayCount(int count) = 0;
  // Hundredths of a decibel below full loudness: 0 is full, -10000 silent.
  virtual void SetVolume(int volume) = 0;
  virtual void Run() = 0;    // starts, or resumes after Pause
  virtual void Pause() = 0;  // halts; Run continues from here
  virtual void Stop() = 0;   // ends; the next Run plays from the start
};

}  // namespace lumo
