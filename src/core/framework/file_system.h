// Where a path from a title meets the disk. Titles were written on file systems that ignore
// letter case and use "\" as the separator; here both "\" and "/" separate, and every
// segment is matched against the disk without regard to ASCII letter case, from the root
// down (the rules upper- and lower-case whole paths, folders above the title included).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// The existing file or directory that `path` names, as an absolute path with its real letter
// case; nullopt when nothing matches. A relative path is taken from the working directory. An exact
// match of a segment wins over a case-insensitive one. A path holding a NUL byte (a decoded
// "%00") names nothing: the system would cut the name there.
std::optional<std::filesystem::path> ResolvePath(std::string_view path);

// Like ResolvePath, but a path whose tail does not exist yet keeps the unresolved segments
// as written (for files about to be created). A path holding a NUL byte gives an empty path.
std::filesystem::path ResolvePathForWriting(std::string_view path);

// The content of a file (found as ResolvePath finds it), at most its first `limit` bytes;
// nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(std::string_view path, size_t limit = SIZE_MAX);

// The content of a text file of a title (at most its first `limit` bytes), decoded to UTF-8
// (GBK files are converted).
std::optional<std::string> ReadTitleTextFile(std::string_view path, size_t limit = SIZE_MAX);

// One entry of a title folder.
struct TitleFolderEntry {
  std::string name;  // as it is on the disk (or in the image)
  bool folder = false;
};
// The entries of the folder `path` names (found as ResolvePath finds it), sorted by name;
// nullopt when it names no folder.
std::optional<std::vector<TitleFolderEntry>> ListTitleFolder(std::string_view path);

}  // namespace lumo
