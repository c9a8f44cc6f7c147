// The display mode of the X screen, changed and restored through the RandR extension.
// Without an X display (Wayland, no display at all) or without RandR, Change answers false.
#pragma once

#include "framework/platform.h"

namespace lumo {

// The process's one display-mode service (created on first use).
IDisplayMode& XrandrDisplay();

}  // namespace lumo
