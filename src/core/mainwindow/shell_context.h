// What the windows of a running title share: the title folder, the plug-in host, the way to
// the launcher's (first) main window, and the error-report switch. Set up once by the
// application object; tests fill it by hand.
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
  // The main window the launcher holds (with nested main windows, the first one).
  std::function<CMainBrowserDlg*()> firstMainWindow;
  bool errorReport = false;
  // The user's setting RunWindowsProgramsWithWine: a title's Windows programs run through wine.
  bool runWindowsProgramsWithWine = false;
};

ShellContext& AppContext();

}  // namespace lumo
