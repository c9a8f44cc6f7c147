#include "framework/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "framework/text.h"
#include "framework/title_image.h"

namespace fs = std::filesystem;

namespace lumo {

namespace {

std::vector<std::string> SplitSegments(std::string_view path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// The system cuts a name at a NUL byte, so "start.htm\0.jpg" would open start.htm: a path
// holding one (an address with "%00") names no file.
bool HoldsNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

bool IsAbsolute(std::string_view path) { return !path.empty() && (path[0] == '/' || path[0] == '\\'); }

// The names of a folder by their lower-cased form, kept while the folder is unchanged: a title
// whose links differ in case from its files would otherwise list a large folder once for every
// name it looks up.
class FolderNameCache {
 public:
  // Answers a whole segment lookup from the names when the folder's listing is settled (see
  // Folder::settled) and no two of its names differ only in case: the entry named `name`
  // exactly if there is one, else the entry equal without case. One stat of the folder and no
  // other call, which keeps deep paths cheap. Empty `answered` when the listing cannot say
  // (the caller asks the disk).
  std::optional<std::string> Match(const fs::path& dir, const std::string& name, bool& answered) {
    answered = false;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    if (folders_.size() > kMaxFolders) folders_.clear();
    Folder& folder = folders_[dir.string()];
    // A folder listed while it had just changed is listed once more when it has settled.
    if (!Current(folder, st) || (!folder.settled && !ChangedRecently(st))) Fill(folder, dir, st);
    if (!folder.settled || folder.caseTwins) return std::nullopt;
    answered = true;
    auto it = folder.names.find(LowerAscii(name));
    if (it == folder.names.end()) return std::nullopt;
    return it->second;
  }

  // The entry of `dir` equal to `lowered` without regard to case (the first the listing gave).
  std::optional<std::string> Find(const fs::path& dir, const std::string& lowered) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    Folder& folder = folders_[dir.string()];
    if (!Current(folder, st)) {
      if (folders_.size() > kMaxFolders) {
        folders_.clear();
        return Find(dir, lowered, st);
      }
      Fill(folder, dir, st);
    }
    auto it = folder.names.find(lowered);
    // A folder's time stamp moves in ticks of a few milliseconds: a change within the tick of
    // the listing leaves it as it was. A name that is gone, or a miss in a folder changed just
    // now, is looked up in a new listing.
    if (it != folder.names.end()) {
      struct stat entry {};
      if (::lstat((dir / it->second).c_str(), &entry) == 0) return it->second;
    } else if (!ChangedRecently(st)) {
      return std::nullopt;
    }
    return Find(dir, lowered, st);
  }

 private:
  static bool ChangedRecently(const struct stat& st) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - st.st_mtim.tv_sec < 2;
  }

  static constexpr size_t kMaxFolders = 4096;
  struct Folder {
    bool listed = false;
    // The folder had not changed for a while when it was listed: any later change moves its
    // time stamp, so while the stamp stays the names are exactly the folder's.
    bool settled = false;
    bool caseTwins = false;  // two names equal without case: the map holds only the first
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    std::unordered_map<std::string, std::string> names;
  };

  // The listing still shows the folder: the same folder, its time stamp unmoved.
  static bool Current(const Folder& folder, const struct stat& st) {
    return folder.listed && folder.inode == st.st_ino && folder.device == st.st_dev &&
           folder.changed.tv_sec == st.st_mtim.tv_sec && folder.changed.tv_nsec == st.st_mtim.tv_nsec;
  }

  std::optional<std::string> Find(const fs::path& dir, const std::string& lowered, const struct stat& st) {
    Folder& folder = folders_[dir.string()];
    Fill(folder, dir, st);
    auto it = folder.names.find(lowered);
    if (it == folder.names.end()) return std::nullopt;
    return it->second;
  }

  static void Fill(Folder& folder, const fs::path& dir, const struct stat& st) {
    folder.names.clear();
    folder.caseTwins = false;
    std::error_code ec;
    for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
      std::string entry = it->path().filename().string();
      if (!folder.names.emplace(LowerAscii(entry), entry).second) folder.caseTwins = true;
    }
    folder.listed = true;
    // A folder that cannot be read lists as empty, yet its files may be opened by name.
    folder.settled = !ec && !ChangedRecently(st) && ::access(dir.c_str(), R_OK | X_OK) == 0;
    folder.device = st.st_dev;
    folder.inode = st.st_ino;
    folder.changed = st.st_mtim;
  }

  std::mutex mutex_;
  std::unordered_map<std::string, Folder> folders_;
};

FolderNameCache& FolderNames() {
  static auto* cache = new FolderNameCache;
  return *cache;
}

