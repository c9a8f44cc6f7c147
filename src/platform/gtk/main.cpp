// Entry point of the lumo program: reads the command line, makes the title folder the working
// directory, brings up GTK and the platform services, and runs the application object.
#include <getopt.h>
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
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "check/check_command.h"
#include "display_mode_xrandr.h"
#include "early_view.h"
#include "framework/messages.h"
#include "framework/platform.h"
#include "framework/title_image.h"
#include "framework/trace.h"
#include "gst_discoverer_probe.h"
#include "gtk_dialogs.h"
#include "gtk_platform.h"
#include "lumo/plugin.h"
#include "shell/crash_guardian.h"
#include "shell/display_plan.h"
#include "shell/install_layout.h"
#include "shell/shell_app.h"
#include "shell/shell_keys.h"
#include "shell/signal_watcher.h"
#include "shell/system_language.h"
#include "shell/title_folder.h"

#ifndef LUMO_VERSION
#define LUMO_VERSION "0.0.0"
#endif

// JavaScriptCore's own call for choosing that signal (exported, in no installed header).
extern "C" void JSConfigureSignalForGC(int signal);

namespace {

constexpr const char* kProgram = "lumo";

void PrintHelp() {
  const std::string help = lumo::Trf(
      "Usage: %s [OPTIONS] [TITLE_DIR | TITLE.iso]\n"
      "       %s check [OPTIONS] TITLE...   (see '%s check --help')\n"
      "Show the multimedia title in TITLE_DIR full screen.\n"
      "\n"
      "TITLE_DIR holds the title's start.ini, its pages, the 'midi' folder with the\n"
      "background music and the 'Component' folder with plug-ins; it becomes the working\n"
      "directory. Without it, the folder of the program file is used. An ISO 9660 disc\n"
      "image (Joliet and Rock Ridge names) is read where it lies, without mounting; its\n"
      "title folder is found inside it.\n"
      "\n"
      "Options:\n"
      "  --trace FILE           write one JSON object per line for every window, navigation,\n"
      "                         media call and message box to FILE ('-' for standard error)\n"
      "  --display=MODE         auto, switch, scale or window (below)\n"
      "  --keep-display-mode    neither switch the screen nor scale the title\n"
      "  -h, --help             show this help and exit\n"
      "  --version              show the version and exit\n"
      "\n"
      "A folder that holds no start.ini (a disc's mount point) is searched for the title:\n"
      "the folder autorun.inf's open= line names, else the one folder below with start.ini.\n"
      "A second start while a copy runs brings that copy's window to the front.\n"
      "\n"
      "Environment:\n"
      "  LANGUAGE, LC_ALL, LC_MESSAGES, LANG  the language: Chinese or English pages\n"
      "  LUMO_AUDIO_SINK        a GStreamer sink description for all sound (%%r music or\n"
      "                         sound, %%n a number per sink, %%p the process id)\n"
      "  LUMO_AUTO_DISMISS=1    answer message boxes at once (for tests)\n"
      "  LUMO_WEB_CONSOLE=1     print the pages' console messages\n"
      "  LUMO_RUFFLE_DIR        the folder of the Flash emulator's ruffle.js\n"
      "  LUMO_FLASH_RENDERER    the Flash emulator's renderer: webgl (default), wgpu-webgl\n"
      "                         (draws bitmap filters, fails now and then), canvas, webgpu\n"
      "  XDG_RUNTIME_DIR        lock, popup socket and scratch folder (else /tmp/lumo-UID)\n"
      "  XDG_CONFIG_HOME, XDG_CONFIG_DIRS  where %s is read\n"
      "  DISPLAY                the X display\n"
      "  LUMO_SCRATCH_DIR       set by lumo for plug-ins: the scratch folder\n"
      "\n"
      "Settings: %s under $XDG_CONFIG_HOME (IsOutputErrorInfo) and $XDG_CONFIG_DIRS (Catalog).\n"
      "Exit status: 0 when the title ended (or another copy is already running),\n"
      "1 on an internal error, 2 on a wrong command line, a title that cannot start\n"
      "(no title folder, start.ini or start page missing or unreadable, not an ISO 9660\n"
      "image) or no display, 128+N after signal N.\n",
      {kProgram, kProgram, kProgram, lumo::CSettingsStore::kFileName, lumo::CSettingsStore::kFileName});
  std::fputs(help.c_str(), stdout);
  std::fputs(lumo::Trf("\n"
                       "Display (--display=MODE, or DisplayMode= in %s; the option wins):\n"
                       "  auto      switch the screen to 1024x768 where it is needed and possible,\n"
                       "            else as scale (the default)\n"
                       "  switch    switch the screen to 1024x768 (a message when that fails)\n"
                       "  scale     leave the screen alone; the title enlarged full screen, black around it\n"
                       "  window    the title in an ordinary resizable window, scaled inside it\n"
                       "Under Wayland the title is always scaled into one window.\n"
                       "\n"
                       "Keys (never passed to the pages):\n",
                       {lumo::CSettingsStore::kFileName})
                 .c_str(),
             stdout);
  std::fputs(lumo::ShellKeysHelp().c_str(), stdout);
}

void PrintVersion() { std::printf("%s %s\n", kProgram, LUMO_VERSION); }

int UsageError(const std::string& message) {
  if (!message.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  std::fprintf(stderr, "%s\n", lumo::Trf("Try '%s --help' for more information.", {kProgram}).c_str());
  return 2;
}

// A title that cannot start: one line on standard error and, where a display can be opened, a
// message box saying the same. Status 2.
// The message box is traced when a trace was asked for.
int StartupError(const std::string& message, const std::string& tracePath) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if ((set("DISPLAY") || set("WAYLAND_DISPLAY")) && gtk_init_check(nullptr, nullptr)) {
    const bool traced = !tracePath.empty() && lumo::Trace::Open(tracePath);
    lumo::Trace::Emit("messagebox", {{"text", message}, {"caption", kProgram}});
    lumo::ShowGtkMessageBox(nullptr, message, kProgram, lumo::MB_OK | lumo::MB_ICONEXCLAMATION);
    if (traced) lumo::Trace::Close();
  }
  return 2;
}

// The folder of the program file.
std::string ProgramFileFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::string();
  return exe.parent_path().string();
}

