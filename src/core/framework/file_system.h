// Where a path from a title meets the disk. Titles were written on file systems that ignore
// letter case and use "\" as the separator; here both "\" and "/" separate, and every
// segment is matched against the disk without regard to ASCII letter case, from the root
// down (the rules upper- and lower-case whole paths, folders above the title included).
//
// A title may also lie in an ISO 9660 disc image (title_image.h). Once the image is opened, its
// own path acts as a folder: "/discs/TEA.iso/Unit1/c_01.htm" names a file inside it, resolved,
// read and listed by the same functions. What must be a real file for the system (a program, a
// plug-in library, a file to copy) is extracted on demand by MaterializeTitleFile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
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

class CTitleImage;
class TitleFileStream;

// Opens `image` to the path code: from now on its file's path acts as a folder (an image of the
// same file opened before is replaced). Any thread; images in use stay valid until their last
// reader is done.
void AddTitleImage(std::shared_ptr<const CTitleImage> image);
// Closes every image opened with AddTitleImage.
void CloseTitleImages();

// The folder relative paths start from instead of the working directory (an image's title
// folder, which cannot be the working directory); empty: the working directory again.
void SetTitleWorkingFolder(std::string folder);
// The folder relative paths start from, without a trailing separator ("" for "/").
std::string TitleWorkingFolder();

// Where MaterializeTitleFile puts the files it takes out of the image (a folder inside the
// scratch directory, made when first needed and removed with it); empty: nothing is extracted.
void SetTitleExtractionFolder(std::string folder);

// What a path names (found as ResolvePath finds it).
struct TitlePathInfo {
  std::filesystem::path path;  // as ResolvePath gives it
  bool folder = false;
  bool file = false;  // a regular file (or, on the disk, a link to one)
  uint64_t size = 0;
  bool inImage = false;
};
std::optional<TitlePathInfo> StatTitlePath(std::string_view path);

// A stream over the bytes of the file `path` names, on the disk or in the image; nullptr when
// it names no readable regular file.
std::unique_ptr<TitleFileStream> OpenTitleFileStream(std::string_view path);

// A real path for what `path` names. On the disk: ResolvePath's answer. In the image: a file is
// extracted (once) below the extraction folder, keeping its folders, with mode 0700 when it had
// an execute bit and 0600 otherwise; a folder is made there empty, or with copies of the files
// directly in it when `withFiles`. nullopt when nothing matches or the extraction fails.
std::optional<std::filesystem::path> MaterializeTitleFile(std::string_view path, bool withFiles = false);

}  // namespace lumo
