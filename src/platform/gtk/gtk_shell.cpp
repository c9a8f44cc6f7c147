#include "gtk_shell.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>

#include "framework/file_system.h"
#include "framework/trace.h"

namespace lumo {

namespace fs = std::filesystem;

namespace {

bool LaunchDefault(const std::string& path, std::string& error) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  GError* err = nullptr;
  gboolean ok = g_app_info_launch_default_for_uri(uri, nullptr, &err);
  g_free(uri);
  if (err) {
    error = err->message;
    g_error_free(err);
  }
  return ok;
}

// org.freedesktop.FileManager1 when a session bus is there; it selects nothing, it shows the folder.
bool ShowFolderOverDbus(const std::string& path) {
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  const gchar* uris[] = {uri, nullptr};
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                  "org.freedesktop.FileManager1", "ShowFolders", g_variant_new("(^ass)", uris, ""),
                                  nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
  g_free(uri);
  g_object_unref(bus);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace

bool GtkShell::OpenDocument(const std::string& path) {
  std::optional<fs::path> resolved = MaterializeTitleFile(path);
  if (!resolved) {
    Trace::Emit("shell.open", {{"path", path}, {"ok", false}, {"error", "not found"}});
    return false;
  }
  std::string real = resolved->lexically_normal().string();
  std::string error;
  bool ok = LaunchDefault(real, error);
  Trace::Emit("shell.open", {{"path", path}, {"file", real}, {"ok", ok}, {"error", error}});
  return ok;
}

bool GtkShell::Spawn(const std::vector<std::string>& argv, const std::string& workingDirectory) {
  if (argv.empty() || argv[0].empty()) {
    Trace::Emit("shell.spawn", {{"argv", argv}, {"ok", false}, {"error", "no program"}});
    return false;
  }
  std::vector<std::string> args = argv;
  bool hasDirectory = args[0].find_first_of("/\\") != std::string::npos;
  if (hasDirectory) {
    if (auto resolved = ResolvePath(args[0])) args[0] = resolved->lexically_normal().string();
  }
  std::string dir;
  if (!workingDirectory.empty()) {
    std::error_code ec;
    auto resolved = MaterializeTitleFile(workingDirectory);  // a folder of a disc image: its copy
    if (resolved && fs::is_directory(*resolved, ec)) dir = resolved->string();
  }
  std::vector<char*> cargv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  // posix_spawn, not execvp or g_spawn: those run a file the kernel does not recognise as a
  // program ("Exec format error") as a /bin/sh script, and a text file of a title must never
  // reach a shell. The child gets /dev/null as input, none of this process's other
  // descriptors (the single-instance lock among them), default signal dispositions and an
  // empty signal mask.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = hasDirectory ? posix_spawn(&pid, args[0].c_str(), &actions, &attributes, cargv.data(), environ)
                        : posix_spawnp(&pid, args[0].c_str(), &actions, &attributes, cargv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  const bool ok = rc == 0;
  // The child is reaped when it ends; nothing else waits for it.
  if (ok)
    g_child_watch_add(
        pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
  std::string error = ok ? std::string() : std::string(g_strerror(rc));
  Trace::Emit("shell.spawn", {{"argv", args}, {"dir", dir}, {"ok", ok}, {"error", error}});
  return ok;
}

bool GtkShell::ExploreFolder(const std::string& path) {
  std::optional<fs::path> resolved = MaterializeTitleFile(path, true);
  std::error_code ec;
  if (!resolved || !fs::is_directory(*resolved, ec)) {
    Trace::Emit("shell.explore", {{"path", path}, {"ok", false}, {"error", "not a folder"}});
    return false;
  }
  std::string real = resolved->lexically_normal().string();
  bool ok = ShowFolderOverDbus(real);
  std::string error;
  if (!ok) ok = LaunchDefault(real, error);
  Trace::Emit("shell.explore", {{"path", path}, {"folder", real}, {"ok", ok}, {"error", error}});
  return ok;
}

}  // namespace lumo
