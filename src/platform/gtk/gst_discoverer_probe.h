// The checker's media probe on GStreamer's discoverer: container, codecs and duration of a
// file, and what no installed plug-in can handle.
#pragma once

#include <memory>

#include "check/probes.h"

namespace lumo {

std::unique_ptr<check::IMediaProbe> MakeDiscovererProbe();

}  // namespace lumo
