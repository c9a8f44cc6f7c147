// The scratch directory "%ps%tmp%": made at start in the user's runtime directory, removed
// with everything in it at exit. It is made with mode 0700 and used only when it is a real
// directory of this user with exactly that mode, so nothing is ever written through a
// symbolic link or into a directory someone else controls.
//
// A copy that is ending may still be removing the directory when the next copy starts. The
// two meet on the lock file "<parent>/%ps%tmp%.lock": it is held from Create until Remove has
// finished, so the new copy makes its directory only after the old one is gone.
#pragma once

#include <string>

#include "framework/private_files.h"

namespace lumo {

class CScratchDirectory {
 public:
  static constexpr const char* kName = "%ps%tmp%";

  CScratchDirectory() = default;
  ~CScratchDirectory();  // drops the lock; does not remove the directory
  CScratchDirectory(const CScratchDirectory&) = delete;
  CScratchDirectory& operator=(const CScratchDirectory&) = delete;

  // Makes (or takes over) `parent`/%ps%tmp%. False, traced, when it is refused or cannot be
  // made; the program goes on without it.
  bool Create(const std::string& parent);
  // Removes the directory made by Create with everything in it (symbolic links inside are
  // removed, never followed). Only a directory that Create accepted is ever removed. An error
  // (something that cannot be deleted, the directory replaced meanwhile) is traced and printed
  // on standard error; a directory left because of a name beginning with "." is only traced.
  // Never throws; true when the directory is gone.
  bool Remove();

  // Removes a scratch directory left by a shell that has ended (or is ending at once), under
  // the same rules as Remove: only a private directory of this user, links inside removed,
  // never followed. `lock`: only when no other copy holds the directory's lock (a new copy
  // may already have taken it over). False with the reason in `why` when it stays.
  static bool RemoveLeftover(const std::string& path, bool lock, std::string* why);

  // The directory's full path; empty while there is none.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  CLockFile lock_;
};

}  // namespace lumo
