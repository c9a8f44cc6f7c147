// autorun.inf, the file at the root of a Windows disc that names the program to start when the
// disc is inserted ("open=" in its [autorun] section). lumo reads it to find a title folder
// that is not the disc's root: the folder of the program it names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// The path segments of the program the "open=" line of `text` names, as written (backslashes
// and slashes both separate; quotes and arguments dropped; "." segments dropped). The first
// "open" line counts, with or without spaces around "=", in any letter case. nullopt when there
// is no such line, it is empty, or it climbs out of the disc (".." or an absolute or drive path).
std::optional<std::vector<std::string>> AutorunOpenSegments(std::string_view text);

}  // namespace lumo
