// The per-user directory that holds the single-instance lock, the popup socket and the
// scratch directory.
#pragma once

#include <optional>
#include <string>

namespace lumo {

// $XDG_RUNTIME_DIR when it is an absolute path naming a directory that belongs to this user
// and that no one else may enter (mode 0700 or stricter). Otherwise /tmp/lumo-<uid>, created
// with mode 0700 when missing; an existing one is used only when it is a real directory (not a
// symbolic link) owned by this user with no access for group or others. nullopt (traced) when
// no such place can be had.
std::optional<std::string> UserRuntimeDirectory();

// The one runtime directory of a run: `configured` (the runtimeDirectory option) when it is
// given, else UserRuntimeDirectory(); "" when there is none. The lock, the popup socket and the
// scratch directory all go below it, so a second start finds the first one's socket.
std::string RuntimeDirectory(const std::string& configured);

// What goes below the runtime directory `runtime` ("" for each when `runtime` is ""): the lock
// file all copies share, and the directory of the popup socket.
std::string InstanceLockPath(const std::string& runtime);
std::string PopupSocketDirectory(const std::string& runtime);

}  // namespace lumo
