// The GStreamer side of the reader's volume (media/shell_volume.h).
#pragma once

#include <gst/gst.h>

namespace lumo {

// A volume element for one stream's audio filter, following the reader's volume and mute for
// as long as it lives. Null when GStreamer has no volume element.
GstElement* MakeShellVolumeFilter();

}  // namespace lumo
