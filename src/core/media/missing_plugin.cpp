/*
 * Tells the reader which GStreamer plug-ins a file lacks. ReportMissingPlugins looks up a package
 * for each one, traces it, and gathers those new to this run into a single message posted to the
 * UI loop. What has been reported is kept in one set for the whole process, keyed by the plug-in's
 * description and guarded by a mutex.
 */
#include "media/missing_plugin.h"

#include <mutex>
#include <set>

#include "framework/messages.h"
#include "framework/platform.h"
#include "framework/text.h"
#include "framework/trace.h"

namespace lumo {

namespace {

std::mutex reportedMutex;
// Callers hold reportedMutex while they use the set.
std::set<std::string>& Reported() {
  static std::set<std::string> reported;
  return reported;
}

}  // namespace

std::string DebianPackageForMissingPlugin(const std::string& detail) {
  // Caps of the old formats and the Debian package whose plug-ins decode or demux them.
  static const struct {
    const char* caps;
    const char* package;
  } kTable[] = {
      {"video/x-ms-asf", "gstreamer1.0-plugins-ugly"},
      {"application/vnd.rn-realmedia", "gstreamer1.0-plugins-ugly"},
      {"audio/x-wma", "gstreamer1.0-libav"},
      {"video/x-wmv", "gstreamer1.0-libav"},
      {"video/x-pn-realvideo", "gstreamer1.0-libav"},
      {"audio/x-pn-realaudio", "gstreamer1.0-libav"},
      {"audio/x-ac3", "gstreamer1.0-libav"},
      {"video/x-cinepak", "gstreamer1.0-libav"},
      {"video/x-msmpeg", "gstreamer1.0-libav"},
      {"video/x-divx", "gstreamer1.0-libav"},
      {"video/x-flash-video", "gstreamer1.0-libav"},
      {"video/x-h264", "gstreamer1.0-libav"},
      {"video/mpeg", "gstreamer1.0-libav"},
      {"video/mpegts", "gstreamer1.0-plugins-bad"},
      {"video/x-indeo", "gstreamer1.0-libav"},
      {"audio/x-midi-event", "gstreamer1.0-plugins-bad"},
      {"audio/midi", "gstreamer1.0-plugins-bad"},
      {"audio/x-adpcm", "gstreamer1.0-libav"},
      {"audio/mpeg", "gstreamer1.0-plugins-good"},
      {"audio/x-wav", "gstreamer1.0-plugins-good"},
      {"video/x-msvideo", "gstreamer1.0-plugins-good"},
      {"video/quicktime", "gstreamer1.0-plugins-good"},
      {"audio/x-vorbis", "gstreamer1.0-plugins-base"},
      {"application/ogg", "gstreamer1.0-plugins-base"},
  };
  // The table is in lower case, so the detail is lowered to match. The caps are looked for inside
  // the longer text: "decoder-audio/x-ac3" finds the audio/x-ac3 row and gives gstreamer1.0-libav.
  const std::string lower = LowerAscii(detail);
  for (const auto& row : kTable)
    if (Contains(lower, row.caps)) return row.package;
  return std::string();
}

void ReportMissingPlugins(const std::vector<MissingPlugin>& missing, const std::string& file) {
  std::string names, packages;
  int fresh = 0;
  for (const MissingPlugin& m : missing) {
    // The description stands in for the lookup when no detail came with the report; without a
    // matching row the package is empty and the message leaves it out.
    const std::string package = DebianPackageForMissingPlugin(m.detail.empty() ? m.description : m.detail);
    bool first;
    {
      // Held for the insertion alone, so tracing runs outside the lock.
      std::lock_guard<std::mutex> lock(reportedMutex);
      // insert says whether the description was new, which makes test and marking one step. A
      // plug-in listed twice in one call is therefore named once.
      first = Reported().insert(m.description).second;
    }
    Trace::Emit(
        "media.missing_plugin",
        {{"plugin", m.description}, {"detail", m.detail}, {"package", package}, {"file", file}, {"shown", first}});
    if (!first) continue;
    ++fresh;
    names += (names.empty() ? "\"" : ", \"") + m.description + "\"";
    // Several plug-ins often share a package; it is listed once.
    if (!package.empty() && !Contains(packages, package)) packages += (packages.empty() ? "" : ", ") + package;
  }
  // When all of them were reported before, the call ends with its traces written and no box.
  if (fresh == 0 || !HasPlatform()) return;
  std::string text;
  if (fresh == 1)
    text = packages.empty() ? Trf("%s cannot be played: the GStreamer plug-in %s is not installed.", {file, names})
                            : Trf("%s cannot be played: the GStreamer plug-in %s is not installed (Debian package %s).",
                                  {file, names, packages});
  else
    text = packages.empty()
               ? Trf("%s cannot be played: the GStreamer plug-ins %s are not installed.", {file, names})
               : Trf("%s cannot be played: the GStreamer plug-ins %s are not installed (Debian package %s).",
                     {file, names, packages});
  // Shown from the UI loop, not inside the media framework's or the engine's handler that
  // found the fault.
  Platform().Loop().Post([text] { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); });
}

void ResetMissingPluginReports() {
  std::lock_guard<std::mutex> lock(reportedMutex);
  Reported().clear();
}

}  // namespace lumo
