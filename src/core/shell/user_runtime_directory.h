// The per-user directory that holds the single-instance lock and the scratch directory.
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

// Checks that `path` is a directory (not a symbolic link) owned by the effective user whose
// mode is exactly `mode`; `why` receives the reason when it is not.
bool IsPrivateDirectory(const std::string& path, unsigned mode, std::string* why = nullptr);

}  // namespace lumo
