// CShellApp: the life of the process. It refuses a second copy, makes the scratch directory,
// reads the error-report switch, brings up the plug-in host, hands the status interface the
// install directory and runs the launcher modally; on the way out it removes the scratch
// directory.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/messages.h"
#include "framework/win_app.h"
#include "shell/scratch_directory.h"
#include "shell/settings_store.h"
#include "shell/single_instance.h"

namespace lumo {

class CPluginManager;
class CLauncherDlg;

struct ShellOptions {
  // The title folder, ending with "/". The process's working directory is expected to be
  // this folder too (main.cpp changes to it).
  std::string programFolder;
  // Leave the display mode as it is (--keep-display-mode).
  bool keepDisplayMode = false;
  // --display=auto|switch|scale|window as given; it wins over the DisplayMode setting.
  std::optional<std::string> displayMode;
  // Where the lock file, the popup socket ("lumo/popup.sock") and the scratch directory go; empty:
  // the user's runtime directory.
  std::string runtimeDirectory;
  // The settings; when not given, those of the XDG environment.
  std::optional<CSettingsStore> settings;
};

class CShellApp : public CWinApp {
 public:
  static constexpr const char* kInstallPathWarning =
      N_("The install path could not be read from the registry; if the title runs from a CD, its history may be "
         "recorded incompletely");

  explicit CShellApp(ShellOptions options);
  ~CShellApp() override;

  // False for a second copy (nothing shown); true once the launcher's run is over.
  bool InitInstance() override;
  // Removes the scratch directory; the exit status (0).
  int ExitInstance() override;

  // For a forced end (a second signal, an unexpected error): puts the display mode back,
  // removes the scratch directory and drops the single-instance lock, all at once.
  void EmergencyCleanup();
  // Ends the innermost running dialog as if it had been closed with nothing to do; answers
  // whether one was running. Called repeatedly, it unwinds every modal run in order, so that
  // each window ends the normal way (the launcher restores the display mode).
  static bool EndInnermostDialog();

  bool errorReport = false;
  CPluginManager* Plugins() const { return plugins_.get(); }
  CLauncherDlg* Launcher() const { return launcher_; }
  const CScratchDirectory& Scratch() const { return scratch_; }
  const std::string& InstallDirectory() const { return installDirectory_; }

 private:
  // Another copy holds the lock: asks it, through its popup socket, to bring its windows to the
  // front, and says on standard error what became of the request.
  void RaiseRunningCopy();

  ShellOptions options_;
  // The run's one runtime directory (RuntimeDirectory()): lock, popup socket, scratch; "" if none.
  std::string runtime_;
  std::unique_ptr<CSingleInstance> instance_;
  CScratchDirectory scratch_;
  std::unique_ptr<CPluginManager> plugins_;
  CLauncherDlg* launcher_ = nullptr;
  std::string installDirectory_;
};

}  // namespace lumo
