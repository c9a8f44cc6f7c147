// A file that cannot be decoded because a GStreamer plug-in is missing: the reader is told
// which, once per missing plug-in for the whole run, in their language, and the trace says so
// each time ("media.missing_plugin").
#pragma once

#include <string>
#include <vector>

#include "framework/video_player.h"

namespace lumo {

// The Debian package whose GStreamer plug-ins handle what a missing-plug-in report describes
// (its caps, as in "decoder-audio/x-wma, wmaversion=(int)2"); empty when none is known.
std::string DebianPackageForMissingPlugin(const std::string& detail);

// `missing`: the plug-ins a file needed, as GStreamer names them ("Windows Media Video 8
// decoder") with their installer detail or caps; `file`: the file that needed them. The
// plug-ins not reported before are named in one message box; every report is traced.
void ReportMissingPlugins(const std::vector<MissingPlugin>& missing, const std::string& file);

// Forgets which plug-ins were reported (tests).
void ResetMissingPluginReports();

}  // namespace lumo
