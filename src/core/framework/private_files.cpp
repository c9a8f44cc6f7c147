/*
 * Makes and checks directories closed to other users, and holds an exclusive flock on a file.
 * MakePrivateDirectory ends in IsPrivateDirectory whether the directory is new or was there
 * before, so both meet the same rule. CLockFile keeps the locked descriptor in fd_, where -1 means
 * that nothing is held.
 */
#include "framework/private_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace lumo {

namespace {

bool Fail(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

}  // namespace

bool IsPrivateDirectory(const std::string& path, PrivateDirectoryRule rule, std::string* why) {
  struct stat st {};
  if ((rule.followLink ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0)
    return Fail(why, std::strerror(errno));
  if (S_ISLNK(st.st_mode)) return Fail(why, "is a symbolic link");
  if (!S_ISDIR(st.st_mode)) return Fail(why, "is not a directory");
  if (st.st_uid != geteuid()) return Fail(why, "belongs to another user");
  const unsigned mode = st.st_mode & 07777;
  // The loose rule looks only at group and other bits: 0750 & 077 is 050 and is refused, while
  // 0500 passes. The exact rule also refuses setuid, setgid and sticky bits, as in 02700.
  if (rule.exactMode ? mode != 0700 : (mode & 077) != 0) {
    char octal[16];
    std::snprintf(octal, sizeof octal, "%o", mode);
    return Fail(why, std::string("has mode ") + octal);
  }
  return true;
}

bool MakePrivateDirectory(const std::string& path, PrivateDirectoryRule rule, std::string* why) {
  if (mkdir(path.c_str(), 0700) == 0) {
    // Just made by us: set the exact mode whatever the umask took, through a descriptor of the
    // directory itself so that a name swapped meanwhile is not what gets the mode.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      fchmod(fd, 0700);
      close(fd);
    }
  } else if (errno != EEXIST) {
    return Fail(why, std::strerror(errno));
  }
  return IsPrivateDirectory(path, rule, why);
}

CLockFile::Result CLockFile::Lock(const std::string& path, Options options, std::string* why) {
  // An flock belongs to the open file, so locking the same path again without this would meet our
  // own lock and answer kBusy. A failed call therefore still loses the old lock.
  Unlock();
  const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (options.create ? O_CREAT : 0);
  int fd = open(path.c_str(), flags, 0600);
  if (fd < 0) {
    Fail(why, std::strerror(errno));
    return Result::kFailed;
  }
  struct stat st {};
  // Checking the descriptor, not the path, ensures that the file examined is the one locked.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    Fail(why, "not a file of this user");
    return Result::kFailed;
  }
  const auto until = std::chrono::steady_clock::now() + options.wait;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, because the calls below may change errno.
    const int err = errno;
    if (err == EINTR) continue;
    // With a wait of 0 the deadline has already passed here, so a held lock gives kBusy after one
    // try.
    if (err == EWOULDBLOCK && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    close(fd);
    if (err == EWOULDBLOCK) {
      Fail(why, "in use by another copy");
      return Result::kBusy;
    }
    Fail(why, std::strerror(err));
    return Result::kFailed;
  }
  fd_ = fd;
  return Result::kLocked;
}

void CLockFile::Unlock() {
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

}  // namespace lumo
