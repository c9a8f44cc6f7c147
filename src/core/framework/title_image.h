// A title on an ISO 9660 disc image, read where it lies: no mounting, no root, the image never
// written. libarchive reads the directory once (Rock Ridge names first, then Joliet, then the
// plain ISO 9660 names) into an index; reading one file opens the image anew and walks the
// headers to that entry, which skips over the other files' data with seeks, not reads.
//
// The rest of the shell meets the image through the path code (file_system.h): the image's own
// path acts as a folder, so "/discs/TEA.iso/Unit1/c_01.htm" names a file inside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// A file being read from its beginning, piece by piece.
class TitleFileStream {
 public:
  virtual ~TitleFileStream() = default;
  // Up to `count` bytes into `buffer`: the number read, 0 at the end, -1 on an error.
  virtual long Read(char* buffer, size_t count) = 0;
  // The file's size in bytes, -1 when unknown.
  virtual int64_t Size() const = 0;
};

class CTitleImage {
 public:
  struct Node {
    std::string name;  // as in the image (UTF-8 for Joliet names, the bytes as written for Rock Ridge)
    bool folder = false;
    uint64_t size = 0;
    bool executable = false;  // any execute bit (Rock Ridge); plain ISO 9660 has none
    long ordinal = -1;        // the header's place in libarchive's order, for files
    size_t parent = 0;
    std::vector<size_t> children;  // sorted by name
  };

  // Reads the image's directory; nullptr with the reason in `error` when it is no ISO 9660 image
  // libarchive can read.
  static std::unique_ptr<CTitleImage> Open(const std::filesystem::path& file, std::string* error);

  const std::filesystem::path& File() const { return file_; }
  static constexpr size_t kRoot = 0;
  const Node& At(size_t node) const { return nodes_[node]; }
  // The child of `folder` named `name`: the exact name first, else the first equal without ASCII case.
  std::optional<size_t> Child(size_t folder, std::string_view name) const;
  // The node's path inside the image, segments joined by "/" ("" for the root).
  std::string PathOf(size_t node) const;
  // A stream over a file's bytes; nullptr for a folder or when the image cannot be read.
  std::unique_ptr<TitleFileStream> OpenFile(size_t node) const;

 private:
  size_t AddPath(const std::string& path, bool folder);

  std::filesystem::path file_;
  std::vector<Node> nodes_;
};

// Whether the bytes at 32769 of `file` are "CD001" (an ISO 9660 volume descriptor).
bool IsIsoImageFile(const std::filesystem::path& file);
// A short name for the kind of a file that is neither a folder nor an ISO image ("a zip
// archive", "a CUE sheet" ...), from its first bytes and its name.
std::string DescribeNonImageFile(const std::filesystem::path& file);

// The title folder inside an open image, as a path inside it ("" for the root): the root when it
// holds start.ini; else the folder of the program named by the "open=" line of the root's
// autorun.inf when that folder holds start.ini; else the one folder of the image that holds
// start.ini. nullopt with the reason in `error` when there is none or more than one.
std::optional<std::string> FindTitleFolderInImage(const CTitleImage& image, std::string* error);

// What the command line's title names, made ready for the path code.
struct TitleSource {
  std::string folder;  // absolute, ending in "/": the title folder (inside the image for an image)
  bool image = false;
  int status = 0;     // 0 when usable, else the exit status: 1 missing or unreadable, 2 a file of another kind
  std::string error;  // the message for standard error when status != 0
};
// A folder is taken as it is; an ISO 9660 image is opened to the path code (AddTitleImage) and
// its title folder found; any other file is refused with status 2. With `asWorkingFolder`, an
// image's title folder also becomes the folder relative paths start from (the shell's title).
TitleSource OpenTitleSource(const std::string& argument, bool asWorkingFolder = true);

}  // namespace lumo
