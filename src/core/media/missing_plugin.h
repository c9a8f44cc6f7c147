// A file that cannot be decoded because a GStreamer plug-in is missing: the reader is told
// which, once per missing plug-in for the whole run, in their language, and the trace says so
// each time ("media.missing_plugin").
#pragma once

#include <string>

namespace lumo {

// The Debian package whose GStreamer plug-ins handle what a missing-plug-in report describes
// (its caps, as in "decoder-audio/x-wma, wmaversion=(int)2"); empty when none is known.
std::string DebianPackageForMissingPlugin(const std::string& detail);

// `description`: the plug-in as GStreamer names it ("Windows Media Video 8 decoder");
// `detail`: its installer detail or caps; `file`: the file that needed it. The first report of
// a description shows a message box; later ones are traced only.
void ReportMissingPlugin(const std::string& description, const std::string& detail, const std::string& file);

// Forgets which plug-ins were reported (tests).
void ResetMissingPluginReports();

}  // namespace lumo
