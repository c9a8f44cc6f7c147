#include "shell/scratch_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "framework/private_files.h"
#include "framework/trace.h"

#include "content/directory_tree.h"
#include "shell/crash_guardian.h"

namespace lumo {

namespace {

// How long a starting copy waits for an ending one to finish removing its directory.
constexpr auto kLockWait = std::chrono::seconds(5);

void ReportRemovalError(const std::string& path, const std::string& reason) {
  Trace::Emit("scratch.remove_failed", {{"path", path}, {"reason", reason}});
  std::fprintf(stderr, "lumo: cannot remove the scratch directory %s: %s\n", path.c_str(), reason.c_str());
}

}  // namespace

CScratchDirectory::~CScratchDirectory() = default;

bool CScratchDirectory::Create(const std::string& parent) {
  if (!path_.empty()) return true;
  std::string path = parent + "/" + kName;
  if (lock_.Lock(path + ".lock", {.create = true, .wait = kLockWait}) != CLockFile::Result::kLocked)
    Trace::Emit("scratch.unlocked", {{"path", path}});  // go on; only the race is open

  std::string why;
  if (!MakePrivateDirectory(path, {}, &why)) {
    Trace::Emit("scratch.refused", {{"path", path}, {"reason", why}});
    lock_.Unlock();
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
  if (!IsPrivateDirectory(path, {}, &why)) {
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
  lock_.Unlock();
  return removed;
}

bool CScratchDirectory::RemoveLeftover(const std::string& path, bool lock, std::string* why) {
  // Without a lock file no copy can hold the directory; the lock is taken only where one is.
  CLockFile lockFile;
  if (lock && lockFile.Lock(path + ".lock", {.create = false}, why) == CLockFile::Result::kBusy) return false;
  bool removed = false;
  std::string reason;
  if (!IsPrivateDirectory(path, {}, &reason)) {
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
  if (why) *why = reason;
  return removed;
}

}  // namespace lumo
