// Directories and lock files that only this user may touch: the runtime directory, the
// scratch directory, the popup socket's directory, the single-instance and scratch locks.
// Nothing here follows a symbolic link it was not told to follow, so nothing is ever made or
// locked in a place someone else controls.
#pragma once

#include <chrono>
#include <string>

namespace lumo {

// How strictly a directory must be closed to others.
struct PrivateDirectoryRule {
  // The mode must be exactly 0700 (a directory this program makes); otherwise it is enough that
  // group and others have no access (a directory the session made, a socket's directory).
  bool exactMode = true;
  // The path may be a symbolic link to such a directory (one the system set up).
  bool followLink = false;
};

// Checks that `path` is a directory owned by the effective user under `rule`; `why` receives
// the reason when it is not.
bool IsPrivateDirectory(const std::string& path, PrivateDirectoryRule rule = {}, std::string* why = nullptr);

// Makes `path` with mode 0700 when it is missing (a made one gets exactly 0700 whatever the
// umask took away), then checks it under `rule`. The parent must exist. False with the reason
// in `why` when it cannot be made or is not private.
bool MakePrivateDirectory(const std::string& path, PrivateDirectoryRule rule = {}, std::string* why = nullptr);

// An exclusive flock on a lock file of this user, held until Unlock or destruction. The
// kernel drops it when the descriptor is closed or the process dies in any way. The
// descriptor is close-on-exec: programs started from a title never inherit the lock.
class CLockFile {
 public:
  enum class Result {
    kLocked,  // held now
    kBusy,    // another holder has it (after `wait`)
    kFailed,  // the file cannot be opened or is not a regular file of this user (`why` says)
  };
  struct Options {
    bool create = true;                 // make the file (mode 0600) when it is missing
    std::chrono::milliseconds wait{0};  // how long to retry while another holder has it
  };

  CLockFile() = default;
  ~CLockFile() { Unlock(); }
  CLockFile(const CLockFile&) = delete;
  CLockFile& operator=(const CLockFile&) = delete;

  // Takes the lock on `path` (dropping one held before). Never follows a symbolic link.
  Result Lock(const std::string& path, Options options, std::string* why = nullptr);
  Result Lock(const std::string& path, std::string* why = nullptr) { return Lock(path, Options{}, why); }
  // Drops the lock. Harmless when none is held.
  void Unlock();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace lumo