// The windows' icon: the installed icon theme's, else the program's own picture of it (a
// program run from its build folder, a prefix the theme does not look in, a theme whose cache
// was not brought up to date). GTK sets it on every window made from here on.
void SetWindowIcon() {
  constexpr const char* kIcon = "org.lumo.Lumo";
  gtk_window_set_default_icon_name(kIcon);
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (theme && gtk_icon_theme_has_icon(theme, kIcon)) return;
  const std::string folder = lumo::InstalledDataFolder(ProgramFileFolder(), "icons/hicolor/scalable/apps", "icons");
  // Without the file, or with no picture loader that reads it, the windows go without an icon.
  if (folder.empty()) return;
  const std::string path = folder + "/" + kIcon + ".svg";
  gtk_window_set_default_icon_from_file(path.c_str(), nullptr);
}

// Ending the run on SIGINT, SIGTERM or SIGHUP. The signal watcher's thread asks the UI to
// end: the modal runs are unwound one by one from the innermost, so every window ends the
// normal way and the launcher puts the display mode back. Should that not finish within the
// limit (the UI thread busy in a plug-in, a message box waiting for the reader), the watcher
// puts the display back and removes the scratch directory itself and ends the process.
constexpr auto kOrderlyEndLimit = std::chrono::seconds(2);

std::mutex uiMutex;
lumo::IUiLoop* uiLoop = nullptr;  // set while the platform exists
guint unwindTimer = 0;

gboolean UnwindTick(gpointer) {
  lumo::CShellApp::EndInnermostDialog();
  return G_SOURCE_CONTINUE;  // keeps ending dialogs until the process ends, late ones included
}

void StartUnwind() {
  if (unwindTimer) return;
  lumo::CShellApp::EndInnermostDialog();
  unwindTimer = g_timeout_add(20, UnwindTick, nullptr);
}

