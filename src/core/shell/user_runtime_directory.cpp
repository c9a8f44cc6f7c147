#include "shell/user_runtime_directory.h"

#include <unistd.h>

#include <cstdlib>

#include "framework/private_files.h"
#include "framework/trace.h"

namespace lumo {

std::optional<std::string> UserRuntimeDirectory() {
  // The session's runtime directory, when it is what the desktop promises: absolute, ours,
  // closed to others. It may be reached through a symbolic link the system set up.
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/' && IsPrivateDirectory(xdg, {.exactMode = false, .followLink = true}))
    return std::string(xdg);

  std::string fallback = "/tmp/lumo-" + std::to_string(geteuid());
  // Ours for certain once made (the sticky /tmp lets no one else move it).
  std::string why;
  if (!MakePrivateDirectory(fallback, {}, &why)) {
    Trace::Emit("runtime_dir.refused", {{"path", fallback}, {"reason", why}});
    return std::nullopt;
  }
  return fallback;
}

std::string RuntimeDirectory(const std::string& configured) {
  if (!configured.empty()) return configured;
  return UserRuntimeDirectory().value_or("");
}

std::string InstanceLockPath(const std::string& runtime) { return runtime.empty() ? "" : runtime + "/lumo.lock"; }

std::string PopupSocketDirectory(const std::string& runtime) { return runtime.empty() ? "" : runtime + "/lumo"; }

}  // namespace lumo