// The folders that paths led to on the disk, by the folder part of the path as asked. A stat
// checks an answer: the same folder still at that place (a folder on the way renamed or
// removed makes it fail, one made anew has another inode). Only the last name is then looked
// up, so deep paths cost two calls instead of several per segment (every call walks the
// whole path again in the kernel). What this does not see is a folder on the way gaining a
// second name that differs from the one on the path only in case.
class FolderPathCache {
 public:
  std::optional<fs::path> Find(const std::string& asked) {
    Entry entry;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = folders_.find(asked);
      if (it == folders_.end()) return std::nullopt;
      entry = it->second;
    }
    struct stat st {};
    if (::stat(entry.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_ino != entry.inode ||
        st.st_dev != entry.device) {
      std::lock_guard<std::mutex> lock(mutex_);
      folders_.erase(asked);
      return std::nullopt;
    }
    return entry.folder;
  }

  void Remember(const std::string& asked, const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (folders_.size() >= kMaxFolders) folders_.clear();
    folders_[asked] = Entry{folder, st.st_dev, st.st_ino};
  }

 private:
  static constexpr size_t kMaxFolders = 4096;
  struct Entry {
    fs::path folder;
    dev_t device = 0;
    ino_t inode = 0;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> folders_;
};

FolderPathCache& FolderPaths() {
  static auto* cache = new FolderPathCache;
  return *cache;
}

// Finds `name` inside `dir`: the exact name first, else the first entry equal without case.
std::optional<fs::path> MatchSegment(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (name == "." || name == "..") {
    fs::path p = dir / name;
    if (fs::exists(p, ec)) return p;
    return std::nullopt;
  }
  bool answered = false;
  auto listed = FolderNames().Match(dir, name, answered);
  if (answered) {
    if (listed) return dir / *listed;
    return std::nullopt;
  }
  fs::path exact = dir / name;
  if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
  if (auto entry = FolderNames().Find(dir, LowerAscii(name))) return dir / *entry;
  return std::nullopt;
}

// The open disc images (the shell's title; the checker's titles) and the folders the path code
// works from. Images are added and removed under the lock and never change once open; the
// working folder is set at start, before other threads read paths.
std::mutex imagesMutex;
std::vector<std::shared_ptr<const CTitleImage>> openImages;
std::string workingFolder;
std::string extractionFolder;
std::mutex extractionMutex;

// A path resolved as far as it exists: on the disk, or inside the title image (`node`).
struct Found {
  fs::path path;
  std::optional<size_t> node;
  std::shared_ptr<const CTitleImage> image;  // while `node` is set
};

std::vector<std::shared_ptr<const CTitleImage>> OpenImages() {
  std::lock_guard<std::mutex> lock(imagesMutex);
  return openImages;
}

bool OpenImagesPresent() {
  std::lock_guard<std::mutex> lock(imagesMutex);
  return !openImages.empty();
}

// The open image whose file `p` is.
std::shared_ptr<const CTitleImage> ImageAt(const std::vector<std::shared_ptr<const CTitleImage>>& images,
                                           const fs::path& p) {
  for (const auto& image : images)
    if (p.filename() == image->File().filename() && p.lexically_normal() == image->File()) return image;
  return nullptr;
}

// Resolves the leading segments that exist; `firstMissing` receives the index of the first that does not.
// `onDisk` is cleared when a segment lies inside a title image.
Found ResolvePrefix(std::string_view path, size_t& firstMissing, std::vector<std::string>& parts, bool& onDisk) {
  onDisk = true;
  std::string joined;
  if (!IsAbsolute(path) && !workingFolder.empty()) {
    joined = workingFolder + "/" + std::string(path);
    path = joined;
  }
  parts = SplitSegments(path);
  const auto images = OpenImages();
  auto enterImage = [&](Found& at) {
    if (at.node || images.empty()) return;
    if (auto image = ImageAt(images, at.path)) at = {image->File(), CTitleImage::kRoot, image};
  };
  Found cur{IsAbsolute(path) ? fs::path("/") : fs::current_path(), std::nullopt, nullptr};
  firstMissing = parts.size();
  for (size_t i = 0; i < parts.size(); ++i) {
    enterImage(cur);
    if (cur.node) {
      onDisk = false;
      const CTitleImage* image = cur.image.get();
      if (parts[i] == ".") continue;
      if (parts[i] == "..") {
        if (*cur.node == CTitleImage::kRoot) {
          cur.node.reset();
          cur.image.reset();
        } else {
          cur.node = image->At(*cur.node).parent;
        }
        cur.path = cur.path.parent_path();
        continue;
      }
      auto child = image->Child(*cur.node, parts[i]);
      if (!child) {
        firstMissing = i;
        return cur;
      }
      cur.node = child;
      cur.path /= image->At(*child).name;
      continue;
    }
    auto next = MatchSegment(cur.path, parts[i]);
    if (!next) {
      firstMissing = i;
      return cur;
    }
    cur.path = *next;
  }
  enterImage(cur);
  return cur;
}

std::optional<Found> Resolve(std::string_view path) {
  if (path.empty() || HoldsNul(path)) return std::nullopt;
  // Only absolute paths are kept: a relative one depends on the folder it is taken from.
  std::string asked;
  if (IsAbsolute(path))
    asked = path;
  else if (!workingFolder.empty())
    asked = workingFolder + "/" + std::string(path);
  std::string folderAsked, last;
  if (!asked.empty() && !OpenImagesPresent()) {
    const size_t cut = asked.find_last_of("/\\");
    const size_t end = asked.find_last_not_of("/\\");
    if (end != std::string::npos && cut < end) {
      folderAsked = asked.substr(0, cut + 1);
      last = asked.substr(cut + 1, end - cut);
      if (last == "." || last == "..") folderAsked.clear();
    }
  }
  if (!folderAsked.empty()) {
    if (auto folder = FolderPaths().Find(folderAsked)) {
      auto next = MatchSegment(*folder, last);
      if (!next) return std::nullopt;
      return Found{std::move(*next), std::nullopt, nullptr};
    }
  }
  size_t missing;
  std::vector<std::string> parts;
  bool onDisk = false;
  Found found = ResolvePrefix(path, missing, parts, onDisk);
  if (missing != parts.size()) return std::nullopt;
  if (onDisk && !folderAsked.empty() && !found.node) FolderPaths().Remember(folderAsked, found.path.parent_path());
  return found;
}

// A stream over a file of the disk.
class DiskFileStream : public TitleFileStream {
 public:
  DiskFileStream(const fs::path& path, int64_t size) : in_(path, std::ios::binary), size_(size) {}
  bool Good() const { return static_cast<bool>(in_); }
  long Read(char* buffer, size_t count) override {
    if (!in_) return 0;
    in_.read(buffer, static_cast<std::streamsize>(count));
    if (in_.bad()) return -1;
    return static_cast<long>(in_.gcount());
  }
  int64_t Size() const override { return size_; }

