// The display mode of the X screen, changed and restored through the RandR extension.
// Without an X display (Wayland, no display at all) or without RandR, Change answers false.
#pragma once

#include <string>

#include "framework/platform.h"

namespace lumo {

// The process's one display-mode service (created on first use).
IDisplayMode& XrandrDisplay();

// Puts back the mode found before this process switched the screen; false when it did not.
bool RestoreChangedDisplayMode();

// Puts back the mode of a DisplayMode token through an X connection of its own, without GDK:
// usable from any thread, and from a process in which GTK never started.
bool RestoreDisplayModeOnOwnConnection(const std::string& token);

}  // namespace lumo
