// One running copy of the program per user: a lock file in the user's runtime directory, held
// with an exclusive flock for the life of the process. The kernel drops the lock when the
// descriptor is closed or the process dies in any way, so a crash or a failed start never
// leaves it taken; no session bus is involved.
#pragma once

#include <string>

#include "framework/private_files.h"

namespace lumo {

class CSingleInstance {
 public:
  enum class Result {
    kAcquired,        // this is the only copy
    kAlreadyRunning,  // another copy holds the lock
    kUnavailable,     // the lock file could not be used (traced); the rule cannot be enforced
  };

  // `lockPath` is the lock file all copies share ("<runtime directory>/lumo.lock"); empty when
  // there is no usable runtime directory.
  explicit CSingleInstance(std::string lockPath);
  ~CSingleInstance();
  CSingleInstance(const CSingleInstance&) = delete;
  CSingleInstance& operator=(const CSingleInstance&) = delete;

  Result Acquire();
  // Drops the lock (also done by the destructor). Harmless when it is not held.
  void Release();
  bool Held() const { return lock_.Held(); }
  const std::string& LockPath() const { return lockPath_; }

 private:
  std::string lockPath_;
  CLockFile lock_;
};

}  // namespace lumo