 private:
  std::ifstream in_;
  int64_t size_;
};

std::unique_ptr<TitleFileStream> OpenFound(const Found& found) {
  if (found.node) return found.image->OpenFile(*found.node);
  std::error_code ec;
  if (!fs::is_regular_file(found.path, ec)) return nullptr;
  const auto size = fs::file_size(found.path, ec);
  auto stream = std::make_unique<DiskFileStream>(found.path, ec ? -1 : static_cast<int64_t>(size));
  if (!stream->Good()) return nullptr;
  return stream;
}

// Copies the image file `node` to `destination` (kept when an earlier extraction left it
// whole): written under a temporary name beside it and renamed into place.
bool ExtractFile(const CTitleImage& image, size_t node, const fs::path& destination) {
  const CTitleImage::Node& n = image.At(node);
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(destination, ec)) && fs::file_size(destination, ec) == n.size && !ec)
    return true;
  fs::create_directories(destination.parent_path(), ec);
  if (ec) return false;
  auto stream = image.OpenFile(node);
  if (!stream) return false;
  fs::path partial = destination;
  partial += ".part";
  const mode_t mode = n.executable ? 0700 : 0600;
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = true;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    long n = stream->Read(buffer.data(), buffer.size());
    if (n < 0) ok = false;
    if (n <= 0) break;
    for (long at = 0; ok && at < n;) {
      ssize_t w = ::write(fd, buffer.data() + at, static_cast<size_t>(n - at));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0)
        ok = false;
      else
        at += w;
    }
    if (!ok) break;
  }
  ok = ::fchmod(fd, mode) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(partial.c_str(), destination.c_str()) == 0;
  if (!ok) ::unlink(partial.c_str());
  return ok;
}

}  // namespace

std::optional<fs::path> ResolvePath(std::string_view path) {
  auto found = Resolve(path);
  if (!found) return std::nullopt;
  return found->path;
}

fs::path ResolvePathForWriting(std::string_view path) {
  if (HoldsNul(path)) return fs::path();
  size_t missing;
  std::vector<std::string> parts;
  bool onDisk = false;
  fs::path p = ResolvePrefix(path, missing, parts, onDisk).path;
  for (size_t i = missing; i < parts.size(); ++i) p /= parts[i];
  return p;
}

