/*
 * Turns a path into a title source: a plain folder, or an ISO 9660 image read in place through
 * libarchive. CTitleImage::Open walks the headers once and builds a tree of nodes held by index,
 * noting each file's place in the header order. OpenFile later opens the image afresh and steps to
 * that place, so both must count headers alike. FindTitleFolderInImage searches the tree for
 * start.ini, and OpenTitleSource registers the image only once a title folder is settled. The
 * library is loaded on first use, and OpenArchive must succeed before its other functions are
 * called.
 */
#include "framework/title_image.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>

#include "framework/autorun_inf.h"
#include "framework/file_system.h"
#include "framework/messages.h"
#include "framework/text.h"

namespace fs = std::filesystem;

namespace lumo {

namespace {

constexpr size_t kBlockSize = 64 * 1024;

// libarchive converts Joliet names (UTF-16) to the charset of the thread's locale, and a
// program started without a UTF-8 locale would lose every name that is not ASCII. The image
// is read with a UTF-8 character type on this thread only.
class Utf8LocaleScope {
 public:
  Utf8LocaleScope() {
    utf8_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8_) previous_ = uselocale(utf8_);
  }
  ~Utf8LocaleScope() {
    if (utf8_) {
      // The thread must leave the locale before it is freed; the other order would free one in
      // use.
      uselocale(previous_);
      freelocale(utf8_);
    }
  }
  Utf8LocaleScope(const Utf8LocaleScope&) = delete;
  Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

 private:
  locale_t utf8_ = static_cast<locale_t>(0);
  locale_t previous_ = static_cast<locale_t>(0);
};

// libarchive, loaded with the first image opened: only disc images need it, and a library
// among the program's own would be mapped, relocated and searched by every symbol lookup of
// every start (about 1 ms), folder titles included.
// The functions used, each as (libarchive's name, the member it is kept in).
#define LUMO_ARCHIVE_FUNCTIONS(X)                                \
  X(archive_read_new, read_new)                                  \
  X(archive_read_free, read_free)                                \
  X(archive_read_support_format_iso9660, support_format_iso9660) \
  X(archive_read_open_filename, open_filename)                   \
  X(archive_read_next_header, next_header)                       \
  X(archive_read_data, read_data)                                \
  X(archive_error_string, error_string)                          \
  X(archive_entry_pathname_utf8, entry_pathname_utf8)            \
  X(archive_entry_pathname, entry_pathname)                      \
  X(archive_entry_filetype, entry_filetype)                      \
  X(archive_entry_perm, entry_perm)                              \
  X(archive_entry_hardlink, entry_hardlink)                      \
  X(archive_entry_size, entry_size)

// Holds one function pointer for each name in the list, typed by decltype from libarchive's
// header. decltype does not evaluate its operand, so this does not make the program need the
// symbols at link time.
struct ArchiveLibrary {
#define LUMO_ARCHIVE_MEMBER(function, member) decltype(&function) member = nullptr;
  LUMO_ARCHIVE_FUNCTIONS(LUMO_ARCHIVE_MEMBER)
#undef LUMO_ARCHIVE_MEMBER
  std::string problem;  // why it could not be loaded; empty when it was
};

template <typename Fn>
void Bind(void* library, const char* name, Fn& fn, std::string& problem) {
  fn = reinterpret_cast<Fn>(dlsym(library, name));
  if (!fn && problem.empty()) problem = std::string("libarchive has no ") + name;
}

// Every call below is made after OpenArchive found the library loaded.
const ArchiveLibrary& Archive() {
  static ArchiveLibrary lib;
  static std::once_flag once;
  // Runs once in the process, even with several threads asking. A failure is kept in `problem` and
  // not tried again; the library is never unloaded, so the pointers stay valid.
  std::call_once(once, [] {
    constexpr const char* kName = "libarchive.so." LUMO_LIBARCHIVE_SOVERSION;
    void* library = dlopen(kName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      lib.problem = std::string(kName) + " cannot be loaded" + (why ? std::string(": ") + why : std::string());
      return;
    }
#define LUMO_ARCHIVE_BIND(function, member) Bind(library, #function, lib.member, lib.problem);
    LUMO_ARCHIVE_FUNCTIONS(LUMO_ARCHIVE_BIND)
#undef LUMO_ARCHIVE_BIND
  });
  return lib;
}

struct ArchiveCloser {
  void operator()(archive* a) const { Archive().read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

std::string ArchiveError(archive* a) {
  const char* why = Archive().error_string(a);
  return why ? why : "cannot be read";
}

// Gives a handle placed before the first header, or null with the reason in `error`, which may
// itself be null. Only the ISO 9660 reader is enabled, so libarchive tries no other format.
ArchivePtr OpenArchive(const fs::path& file, std::string* error) {
  const ArchiveLibrary& lib = Archive();
  if (!lib.problem.empty()) {
    if (error) *error = lib.problem;
    return nullptr;
  }
  ArchivePtr a(lib.read_new());
  if (!a) {
    if (error) *error = "out of memory";
    return nullptr;
  }
  lib.support_format_iso9660(a.get());
  if (lib.open_filename(a.get(), file.c_str(), kBlockSize) != ARCHIVE_OK) {
    if (error) *error = ArchiveError(a.get());
    return nullptr;
  }
  return a;
}

// The entry's name: UTF-8 when libarchive can give it so (Joliet), else its bytes as written
// (Rock Ridge names of a GBK disc stay GBK, as they would on a mounted disc).
std::string EntryName(archive_entry* entry) {
  if (const char* utf8 = Archive().entry_pathname_utf8(entry)) return utf8;
  if (const char* raw = Archive().entry_pathname(entry)) return raw;
  return std::string();
}

// The segments of a path inside the image; nullopt when one would climb out of it.
std::optional<std::vector<std::string>> SafeSegments(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    parts.push_back(std::move(part));
  }
  return parts;
}

// Owns an archive handle already standing on the file's header and reads its data forward only.
// The size comes from the listing made by CTitleImage::Open.
class EntryStream : public TitleFileStream {
 public:
  EntryStream(ArchivePtr a, int64_t size) : archive_(std::move(a)), size_(size) {}
  long Read(char* buffer, size_t count) override {
    Utf8LocaleScope locale;
    la_ssize_t n = Archive().read_data(archive_.get(), buffer, count);
    return n < 0 ? -1 : static_cast<long>(n);
  }
  int64_t Size() const override { return size_; }

