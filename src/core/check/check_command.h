// "lumo check [OPTIONS] TITLE...": the command line of the title checker. It needs no display
// and starts no engine; the media probe comes from the platform.
#pragma once

#include <functional>
#include <memory>

#include "check/probes.h"

namespace lumo::check {

// A new media probe for one checking thread; may give null (no probing).
using MediaProbeFactory = std::function<std::unique_ptr<IMediaProbe>()>;

// `args` are the arguments after "check". Returns the exit status: 0 nothing wrong, 1 problems
// found, 2 a title could not be read (or a wrong command line).
int RunCheckCommand(int argc, char** argv, const MediaProbeFactory& mediaProbe);

}  // namespace lumo::check
