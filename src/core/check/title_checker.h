// The title checker: reads a title as the shell reads it (start.ini, the pages it opens by
// name, every page reached from them, the plug-in registry) without a display or an engine, and
// reports what will not work. Title files are read only through framework/file_system.h.
#pragma once

#include <string>

#include "check/probes.h"
#include "check/title_report.h"

namespace lumo::check {

struct CheckOptions {
  IMediaProbe* mediaProbe = nullptr;  // null: media files are not probed
  bool probePlugins = true;
};

TitleReport CheckTitle(const std::string& title, const CheckOptions& options);

}  // namespace lumo::check