 private:
  ArchivePtr archive_;
  int64_t size_;
};

std::string ReadSmallFile(const CTitleImage& image, size_t node, size_t limit) {
  std::string bytes;
  auto stream = image.OpenFile(node);
  if (!stream) return bytes;
  char buffer[4096];
  long n;
  while (bytes.size() < limit && (n = stream->Read(buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<size_t>(n));
  return bytes.substr(0, limit);
}

std::optional<size_t> StartIniIn(const CTitleImage& image, size_t folder) {
  auto found = image.Child(folder, "start.ini");
  if (found && !image.At(*found).folder) return found;
  return std::nullopt;
}

// The folder named by the "open=" line of autorun.inf: the folder of the program it starts
// (or the folder itself when it names one).
std::optional<size_t> AutorunFolder(const CTitleImage& image) {
  auto autorun = image.Child(CTitleImage::kRoot, "autorun.inf");
  if (!autorun || image.At(*autorun).folder) return std::nullopt;
  auto parts = AutorunOpenSegments(ReadSmallFile(image, *autorun, 64 * 1024));
  if (!parts) return std::nullopt;
  size_t node = CTitleImage::kRoot;
  // The program itself need not be there (a Windows starter a copy left out).
  for (size_t i = 0; i < parts->size(); ++i) {
    auto child = image.Child(node, (*parts)[i]);
    if (!child) {
      // Only the last segment may be missing: with bin and play.exe, an absent play.exe still
      // gives bin, but an absent bin gives nothing.
      if (i + 1 == parts->size()) break;
      return std::nullopt;
    }
    if (!image.At(*child).folder) break;
    node = *child;
  }
  return node;
}

}  // namespace

// Works in three steps: list the entries, give hard links the data of their targets, sort each
// folder. A header that cannot be read discards the whole tree, so a caller never gets a partial
// one.
std::unique_ptr<CTitleImage> CTitleImage::Open(const fs::path& file, std::string* error) {
  Utf8LocaleScope locale;
  ArchivePtr a = OpenArchive(file, error);
  if (!a) return nullptr;
  std::unique_ptr<CTitleImage> image(new CTitleImage);
  image->file_ = file;
  Node root;
  root.folder = true;
  image->nodes_.push_back(root);
  std::vector<std::pair<size_t, std::string>> links;  // hard links: the node and the path it shares data with
  archive_entry* entry = nullptr;
  long ordinal = 0;
  // `ordinal` rises for skipped entries too, because OpenFile counts headers and not nodes. After
  // a folder and a symbolic link, the first file has ordinal 2.
  for (;; ++ordinal) {
    int rc = Archive().next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) {
      if (error) *error = ArchiveError(a.get());
      return nullptr;
    }
    const std::string name = EntryName(entry);
    const mode_t type = Archive().entry_filetype(entry);
    if (name.empty() || (type != AE_IFDIR && type != AE_IFREG)) continue;  // links to elsewhere are left out
    auto parts = SafeSegments(name);
    if (!parts) continue;
    std::string joined;
    for (const auto& part : *parts) joined += (joined.empty() ? "" : "/") + part;
    if (joined.empty()) continue;  // the root itself
    size_t node = image->AddPath(joined, type == AE_IFDIR);
    if (type == AE_IFDIR) continue;
    // Taken after AddPath, which may move the nodes and leave an earlier reference dangling.
    Node& n = image->nodes_[node];
    n.executable = (Archive().entry_perm(entry) & 0111) != 0;
    if (const char* target = Archive().entry_hardlink(entry)) {
      links.emplace_back(node, target);
    } else {
      n.size = static_cast<uint64_t>(std::max<la_int64_t>(0, Archive().entry_size(entry)));
      n.ordinal = ordinal;
    }
  }
  // A hard link's data is read through the entry it links to.
  for (const auto& [node, target] : links) {
    // Walks from the root to the target; a link whose target is missing or a folder gets no size
    // or ordinal here.
    size_t at = kRoot;
    auto parts = SafeSegments(target);
    bool found = parts.has_value();
    for (size_t i = 0; found && i < parts->size(); ++i) {
      auto child = image->Child(at, (*parts)[i]);
      found = child.has_value();
      if (found) at = *child;
    }
    if (found && !image->nodes_[at].folder) {
      image->nodes_[node].size = image->nodes_[at].size;
      image->nodes_[node].ordinal = image->nodes_[at].ordinal;
    }
  }
  for (Node& n : image->nodes_) {
    // Sorted by bytes, which also decides Child's case-blind choice: START.INI comes before
    // Start.ini and wins for "start.ini". The lists hold indexes, so the nodes themselves keep
    // their places.
    std::sort(n.children.begin(), n.children.end(),
              [&](size_t x, size_t y) { return image->nodes_[x].name < image->nodes_[y].name; });
  }
  return image;
}

// Walks the path from the root and makes what is missing on the way, so a file may be listed
// before its folder. "a/b.txt" makes the folder a and the file b.txt; a path seen before returns
// its existing node. Names match exactly here, so two that differ in case stay apart.
size_t CTitleImage::AddPath(const std::string& path, bool folder) {
  size_t at = kRoot;
  size_t start = 0;
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    const bool last = slash == path.size();
    start = slash + 1;
    std::optional<size_t> existing;
    for (size_t child : nodes_[at].children)
      if (nodes_[child].name == part) existing = child;
    if (!existing) {
      Node added;
      added.name = part;
      added.folder = !last || folder;
      added.parent = at;
      nodes_.push_back(std::move(added));
      existing = nodes_.size() - 1;
      nodes_[at].children.push_back(*existing);
    }
    at = *existing;
  }
  return at;
}

// An exact match wins over one that differs in case, so both spellings stay reachable when a
// folder holds both. `folder` must be a valid index; a file has no children and gives nullopt.
std::optional<size_t> CTitleImage::Child(size_t folder, std::string_view name) const {
  const Node& f = nodes_[folder];
  if (!f.folder) return std::nullopt;
  for (size_t child : f.children)
    if (nodes_[child].name == name) return child;
  const std::string lowered = LowerAscii(name);
  for (size_t child : f.children)
    if (LowerAscii(nodes_[child].name) == lowered) return child;
  return std::nullopt;
}

std::string CTitleImage::PathOf(size_t node) const {
  std::string path;
  for (size_t at = node; at != kRoot; at = nodes_[at].parent) path = nodes_[at].name + (path.empty() ? "" : "/") + path;
  return path;
}

// Each call opens its own handle, so reading one stream does not move another. Folders, indexes
// out of range and nodes with a negative ordinal give null.
std::unique_ptr<TitleFileStream> CTitleImage::OpenFile(size_t node) const {
  if (node >= nodes_.size() || nodes_[node].folder || nodes_[node].ordinal < 0) return nullptr;
  Utf8LocaleScope locale;
  ArchivePtr a = OpenArchive(file_, nullptr);
  if (!a) return nullptr;
  // The headers come in the same order on every reading; the ones before this file are
  // passed with seeks over their data.
  archive_entry* entry = nullptr;
  for (long i = 0; i <= nodes_[node].ordinal; ++i) {
    if (Archive().next_header(a.get(), &entry) < ARCHIVE_WARN) return nullptr;
  }
  if (Archive().entry_filetype(entry) != AE_IFREG) return nullptr;
  return std::make_unique<EntryStream>(std::move(a), static_cast<int64_t>(nodes_[node].size));
}

// ISO 9660 leaves 16 sectors of 2048 bytes free, 32768 in all, and the identifier follows after
// one type byte, at 32769. A missing or shorter file reads fewer than five bytes and gives false.
bool IsIsoImageFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[5] = {};
  in.seekg(32769);
  in.read(magic, 5);
  return in.gcount() == 5 && std::string_view(magic, 5) == "CD001";
}

