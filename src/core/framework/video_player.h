// The video control of a media window: one file played in the window that holds it, picture
// and sound (the sound through the shell's audio output, as the background music's). The GTK
// platform puts a GStreamer player with a GTK video sink here.
#pragma once

#include <string>
#include <vector>

#include "framework/win_types.h"

namespace lumo {

// A GStreamer plug-in that a file needed and that is not installed.
struct MissingPlugin {
  std::string description;  // "Windows Media Video 8 decoder"
  std::string detail;       // what it would decode ("decoder-video/x-wmv, wmvversion=(int)2")
};

// What opening a file found.
struct VideoOpenResult {
  bool ok = false;
  Size picture;  // the picture's size; 0 x 0 for a file of sound alone
  std::string error;
  std::vector<MissingPlugin> missing;
};

// Notices of the player, on the UI thread, never after it was destroyed.
class IVideoPlayerEvents {
 public:
  virtual ~IVideoPlayerEvents() = default;
  virtual void OnVideoEnd() = 0;
  virtual void OnVideoError(const std::string& text, const std::vector<MissingPlugin>& missing) = 0;
};

class IVideoPlayer {
 public:
  virtual ~IVideoPlayer() = default;
  // Loads the file at `path` (a real path) and readies it, waiting at most `timeoutMs` until the
  // first picture is decoded or the file is known to be unplayable.
  virtual VideoOpenResult Open(const std::string& path, int timeoutMs) = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
};

}  // namespace lumo
