#include "shell/user_runtime_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/trace.h"

namespace lumo {

bool IsPrivateDirectory(const std::string& path, unsigned mode, std::string* why) {
  struct stat st {};
  auto fail = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (lstat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
  if (S_ISLNK(st.st_mode)) return fail("is a symbolic link");
  if (!S_ISDIR(st.st_mode)) return fail("is not a directory");
  if (st.st_uid != geteuid()) return fail("belongs to another user");
  if ((st.st_mode & 07777) != mode) {
    char octal[16];
    std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(st.st_mode & 07777));
    return fail(std::string("has mode ") + octal);
  }
  return true;
}

namespace {

// The session's runtime directory, when it is what the desktop promises: absolute, ours,
// closed to others. It may be reached through a symbolic link the system set up.
bool UsableXdgRuntimeDirectory(const char* dir) {
  if (!dir || dir[0] != '/') return false;
  struct stat st {};
  if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::optional<std::string> UserRuntimeDirectory() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (UsableXdgRuntimeDirectory(xdg)) return std::string(xdg);

  std::string fallback = "/tmp/lumo-" + std::to_string(geteuid());
  if (mkdir(fallback.c_str(), 0700) == 0) {
    // Ours for certain (the sticky /tmp lets no one else move it): make the mode exact
    // whatever the umask took away.
    chmod(fallback.c_str(), 0700);
  } else if (errno != EEXIST) {
    Trace::Emit("runtime_dir.refused", {{"path", fallback}, {"reason", std::strerror(errno)}});
    return std::nullopt;
  }
  std::string why;
  if (!IsPrivateDirectory(fallback, 0700, &why)) {
    Trace::Emit("runtime_dir.refused", {{"path", fallback}, {"reason", why}});
    return std::nullopt;
  }
  return fallback;
}

}  // namespace lumo