// Judges by leading bytes first and by extension only after them, so a zip archive named .bin is
// still called a zip archive. OpenTitleSource passes the result to Tr before showing it.
std::string DescribeNonImageFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(512, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  auto starts = [&](std::string_view magic) { return head.compare(0, magic.size(), magic) == 0; };
  std::string ext = LowerAscii(file.extension().string());
  if (starts("PK\x03\x04") || starts("PK\x05\x06")) return N_("a zip archive");
  if (starts("Rar!")) return N_("a RAR archive");
  if (starts("7z\xBC\xAF\x27\x1C")) return N_("a 7-Zip archive");
  if (starts("\x1F\x8B")) return N_("a gzip file");
  // compare throws when it starts beyond the end, so the size is tested first: the five bytes from
  // 257 need 257 + 5 = 262.
  if (head.size() >= 262 && head.compare(257, 5, "ustar") == 0) return N_("a tar archive");
  if (starts("MSCF")) return N_("a cabinet archive");
  if (ext == ".cue") return N_("a CUE sheet");
  if (ext == ".bin" || ext == ".img" || ext == ".raw") return N_("a raw disc image");
  if (ext == ".mdf" || ext == ".mds" || ext == ".nrg" || ext == ".ccd") return N_("a disc image of another format");
  if (head.empty()) return N_("an empty file");
  return N_("a file of unknown kind");
}

