/*
 * Turns one try at the lock file into the result a starting copy acts on, traces the outcome, and
 * leaves it to the lock object alone to say whether the lock is held.
 */
#include "shell/single_instance.h"

#include "framework/trace.h"

namespace lumo {

CSingleInstance::CSingleInstance(std::string lockPath) : lockPath_(std::move(lockPath)) {}

CSingleInstance::~CSingleInstance() { Release(); }

CSingleInstance::Result CSingleInstance::Acquire() {
  // A repeated call while the lock is held succeeds without locking or tracing again.
  if (lock_.Held()) return Result::kAcquired;
  if (lockPath_.empty()) {
    Trace::Emit("instance.unavailable", {{"path", lockPath_}, {"reason", "no runtime directory"}});
    return Result::kUnavailable;
  }
  std::string why;
  switch (lock_.Lock(lockPath_, &why)) {
    case CLockFile::Result::kLocked: Trace::Emit("instance.acquired", {{"path", lockPath_}}); return Result::kAcquired;
    case CLockFile::Result::kBusy:
      Trace::Emit("instance.refused", {{"path", lockPath_}});
      return Result::kAlreadyRunning;
    case CLockFile::Result::kFailed: break;
  }
  Trace::Emit("instance.unavailable", {{"path", lockPath_}, {"reason", why}});
  return Result::kUnavailable;
}

void CSingleInstance::Release() {
  // Keeps the release trace to one per lock held, since the destructor comes here again after an
  // explicit Release.
  if (!lock_.Held()) return;
  lock_.Unlock();
  Trace::Emit("instance.released", {{"path", lockPath_}});
}

}  // namespace lumo
