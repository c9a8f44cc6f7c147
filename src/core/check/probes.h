// What the checker asks the system: how a media file decodes (the platform's media framework)
// and what a plug-in library exports (a child process, so a crashing library cannot take the
// checker down).
#pragma once

#include <string>
#include <vector>

namespace lumo::check {

struct MediaProbeResult {
  bool ok = false;  // the file was recognised and every stream can be decoded
  std::string container, audio, video;
  double durationSeconds = 0;
  // Descriptions of what no installed plug-in handles ("decoder-audio/x-wma, wmaversion=(int)2").
  std::vector<std::string> missing;
  std::string error;
};

class IMediaProbe {
 public:
  virtual ~IMediaProbe() = default;
  // `file` is a path on the disk.
  virtual MediaProbeResult Probe(const std::string& file) = 0;
};

struct LibraryProbeResult {
  bool loaded = false;
  std::vector<std::string> presentExports;
  std::string error;  // dlerror text, "crashed (signal 11)", "timed out"
};

// Loads `file` with dlopen in a forked child and looks up `exports` there.
LibraryProbeResult ProbeLibraryInChild(const std::string& file, const std::vector<std::string>& exports,
                                       int timeoutMs = 5000);

}  // namespace lumo::check