// Tries the root, then the folder autorun.inf points to, then the whole tree, and accepts the last
// only when a single folder qualifies. An empty string means the root; nullopt means no choice,
// with the reason in `error`.
std::optional<std::string> FindTitleFolderInImage(const CTitleImage& image, std::string* error) {
  if (StartIniIn(image, CTitleImage::kRoot)) return std::string();
  if (auto folder = AutorunFolder(image); folder && StartIniIn(image, *folder)) return image.PathOf(*folder);
  std::vector<size_t> holders;
  std::vector<size_t> pending{CTitleImage::kRoot};
  while (!pending.empty()) {
    size_t at = pending.back();
    pending.pop_back();
    for (size_t child : image.At(at).children) {
      if (!image.At(child).folder) continue;
      if (StartIniIn(image, child)) holders.push_back(child);
      // Folders that hold a start.ini are searched as well, so one nested inside another counts as
      // a second.
      pending.push_back(child);
    }
  }
  if (holders.size() == 1) return image.PathOf(holders[0]);
  if (holders.empty()) {
    if (error) *error = Tr("the image holds no start.ini");
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (size_t h : holders) names.push_back(image.PathOf(h));
  std::sort(names.begin(), names.end());
  std::string list;
  for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
  if (error) *error = Trf("the image holds several title folders (%s)", {list});
  return std::nullopt;
}

// Status 1 stands for a path that cannot be resolved or is neither folder nor regular file, 2 for
// a file that gives no title. On success `folder` ends in a slash. `asWorkingFolder` acts only on
// images here.
TitleSource OpenTitleSource(const std::string& argument, bool asWorkingFolder) {
  TitleSource source;
  std::error_code ec;
  fs::path real = fs::canonical(argument, ec);
  if (ec) {
    source.status = 1;
    source.error = argument + ": " + ec.message();
    return source;
  }
  if (fs::is_directory(real, ec)) {
    source.folder = real.string();
    if (source.folder.back() != '/') source.folder += '/';
    return source;
  }
  if (!fs::is_regular_file(real, ec)) {
    source.status = 1;
    source.error = Trf("%s: not a directory", {argument});
    return source;
  }
  if (!IsIsoImageFile(real)) {
    source.status = 2;
    source.error = Trf("%s: not a title folder or an ISO 9660 disc image (%s)",
                       {argument, Tr(DescribeNonImageFile(real).c_str())});
    return source;
  }
  std::string why;
  auto image = CTitleImage::Open(real, &why);
  if (!image) {
    source.status = 2;
    source.error = Trf("%s: the ISO 9660 image cannot be read: %s", {argument, why});
    return source;
  }
  auto inner = FindTitleFolderInImage(*image, &why);
  if (!inner) {
    source.status = 2;
    source.error = argument + ": " + why;
    return source;
  }
  // The image file stands in the path like a folder: /d/t.iso with the inner folder cd gives
  // /d/t.iso/cd/. For the root, `inner` is empty and the slash is there already.
  source.folder = real.string() + "/" + *inner;
  if (source.folder.back() != '/') source.folder += '/';
  source.image = true;
  AddTitleImage(std::move(image));
  if (asWorkingFolder) SetTitleWorkingFolder(source.folder);
  return source;
}

}  // namespace lumo
