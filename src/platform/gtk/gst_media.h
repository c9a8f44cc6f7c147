// The GStreamer side of the multimedia subsystem: the hidden media control that plays the
// background music (a CActiveMovie3 on playbin) and the MCI service behind the sound player
// and the sequencer channel.
#pragma once

#include <memory>

#include "controls/active_movie.h"
#include "framework/mci.h"

namespace lumo {

// A new media control; each one owns its own playbin.
std::unique_ptr<CActiveMovie3> CreateGstActiveMovie();

// The process-wide MCI service.
IMci& GstMci();

}  // namespace lumo