std::optional<std::string> ReadFileBytes(std::string_view path, size_t limit) {
  auto found = Resolve(path);
  if (!found) return std::nullopt;
  auto stream = OpenFound(*found);
  if (!stream) return std::nullopt;
  // Read in pieces as large as the file says it is, so a small file costs no large buffer and
  // a file that grows or lies about its size is still read to its end (or to the limit).
  const int64_t size = stream->Size();
  size_t piece =
      size < 0 ? size_t{1} << 16 : static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(size), limit));
  std::string bytes;
  while (bytes.size() < limit) {
    piece = std::max<size_t>(1, std::min(piece, limit - bytes.size()));
    const size_t at = bytes.size();
    bytes.resize(at + piece);
    long got = 0;
    while (static_cast<size_t>(got) < piece) {
      long n = stream->Read(bytes.data() + at + got, piece - static_cast<size_t>(got));
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      got += n;
    }
    bytes.resize(at + static_cast<size_t>(got));
    if (static_cast<size_t>(got) < piece) break;
    piece = size_t{1} << 16;
  }
  return bytes;
}

std::optional<std::string> ReadTitleTextFile(std::string_view path, size_t limit) {
  auto bytes = ReadFileBytes(path, limit);
  if (!bytes) return std::nullopt;
  return DecodeLegacyText(*bytes);
}

std::optional<std::vector<TitleFolderEntry>> ListTitleFolder(std::string_view path) {
  auto found = Resolve(path);
  if (!found) return std::nullopt;
  std::vector<TitleFolderEntry> entries;
  if (found->node) {
    const CTitleImage& image = *found->image;
    const auto& folder = image.At(*found->node);
    if (!folder.folder) return std::nullopt;
    for (size_t child : folder.children) entries.push_back({image.At(child).name, image.At(child).folder});
  } else {
    std::error_code ec;
    if (!fs::is_directory(found->path, ec)) return std::nullopt;
    for (fs::directory_iterator it(found->path, ec), end; !ec && it != end; it.increment(ec))
      entries.push_back({it->path().filename().string(), it->is_directory(ec)});
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return entries;
}

void AddTitleImage(std::shared_ptr<const CTitleImage> image) {
  if (!image) return;
  std::lock_guard<std::mutex> lock(imagesMutex);
  for (auto& open : openImages)
    if (open->File() == image->File()) {
      open = std::move(image);
      return;
    }
  openImages.push_back(std::move(image));
}

void CloseTitleImages() {
  std::lock_guard<std::mutex> lock(imagesMutex);
  openImages.clear();
}

void SetTitleWorkingFolder(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  workingFolder = std::move(folder);
}

std::string TitleWorkingFolder() {
  std::string dir = workingFolder;
  if (dir.empty()) {
    std::error_code ec;
    dir = fs::current_path(ec).string();
  }
  // One trailing separator goes ("/" itself becomes empty, so "\Component" names /Component).
  if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return dir;
}

void SetTitleExtractionFolder(std::string folder) {
  std::lock_guard<std::mutex> lock(extractionMutex);
  extractionFolder = std::move(folder);
}

std::optional<TitlePathInfo> StatTitlePath(std::string_view path) {
  auto found = Resolve(path);
  if (!found) return std::nullopt;
  TitlePathInfo info;
  info.path = found->path;
  if (found->node) {
    const auto& n = found->image->At(*found->node);
    info.inImage = true;
    info.folder = n.folder;
    info.file = !n.folder;
    info.size = n.size;
    return info;
  }
  std::error_code ec;
  info.folder = fs::is_directory(found->path, ec);
  info.file = fs::is_regular_file(found->path, ec);
  if (info.file) info.size = fs::file_size(found->path, ec);
  return info;
}

std::unique_ptr<TitleFileStream> OpenTitleFileStream(std::string_view path) {
  auto found = Resolve(path);
  if (!found) return nullptr;
  return OpenFound(*found);
}

std::optional<fs::path> MaterializeTitleFile(std::string_view path, bool withFiles) {
  auto found = Resolve(path);
  if (!found) return std::nullopt;
  if (!found->node) return found->path;
  std::lock_guard<std::mutex> lock(extractionMutex);
  if (extractionFolder.empty()) return std::nullopt;
  const size_t node = *found->node;
  const CTitleImage& image = *found->image;
  // One folder per image, named as its file is.
  fs::path destination = fs::path(extractionFolder) / image.File().filename() / image.PathOf(node);
  const auto& n = image.At(node);
  if (!n.folder) {
    if (!ExtractFile(image, node, destination)) return std::nullopt;
    return destination;
  }
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return std::nullopt;
  if (withFiles) {
    for (size_t child : n.children)
      if (!image.At(child).folder && !ExtractFile(image, child, destination / image.At(child).name))
        return std::nullopt;
  }
  return destination.lexically_normal();
}

}  // namespace lumo
