// What the windows of a running title share: the title folder, the plug-in host and the
// error-report switch (the launcher's main window is kept by the window stack,
// windows/window_stack.h). Set up once by the
// application object; tests fill it by hand. Header-only, because the windows (lumo_ui) and the
// shell (lumo_shell, which links lumo_ui) both reach it.
#pragma once

#include <functional>
#include <string>

namespace lumo {

class CMainBrowserDlg;
class CPluginManager;

struct ShellContext {
  // The title folder ("program folder"), ending with "/".
  std::string programFolder;
  // The scratch directory's real path (no trailing "/"); empty while there is none. Titles of
  // its pages are read through it.
  std::string scratchDirectory;
  CPluginManager* plugins = nullptr;
  bool errorReport = false;
  // The user's setting RunWindowsProgramsWithWine: a title's Windows programs run through wine.
  bool runWindowsProgramsWithWine = false;
};

// The one context of the process (an inline function's static is one object in every unit).
inline ShellContext& AppContext() {
  static ShellContext context;
  return context;
}

}  // namespace lumo