// From the watcher thread.
void AskToEnd(int signo) {
  lumo::Trace::Emit("app.signal", {{"signal", signo}});
  std::lock_guard<std::mutex> lock(uiMutex);
  if (uiLoop) uiLoop->Post(StartUnwind);
  // Before the platform exists, main looks at CSignalWatcher::Received() itself.
}

// From the watcher thread, once the limit has passed.
void EndNow(int signo) {
  lumo::Leftovers left = lumo::CCrashGuardian::TakePending();
  if (left.cleanEnd) return;  // main has finished; the process is ending anyway
  lumo::Trace::Emit("app.signal_exit", {{"signal", signo}});
  std::string done = lumo::CCrashGuardian::Undo(left, lumo::RestoreDisplayModeOnOwnConnection, false);
  std::fprintf(stderr, "%s: the title did not end within %lld s of signal %d%s%s\n", kProgram,
               static_cast<long long>(kOrderlyEndLimit.count()), signo, done.empty() ? "" : "; ", done.c_str());
  lumo::CCrashGuardian::CleanEnd();
  // The trace writes each line through at once; nothing else is flushed, as the stuck UI
  // thread may hold a stream's lock.
  _exit(128 + signo);
}

// Every return from main after the guardian started: the shell has undone what it changed.
int Finish(int status) {
  lumo::CCrashGuardian::CleanEnd();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // The system's language names as GLib reads them from the environment, for every rule that
  // follows the system language (the messages, the page folder).
  {
    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); name && *name; ++name) names.emplace_back(*name);
    lumo::SetSystemLanguageNames(std::move(names));
  }
  // The shell's own texts in the reader's language, from the catalogues beside the program.
  lumo::LoadMessages(lumo::InstalledDataFolder(ProgramFileFolder(), "locale", "locale"),
                     lumo::GetSystemDefaultLangID());
  // "lumo check ...": the title checker, before anything of the shell (no display, no guardian).
  if (argc > 1 && std::strcmp(argv[1], "check") == 0)
    return lumo::check::RunCheckCommand(argc - 1, argv + 1, [] { return lumo::MakeDiscovererProbe(); });
  enum { kTrace = 1000, kKeepDisplayMode, kDisplay, kHelp, kVersion };
  static const option longOptions[] = {
      {"trace", required_argument, nullptr, kTrace},     {"keep-display-mode", no_argument, nullptr, kKeepDisplayMode},
      {"display", required_argument, nullptr, kDisplay}, {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},       {nullptr, 0, nullptr, 0},
  };
  std::string tracePath;
  bool keepDisplayMode = false;
  std::optional<std::string> displayMode;
  opterr = 0;
  int opt;
  // "+": stop at the first operand, as a title folder may begin with "-" only after "--".
  while ((opt = getopt_long(argc, argv, "+h", longOptions, nullptr)) != -1) {
    switch (opt) {
      case kTrace: tracePath = optarg; break;
      case kKeepDisplayMode: keepDisplayMode = true; break;
      case kDisplay:
        if (!lumo::ParseDisplayChoice(optarg))
          return UsageError(lumo::Trf("invalid display mode '%s' (auto, switch, scale or window)", {optarg}));
        displayMode = optarg;
        break;
      case 'h':
      case kHelp: PrintHelp(); return 0;
      case kVersion: PrintVersion(); return 0;
      default: {
        std::string arg = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (optopt == kTrace) return UsageError(lumo::Tr("option '--trace' requires an argument"));
        if (optopt == kDisplay) return UsageError(lumo::Tr("option '--display' requires an argument"));
        if (!arg.empty() && arg.rfind("--", 0) == 0) return UsageError(lumo::Trf("unrecognized option '%s'", {arg}));
        return UsageError(lumo::Trf("invalid option -- '%s'", {std::string(1, static_cast<char>(optopt))}));
      }
    }
  }
  if (argc - optind > 1) return UsageError(lumo::Trf("extra operand '%s'", {argv[optind + 1]}));

  std::string titleDir = optind < argc ? argv[optind] : ProgramFileFolder();
  // A folder, or an ISO 9660 disc image read where it lies (its title folder found inside it).
  lumo::TitleSource source = lumo::OpenTitleSource(titleDir);
  if (source.status == 1)
    return StartupError(
        lumo::Trf("%s; give the title folder (the one with start.ini), a disc's mount point or an ISO image",
                  {source.error}),
        tracePath);
  if (source.status != 0) return StartupError(source.error, tracePath);
  // A folder above the title, or a disc's mount point: the title folder is looked for in it.
  if (!source.image) {
    std::string why;
    auto found = lumo::FindTitleFolder(source.folder, &why);
    if (!found && optind >= argc)
      why = lumo::Trf(
          "no title was given, and the program's folder %s holds none; give the title folder: lumo TITLE_DIR "
          "(see lumo --help)",
          {source.folder});
    if (!found) return StartupError(why, tracePath);
    source.folder = *found;
  }
  if (auto problem = lumo::TitleStartProblem(source.folder)) return StartupError(*problem, tracePath);

  // First of all, before GTK, the trace or any change: the guardian, which puts the display mode
  // back and removes the scratch directory should this process end without doing so itself.
  lumo::CCrashGuardian::Start(lumo::RestoreDisplayModeOnOwnConnection);
  lumo::CSignalWatcher::Start({AskToEnd, EndNow}, kOrderlyEndLimit);

  // The trace path is taken from where the program was started, before the change of folder.
  if (!tracePath.empty() && !lumo::Trace::Open(tracePath)) {
    std::fprintf(stderr, "%s: %s\n", kProgram,
                 lumo::Trf("cannot open the trace file %s: %s", {tracePath, std::strerror(errno)}).c_str());
    return Finish(1);
  }
  // The title folder becomes the working directory. A folder inside an image cannot: the path
  // code then takes relative paths from it instead.
  if (!source.image && chdir(source.folder.c_str()) != 0) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, source.folder.c_str(), std::strerror(errno));
    return Finish(1);
  }

  // Lighter and more reliable under virtual and remote X servers; an explicit setting wins.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  // The script engine suspends threads for its garbage collector with a signal, SIGUSR1 by
  // default, and faults on a SIGUSR1 sent from outside: it gets a real-time signal instead, so
  // the user signals stay harmless. An explicit JSC_SIGNAL_FOR_GC wins.
  if (!std::getenv("JSC_SIGNAL_FOR_GC")) JSConfigureSignalForGC(SIGRTMIN + 6);
  // The windows' class (WM_CLASS, the Wayland application id) and icon.
  g_set_prgname(kProgram);
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    const bool named = display && *display;
    const std::string why =
        named ? lumo::Trf("cannot open the display %s; run it on the desktop, or under xvfb-run", {display})
              : lumo::Tr("cannot open the display (DISPLAY is not set); run it on the desktop, or under xvfb-run");
    std::fprintf(stderr, "%s: %s\n", kProgram, why.c_str());
    return Finish(2);
  }

  // The engine's processes start now, while the shell reads its title and opens its windows.
  lumo::StartEarlyView();
  lumo::GtkPlatform platform;
  lumo::SetPlatform(&platform);
  SetWindowIcon();

  lumo::ShellOptions options;
  options.programFolder = source.folder;
  options.keepDisplayMode = keepDisplayMode;
  options.displayMode = displayMode;

  {
    std::lock_guard<std::mutex> lock(uiMutex);
    uiLoop = &platform.Loop();
  }

  int status = 0;
  // A signal that came before the platform was there ends the run before it begins.
  if (!lumo::CSignalWatcher::Received()) {
    lumo::CShellApp app(std::move(options));
    try {
      status = app.Run();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
      app.EmergencyCleanup();
      status = 1;
    }
  }
  if (int signo = lumo::CSignalWatcher::Received()) status = 128 + signo;
  {
    std::lock_guard<std::mutex> lock(uiMutex);
    uiLoop = nullptr;
  }
  if (unwindTimer) g_source_remove(unwindTimer);
  lumo::DiscardEarlyView();
  lumo::SetPlatform(nullptr);
  lumo::Trace::Close();
  return Finish(status);
}
