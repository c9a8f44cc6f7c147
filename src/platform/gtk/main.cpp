// Entry point of the lumo program: reads the command line, makes the title folder the working
// directory, brings up GTK and the platform services, and runs the application object.
#include <getopt.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "framework/platform.h"
#include "framework/trace.h"
#include "gtk_platform.h"
#include "shell/shell_app.h"

#ifndef LUMO_VERSION
#define LUMO_VERSION "0.0.0"
#endif

namespace {

constexpr const char* kProgram = "lumo";

void PrintHelp() {
  std::printf(
      "Usage: %s [OPTIONS] [TITLE_DIR]\n"
      "Show the multimedia title in TITLE_DIR full screen.\n"
      "\n"
      "TITLE_DIR holds the title's start.ini, its pages, the 'midi' folder with the\n"
      "background music and the 'Component' folder with plug-ins; it becomes the working\n"
      "directory. Without it, the folder of the program file is used.\n"
      "\n"
      "Options:\n"
      "  --trace FILE           write one JSON object per line for every window, navigation,\n"
      "                         media call and message box to FILE ('-' for standard error)\n"
      "  --keep-display-mode    do not switch the screen to 1024x768\n"
      "  --help                 show this help and exit\n"
      "  --version              show the version and exit\n"
      "\n"
      "Settings: %s under $XDG_CONFIG_HOME (IsOutputErrorInfo) and $XDG_CONFIG_DIRS (Catalog).\n"
      "Exit status: 0 when the title ended (or another copy is already running),\n"
      "1 on a start-up error, 2 on a wrong command line, 128+N after signal N.\n",
      kProgram, lumo::CSettingsStore::kFileName);
}

void PrintVersion() { std::printf("%s %s\n", kProgram, LUMO_VERSION); }

int UsageError(const std::string& message) {
  if (!message.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
  return 2;
}

// The folder of the program file.
std::string ProgramFileFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::string();
  return exe.parent_path().string();
}

// Ending the run on SIGINT, SIGTERM or SIGHUP. The first signal unwinds the modal runs one
// by one from the innermost, so every window ends the normal way and the launcher puts the
// display mode back. Should that not finish in time (a message box waiting for the reader),
// or on a second signal, the display mode is restored and the scratch directory removed at
// once before the process ends.
struct SignalState {
  lumo::CShellApp* app = nullptr;
  int signal = 0;
  std::chrono::steady_clock::time_point since;
  guint timer = 0;
};
SignalState signalState;

constexpr auto kOrderlyEndLimit = std::chrono::seconds(3);

[[noreturn]] void EndNow(int signo) {
  lumo::Trace::Emit("app.signal_exit", {{"signal", signo}});
  if (signalState.app) signalState.app->EmergencyCleanup();
  std::fflush(nullptr);
  _exit(128 + signo);
}

gboolean UnwindTick(gpointer) {
  bool running = lumo::CShellApp::EndInnermostDialog();
  if (running && std::chrono::steady_clock::now() - signalState.since > kOrderlyEndLimit) EndNow(signalState.signal);
  return G_SOURCE_CONTINUE;  // keeps ending dialogs until the process ends, late ones included
}

gboolean OnSignal(gpointer data) {
  int signo = GPOINTER_TO_INT(data);
  if (signalState.signal) EndNow(signo);
  signalState.signal = signo;
  signalState.since = std::chrono::steady_clock::now();
  lumo::Trace::Emit("app.signal", {{"signal", signo}});
  lumo::CShellApp::EndInnermostDialog();
  signalState.timer = g_timeout_add(20, UnwindTick, nullptr);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  enum { kTrace = 1000, kKeepDisplayMode, kHelp, kVersion };
  static const option longOptions[] = {
      {"trace", required_argument, nullptr, kTrace},
      {"keep-display-mode", no_argument, nullptr, kKeepDisplayMode},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  std::string tracePath;
  bool keepDisplayMode = false;
  opterr = 0;
  int opt;
  // "+": stop at the first operand, as a title folder may begin with "-" only after "--".
  while ((opt = getopt_long(argc, argv, "+", longOptions, nullptr)) != -1) {
    switch (opt) {
      case kTrace: tracePath = optarg; break;
      case kKeepDisplayMode: keepDisplayMode = true; break;
      case kHelp: PrintHelp(); return 0;
      case kVersion: PrintVersion(); return 0;
      default: {
        std::string arg = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (optopt == kTrace) return UsageError("option '--trace' requires an argument");
        if (!arg.empty() && arg.rfind("--", 0) == 0) return UsageError("unrecognized option '" + arg + "'");
        return UsageError(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
      }
    }
  }
  if (argc - optind > 1) return UsageError(std::string("extra operand '") + argv[optind + 1] + "'");

  std::string titleDir = optind < argc ? argv[optind] : ProgramFileFolder();
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::canonical(titleDir, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, titleDir.c_str(),
                 ec ? ec.message().c_str() : "not a directory");
    return 1;
  }

  // The trace path is taken from where the program was started, before the change of folder.
  if (!tracePath.empty() && !lumo::Trace::Open(tracePath)) {
    std::fprintf(stderr, "%s: cannot open the trace file %s: %s\n", kProgram, tracePath.c_str(),
                 std::strerror(errno));
    return 1;
  }
  if (chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, folder.c_str(), std::strerror(errno));
    return 1;
  }

  // Lighter and more reliable under virtual and remote X servers; an explicit setting wins.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "%s: cannot open the display%s%s\n", kProgram, display ? " " : " (DISPLAY is not set)",
                 display ? display : "");
    return 1;
  }

  lumo::GtkPlatform platform;
  lumo::SetPlatform(&platform);

  lumo::ShellOptions options;
  options.programFolder = folder.string();
  if (options.programFolder.empty() || options.programFolder.back() != '/') options.programFolder += '/';
  options.keepDisplayMode = keepDisplayMode;

  int status = 0;
  {
    lumo::CShellApp app(std::move(options));
    signalState.app = &app;
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) g_unix_signal_add(signo, OnSignal, GINT_TO_POINTER(signo));
    try {
      status = app.Run();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
      app.EmergencyCleanup();
      status = 1;
    }
    if (signalState.signal) status = 128 + signalState.signal;
    signalState.app = nullptr;
  }
  if (signalState.timer) g_source_remove(signalState.timer);
  lumo::SetPlatform(nullptr);
  lumo::Trace::Close();
  return status;
}
