#include "shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/trace.h"
#include "shell/user_runtime_directory.h"

namespace lumo {

CSingleInstance::CSingleInstance(std::string lockPath) : lockPath_(std::move(lockPath)) {}

CSingleInstance::~CSingleInstance() { Release(); }

std::string CSingleInstance::DefaultLockPath() {
  auto dir = UserRuntimeDirectory();
  return dir ? *dir + "/lumo.lock" : std::string();
}

CSingleInstance::Result CSingleInstance::Acquire() {
  if (fd_ >= 0) return Result::kAcquired;
  if (lockPath_.empty()) {
    Trace::Emit("instance.unavailable", {{"path", lockPath_}, {"reason", "no runtime directory"}});
    return Result::kUnavailable;
  }
  // O_CLOEXEC: programs started from a title must not inherit the lock and keep it after we end.
  int fd = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    Trace::Emit("instance.unavailable", {{"path", lockPath_}, {"reason", std::strerror(errno)}});
    return Result::kUnavailable;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    Trace::Emit("instance.unavailable", {{"path", lockPath_}, {"reason", "not a file of this user"}});
    return Result::kUnavailable;
  }
  int r;
  do {
    r = flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) {
      Trace::Emit("instance.refused", {{"path", lockPath_}});
      return Result::kAlreadyRunning;
    }
    Trace::Emit("instance.unavailable", {{"path", lockPath_}, {"reason", std::strerror(err)}});
    return Result::kUnavailable;
  }
  fd_ = fd;
  Trace::Emit("instance.acquired", {{"path", lockPath_}});
  return Result::kAcquired;
}

void CSingleInstance::Release() {
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
  Trace::Emit("instance.released", {{"path", lockPath_}});
}

}  // namespace lumo
