#include "shell/scratch_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "framework/trace.h"
#include "shell/user_runtime_directory.h"

#include "content/directory_tree.h"
#include "shell/crash_guardian.h"

namespace lumo {

namespace {

// How long a starting copy waits for an ending one to finish removing its directory.
constexpr auto kLockWait = std::chrono::seconds(5);

int LockScratch(const std::string& lockPath) {
  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  auto until = std::chrono::steady_clock::now() + kLockWait;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) {
      close(fd);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fd;
}

void ReportRemovalError(const std::string& path, const std::string& reason) {
  Trace::Emit("scratch.remove_failed", {{"path", path}, {"reason", reason}});
  std::fprintf(stderr, "lumo: cannot remove the scratch directory %s: %s\n", path.c_str(), reason.c_str());
}

}  // namespace

CScratchDirectory::~CScratchDirectory() { Unlock(); }

void CScratchDirectory::Unlock() {
  if (lockFd_ < 0) return;
  close(lockFd_);
  lockFd_ = -1;
}

bool CScratchDirectory::Create(const std::string& parent) {
  if (!path_.empty()) return true;
  std::string path = parent + "/" + kName;
  lockFd_ = LockScratch(path + ".lock");
  if (lockFd_ < 0) Trace::Emit("scratch.unlocked", {{"path", path}});  // go on; only the race is open

  if (mkdir(path.c_str(), 0700) == 0) {
    // Just made by us inside our own directory: set the exact mode whatever the umask took.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      fchmod(fd, 0700);
      close(fd);
    }
  } else if (errno != EEXIST) {
    Trace::Emit("scratch.refused", {{"path", path}, {"reason", std::strerror(errno)}});
    Unlock();
    return false;
  }
  std::string why;
  if (!IsPrivateDirectory(path, 0700, &why)) {
    Trace::Emit("scratch.refused", {{"path", path}, {"reason", why}});
    Unlock();
    return false;
  }
  path_ = path;
  CCrashGuardian::ScratchCreated(path_);
  Trace::Emit("scratch.created", {{"path", path_}});
  return true;
}

bool CScratchDirectory::Remove() {
  if (path_.empty()) return false;
  std::string path = path_;
  path_.clear();
  bool removed = false;
  std::string why;
  if (!IsPrivateDirectory(path, 0700, &why)) {
    // Replaced while we ran: leave whatever is there alone.
    ReportRemovalError(path, why);
  } else {
    try {
      removed = RemoveDirectoryTree(path);
      // Something was left (a name beginning with "."): not an error, but worth a line.
      if (!removed) Trace::Emit("scratch.not_removed", {{"path", path}});
    } catch (const CBaseObjectException& e) {
      ReportRemovalError(path, e.m_strTitle + ": " + e.m_strMessage);
    } catch (const std::exception& e) {
      ReportRemovalError(path, e.what());
    }
  }
  if (removed) Trace::Emit("scratch.removed", {{"path", path}});
  CCrashGuardian::ScratchRemoved();
  Unlock();
  return removed;
}

bool CScratchDirectory::RemoveLeftover(const std::string& path, bool lock, std::string* why) {
  int lockFd = -1;
  if (lock) {
    lockFd = open((path + ".lock").c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (lockFd >= 0 && flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
      close(lockFd);
      if (why) *why = "in use by another copy";
      return false;
    }
  }
  bool removed = false;
  std::string reason;
  if (!IsPrivateDirectory(path, 0700, &reason)) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) removed = true;  // already gone
  } else {
    try {
      removed = RemoveDirectoryTree(path);
      if (!removed) reason = "a name beginning with '.' is left";
    } catch (const CBaseObjectException& e) {
      reason = e.m_strTitle + ": " + e.m_strMessage;
    } catch (const std::exception& e) {
      reason = e.what();
    }
  }
  if (lockFd >= 0) close(lockFd);
  if (why) *why = reason;
  return removed;
}

}  // namespace lumo
