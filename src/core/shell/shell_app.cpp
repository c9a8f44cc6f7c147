#include "shell/shell_app.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "framework/dialog.h"
#include "framework/file_system.h"
#include "framework/messages.h"
#include "framework/platform.h"
#include "framework/trace.h"
#include "lumo/plugin.h"
#include "mainwindow/main_browser_dlg.h"
#include "media/sound_font.h"
#include "plugins/application_status_access.h"
#include "plugins/plugin_manager.h"
#include "shell/launcher_dlg.h"
#include "shell/shell_context.h"
#include "shell/user_runtime_directory.h"
#include "windows/popup_ipc.h"
#include "windows/window_stack.h"

namespace lumo {

namespace {

// The working directory, or the title folder inside a disc image, which stands in for it.
// One trailing separator goes ("/" itself becomes empty, so "\Component" names /Component).
std::string WorkingDirectory() { return TitleWorkingFolder(); }

}  // namespace

CShellApp::CShellApp(ShellOptions options) : options_(std::move(options)) {}

CShellApp::~CShellApp() {
  if (AppContext().plugins == plugins_.get()) AppContext().plugins = nullptr;
  plugins_.reset();
}

bool CShellApp::InitInstance() {
  runtime_ = RuntimeDirectory(options_.runtimeDirectory);

  // One copy at a time. A lock that cannot be had at all (no usable runtime directory) must
  // not keep the title from running: it is traced and the start goes on.
  instance_ = std::make_unique<CSingleInstance>(InstanceLockPath(runtime_));
  if (instance_->Acquire() == CSingleInstance::Result::kAlreadyRunning) {
    RaiseRunningCopy();
    return false;
  }

  if (!runtime_.empty()) scratch_.Create(runtime_);
  // Files of a disc image that must be real files (programs, plug-ins) are taken out into it.
  if (!scratch_.Path().empty()) SetTitleExtractionFolder(scratch_.Path() + "/disc");

  const CSettingsStore settings = options_.settings ? *options_.settings : CSettingsStore::FromEnvironment();
  errorReport = settings.ErrorReportSwitch();
  ShellContext& context = AppContext();
  context.errorReport = errorReport;
  context.runWindowsProgramsWithWine = settings.RunWindowsProgramsWithWine();
  SetConfiguredSoundFont(settings.UserValue(CSettingsStore::kWorkKey, CSettingsStore::kSoundFontValue));
  context.programFolder = options_.programFolder;
  context.scratchDirectory = scratch_.Path();
  // Plug-ins find the scratch directory in the environment, set before the first one loads;
  // without one the variable goes, so that a value inherited from elsewhere misleads none.
  if (scratch_.Path().empty())
    unsetenv(LUMO_SCRATCH_DIR_ENV);
  else
    setenv(LUMO_SCRATCH_DIR_ENV, scratch_.Path().c_str(), 1);

  plugins_ = std::make_unique<CPluginManager>();
  plugins_->SetErrorReport(errorReport);
  // Plug-in requests act on the launcher's main window while there is one.
  plugins_->SetEventTarget([]() -> IPluginEventTarget* { return Windows().FirstMainWindow(); });
  context.plugins = plugins_.get();
  const std::string workingDirectory = WorkingDirectory();
  plugins_->LoadRegistry(workingDirectory + "\\Component");

  auto install = settings.InstallDirectory();
  if (!install) {
    if (errorReport) AfxMessageBox(Tr(kInstallPathWarning), MB_OK);
    install = workingDirectory;
  }
  installDirectory_ = *install;
  plugins_->Status().SetInstallDirectory(installDirectory_);
  Trace::Emit("app.start", {{"program_folder", context.programFolder},
                            {"install_dir", installDirectory_},
                            {"error_report", errorReport},
                            {"scratch", scratch_.Path()}});

  {
    // Other programs of the user may send a running popup an address through a local socket.
    struct PopupIpcScope {
      bool started;
      ~PopupIpcScope() {
        if (started) StopPopupIpc();
      }
    } ipc{StartPopupIpc(PopupSocketDirectory(runtime_))};
    CLauncherDlg launcher(nullptr);
    launcher.keepDisplayMode = options_.keepDisplayMode;
    launcher.displayChoice = ChooseDisplayChoice(options_.displayMode, settings.DisplayMode());
    launcher_ = &launcher;
    struct ClearOnExit {
      CLauncherDlg*& launcher;
      ~ClearOnExit() { launcher = nullptr; }
    } clear{launcher_};
    launcher.DoModal();
  }

  // The next copy may start from here on, while this one still cleans up.
  instance_->Release();
  return true;
}

void CShellApp::RaiseRunningCopy() {
  // The running copy listens on its popup socket below the runtime directory both copies share.
  const std::string answer = SendPopupIpcRequest(PopupSocketDirectory(runtime_), kRaiseRequest);
  Trace::Emit("instance.raise", {{"answer", answer}});
  if (answer == "OK raised")
    std::fprintf(stderr, "lumo: %s\n", Tr("another copy is running; its window was brought to the front"));
  else
    std::fprintf(stderr, "lumo: %s\n",
                 Trf("another copy is running (its window could not be brought to the front: %s)",
                     {answer.empty() ? std::string(Tr("no answer")) : answer})
                     .c_str());
}

int CShellApp::ExitInstance() {
  scratch_.Remove();
  Trace::Emit("app.exit");
  return CWinApp::ExitInstance();
}

void CShellApp::EmergencyCleanup() {
  if (launcher_) launcher_->RestoreDisplayMode();
  scratch_.Remove();
  if (instance_) instance_->Release();
}

bool CShellApp::EndInnermostDialog() {
  CDialog* dialog = CDialog::ActiveDialog();
  if (!dialog) return false;
  dialog->EndDialog(IDCANCEL);
  return true;
}

}  // namespace lumo
