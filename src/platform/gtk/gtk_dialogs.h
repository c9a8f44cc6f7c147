// The two standard dialogs the shell shows: the OK message box and the save-file chooser.
#pragma once

#include <optional>
#include <string>

#include "framework/platform.h"

namespace lumo {

// A modal message box with an OK button over `owner` (or the application's main window).
// With LUMO_AUTO_DISMISS=1 it is traced and answered at once without being shown.
int ShowGtkMessageBox(CWnd* owner, const std::string& text, const std::string& caption, unsigned type);
// The save dialog; the chosen path (the default extension added to a name without one).
std::optional<std::string> ShowGtkSaveDialog(const SaveFileRequest& request);
// The name as saved: `ext` added when the file name has no extension.
std::string WithDefaultExtension(const std::string& path, const std::string& ext);

}  // namespace lumo
