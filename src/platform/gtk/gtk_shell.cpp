#include "gtk_shell.h"

#include <gio/gio.h>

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
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowFolders", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr,
      nullptr);
  g_free(uri);
  g_object_unref(bus);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace

bool GtkShell::OpenDocument(const std::string& path) {
  std::optional<fs::path> resolved = ResolvePath(path);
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
    auto resolved = ResolvePath(workingDirectory);
    if (resolved && fs::is_directory(*resolved, ec)) dir = resolved->string();
  }
  std::vector<gchar*> cargv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  GSpawnFlags flags = static_cast<GSpawnFlags>((hasDirectory ? 0 : G_SPAWN_SEARCH_PATH) | G_SPAWN_STDIN_FROM_DEV_NULL);
  GError* err = nullptr;
  GPid pid = 0;
  // Without G_SPAWN_DO_NOT_REAP_CHILD the child is reaped by GLib; nothing waits for it here.
  gboolean ok = g_spawn_async(dir.empty() ? nullptr : dir.c_str(), cargv.data(), nullptr, flags, nullptr, nullptr,
                              &pid, &err);
  std::string error;
  if (err) {
    error = err->message;
    g_error_free(err);
  }
  Trace::Emit("shell.spawn", {{"argv", args}, {"dir", dir}, {"ok", static_cast<bool>(ok)}, {"error", error}});
  return ok;
}

bool GtkShell::ExploreFolder(const std::string& path) {
  std::optional<fs::path> resolved = ResolvePath(path);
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
