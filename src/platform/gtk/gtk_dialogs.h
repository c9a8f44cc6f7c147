// The standard dialogs the shell shows: the message box, a page's prompt box and the save-file
// chooser.
#pragma once

#include <optional>
#include <string>

#include "framework/platform.h"

namespace lumo {

// A modal message box (OK, Yes and No, or OK and Cancel) over `owner` (or the application's main window).
// With LUMO_AUTO_DISMISS=1 it is traced and answered at once without being shown.
int ShowGtkMessageBox(CWnd* owner, const std::string& text, const std::string& caption, unsigned type);
// A question with a line of text to type, `value` at first; the text typed, or nullopt when
// cancelled (and at once with LUMO_AUTO_DISMISS=1). Traced as a message box.
std::optional<std::string> ShowGtkPrompt(CWnd* owner, const std::string& text, const std::string& value,
                                         const std::string& caption);
// The save dialog; the chosen path (the default extension added to a name without one).
std::optional<std::string> ShowGtkSaveDialog(const SaveFileRequest& request);
// The name as saved: `ext` added when the file name has no extension.
std::string WithDefaultExtension(const std::string& path, const std::string& ext);

}  // namespace lumo
