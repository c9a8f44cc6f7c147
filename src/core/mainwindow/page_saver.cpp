#include "mainwindow/page_saver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "framework/file_system.h"
#include "framework/messages.h"
#include "framework/platform.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "mainwindow/main_browser_dlg.h"
#include "plugins/application_status_access.h"
#include "plugins/plugin_manager.h"
#include "shell/shell_context.h"

namespace fs = std::filesystem;

namespace lumo {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// `folder` and `name` joined by one "\" (none is added after a folder that ends with a
// separator, and an empty folder adds nothing).
std::string JoinTitlePath(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && !IsSeparator(joined.back())) joined += '\\';
  joined += name;
  return joined;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes the descriptor; the error close reports (a write the file system could not keep).
  int Close() {
    int error = 0;
    if (fd_ >= 0 && ::close(fd_) != 0) error = errno;
    fd_ = -1;
    return error;
  }

 private:
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

std::string ErrorText(int error) { return std::strerror(error); }

// One file of the set on its way to the destination.
struct PendingFile {
  std::string source;       // the title path, for the trace
  fs::path found;           // the source on disk
  int folder = -1;          // where it goes: -1 the chosen folder, else an index into the plan's folders
  std::string name;         // its name in that folder
  std::string shown;        // its name relative to the chosen folder, for the reader
  std::string destination;  // for the trace
  bool existed = false;     // something (a file or a link) has that name already
  std::string temporary;    // the temporary name it is written to first
  bool exchanged = false;   // renamed into place with the old entry now under the temporary name
  bool placed = false;      // renamed into place where nothing was
};

// A temporary name no other file in the folder has (the open with O_EXCL decides).
std::string TemporaryName(unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  char name[64];
  std::snprintf(name, sizeof name, ".lumo-save-%ld-%u-%u.tmp", static_cast<long>(::getpid()), counter++, attempt);
  return name;
}

// Copies `from` into the new file `to` (both open), up to the end of `from`; 0 or the error.
int CopyContent(int from, int to) {
  std::vector<char> buffer(1 << 16);
  while (true) {
    ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      done += put;
    }
  }
  // A file system that could not keep the data says so here at the latest.
  if (::fdatasync(to) != 0 && errno != EINVAL) return errno;
  return 0;
}

// renameat2 with `flags`; where the file system knows no such flags, a plain rename.
int Rename(int dir, const std::string& from, const std::string& to, unsigned flags, bool& plain) {
  plain = false;
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), flags) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  plain = true;
  return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
}

constexpr const char* kSaveCaption = "lumo";
constexpr size_t kNamesListed = 20;

// The one question before files of the set are replaced, naming them.
std::string ReplaceQuestion(const std::vector<std::string>& existing) {
  std::string text = Tr("These files exist already. Replace them?\n");
  for (size_t i = 0; i < existing.size() && i < kNamesListed; ++i) text += "\n" + existing[i];
  if (existing.size() > kNamesListed)
    text += Trf("\n… and %s more files", {std::to_string(existing.size() - kNamesListed)});
  return text;
}

}  // namespace

std::string SaveDefaultName(std::string_view title) {
  std::string name = ReplaceAll(ReplaceAll(title, "<p>", ""), "</p>", "");
  // The title names a file, never a folder: a separator in it must not steer the dialog.
  std::replace_if(name.begin(), name.end(), IsSeparator, '_');
  return name;
}

std::string ChosenFolder(std::string_view chosenPath) {
  size_t separator = chosenPath.find_last_of("\\/");
  return separator == std::string_view::npos ? std::string() : std::string(chosenPath.substr(0, separator + 1));
}

SavePlan MakeSavePlan(std::string_view pageAddress, std::string_view pageBase, std::string_view chosenPath) {
  const std::string address = ReplaceAll(pageAddress, "/", "\\");
  const size_t firstSeparator = address.find('\\');
  const std::string chapter = firstSeparator == std::string::npos ? std::string() : address.substr(0, firstSeparator);
  const std::string chapterFolder = JoinTitlePath(pageBase, chapter);
  const bool absolute = !address.empty() && address[0] == '\\';

  SavePlan plan;
  plan.chosenFolder = ChosenFolder(chosenPath);
  // Destinations keep the separator of the chosen path.
  const char separator = plan.chosenFolder.empty() ? '/' : plan.chosenFolder.back();
  plan.files.push_back({absolute ? address : JoinTitlePath(pageBase, address), std::string(chosenPath)});
  for (const char* name : {"pagecontrol.js", "style.css"})
    plan.files.push_back({JoinTitlePath(chapterFolder, name), plan.chosenFolder + name});
  for (const char* name : {"images", "swf"})
    plan.folders.push_back({JoinTitlePath(chapterFolder, name), plan.chosenFolder + name + separator});
  return plan;
}

SaveOutcome ExecuteSavePlan(const SavePlan& plan, const ConfirmReplace& confirmReplace) {
  SaveOutcome outcome;
  auto skipped = [](const std::string& from, const std::string& to, std::string_view why) {
    Trace::Emit("save.copy", {{"from", from}, {"to", to}, {"ok", false}, {"error", why}});
  };
  auto fail = [&](std::string what) {
    outcome.status = SaveOutcome::Status::kFailed;
    outcome.failure = std::move(what);
    Trace::Emit("save.failed", {{"error", outcome.failure}});
    return outcome;
  };
  if (plan.files.empty()) return outcome;

  // The chosen folder is the reader's choice; below it nothing is followed.
  const std::string chosenFolder = plan.chosenFolder.empty() ? std::string(".") : plan.chosenFolder;
  Descriptor top(::open(chosenFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top) return fail(Trf("cannot open the folder %s (%s)", {chosenFolder, ErrorText(errno)}));
  auto nameIn = [&](const std::string& destination) { return destination.substr(plan.chosenFolder.size()); };

  // 1. The files of the set whose source is there.
  std::vector<PendingFile> files;
  auto add = [&](const std::string& source, const std::optional<fs::path>& found, int folder, std::string name,
                 std::string shown, std::string destination) {
    std::error_code ec;
    if (!found || !fs::is_regular_file(*found, ec)) return skipped(source, destination, "no such file");
    // One destination, one file: the page keeps its name over a layout file of that name.
    for (const PendingFile& earlier : files)
      if (earlier.folder == folder && earlier.name == name) return skipped(source, destination, "same destination");
    PendingFile file;
    file.source = source;
    file.found = *found;
    file.folder = folder;
    file.name = std::move(name);
    file.shown = std::move(shown);
    file.destination = std::move(destination);
    files.push_back(std::move(file));
  };
  for (const SaveCopy& copy : plan.files) {
    const std::string name = nameIn(copy.destination);
    add(copy.source, MaterializeTitleFile(copy.source), -1, name, name, copy.destination);
  }
  std::vector<std::string> folderNames;
  for (const SaveCopy& folder : plan.folders) {
    std::string name = nameIn(folder.destination);
    while (!name.empty() && IsSeparator(name.back())) name.pop_back();
    folderNames.push_back(name);
    const int index = static_cast<int>(folderNames.size()) - 1;
    // A folder of a disc image is copied from the copies of its files taken out of it.
    auto found = MaterializeTitleFile(folder.source, true);
    std::error_code ec;
    if (!found || !fs::is_directory(*found, ec)) {
      skipped(folder.source, folder.destination, "no such folder");
      continue;
    }
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(*found, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
      const std::string entryName = entry.filename().string();
      add(JoinTitlePath(folder.source, entryName), entry, index, entryName, name + "/" + entryName,
          folder.destination + entryName);
    }
  }

  // 2. The images and swf folders at the destination: folders of their own, never links.
  std::vector<Descriptor> folderFds(folderNames.size());
  std::vector<bool> create(folderNames.size(), false);
  std::vector<bool> created(folderNames.size(), false);
  for (size_t i = 0; i < folderNames.size(); ++i) {
    const bool used = std::any_of(files.begin(), files.end(), [&](const PendingFile& f) { return f.folder == int(i); });
    struct stat st {};
    if (::fstatat(top.get(), folderNames[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      create[i] = errno == ENOENT;
      if (!create[i]) return fail(Trf("cannot reach %s (%s)", {folderNames[i], ErrorText(errno)}));
    } else if (!used) {
      continue;  // nothing goes there: whatever it is stays alone
    } else if (S_ISLNK(st.st_mode)) {
      return fail(Trf("%s at the destination is a link; saving does not write where a link points", {folderNames[i]}));
    } else if (!S_ISDIR(st.st_mode)) {
      return fail(Trf("%s at the destination is not a folder", {folderNames[i]}));
    }
  }

  // 3. What is there already, looked at without following links.
  for (PendingFile& file : files) {
    if (file.folder >= 0 && create[file.folder]) continue;
    std::string at = file.folder < 0 ? file.name : folderNames[file.folder] + "/" + file.name;
    struct stat st {};
    if (::fstatat(top.get(), at.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return fail(Trf("cannot reach %s (%s)", {file.shown, ErrorText(errno)}));
    }
    if (S_ISDIR(st.st_mode)) return fail(Trf("%s at the destination is a folder", {file.shown}));
    struct stat source {};
    if (!S_ISLNK(st.st_mode) && ::stat(file.found.c_str(), &source) == 0 && source.st_dev == st.st_dev &&
        source.st_ino == st.st_ino) {
      file.name.clear();  // saved onto itself: there is nothing to do
      continue;
    }
    file.existed = true;
    outcome.existing.push_back(file.shown);
  }
  std::erase_if(files, [&](const PendingFile& f) {
    if (!f.name.empty()) return false;
    skipped(f.source, f.destination, "same file");
    return true;
  });
  if (!outcome.existing.empty() && !(confirmReplace && confirmReplace(outcome.existing))) {
    outcome.status = SaveOutcome::Status::kDeclined;
    return outcome;
  }

  // From here on every failure undoes what was done.
  auto dirOf = [&](const PendingFile& f) { return f.folder < 0 ? top.get() : folderFds[f.folder].get(); };
  auto undo = [&]() {
    for (PendingFile& f : files) {
      if (f.exchanged) {
        bool plain = false;
        if (Rename(dirOf(f), f.temporary, f.name, RENAME_EXCHANGE, plain) == 0 && !plain) f.exchanged = false;
      }
      if (f.placed) ::unlinkat(dirOf(f), f.name.c_str(), 0);
      if (!f.exchanged && !f.temporary.empty()) ::unlinkat(dirOf(f), f.temporary.c_str(), 0);
    }
    for (size_t i = 0; i < folderNames.size(); ++i) {
      folderFds[i].Close();
      if (created[i]) ::unlinkat(top.get(), folderNames[i].c_str(), AT_REMOVEDIR);
    }
  };
  auto failAndUndo = [&](std::string what) {
    undo();
    return fail(std::move(what));
  };

  for (size_t i = 0; i < folderNames.size(); ++i) {
    const bool used = std::any_of(files.begin(), files.end(), [&](const PendingFile& f) { return f.folder == int(i); });
    if (create[i]) {
      // Made even when nothing goes in, as the chapter's layout expects it.
      if (::mkdirat(top.get(), folderNames[i].c_str(), 0777) != 0)
        return failAndUndo(Trf("cannot create the folder %s (%s)", {folderNames[i], ErrorText(errno)}));
      created[i] = true;
    }
    if (!used) continue;
    folderFds[i] =
        Descriptor(::openat(top.get(), folderNames[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folderFds[i]) return failAndUndo(Trf("cannot open the folder %s (%s)", {folderNames[i], ErrorText(errno)}));
  }

  // 4. Every file written in full under a temporary name beside its place.
  for (PendingFile& file : files) {
    Descriptor from(::open(file.found.c_str(), O_RDONLY | O_CLOEXEC));
    if (!from) return failAndUndo(Trf("cannot read %s (%s)", {file.source, ErrorText(errno)}));
    Descriptor to;
    for (unsigned attempt = 0; attempt < 16 && !to; ++attempt) {
      std::string name = TemporaryName(attempt);
      to = Descriptor(::openat(dirOf(file), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (to)
        file.temporary = name;
      else if (errno != EEXIST)
        break;
    }
    if (!to) return failAndUndo(Trf("cannot write %s (%s)", {file.shown, ErrorText(errno)}));
    int error = CopyContent(from.get(), to.get());
    int closeError = to.Close();
    if (!error) error = closeError;
    if (error) return failAndUndo(Trf("cannot write %s (%s)", {file.shown, ErrorText(error)}));
  }

  // 5. Into place. An old entry is swapped with the copy, so it is still there (under the
  // temporary name) until every file is in place; a new one must not replace anything.
  for (PendingFile& file : files) {
    bool plain = false;
    int error =
        Rename(dirOf(file), file.temporary, file.name, file.existed ? RENAME_EXCHANGE : RENAME_NOREPLACE, plain);
    if (error) return failAndUndo(Trf("cannot write %s (%s)", {file.shown, ErrorText(error)}));
    if (file.existed && !plain) {
      file.exchanged = true;
    } else {
      file.placed = !file.existed;
      file.temporary.clear();
    }
  }
  for (PendingFile& file : files) {
    if (file.exchanged) ::unlinkat(dirOf(file), file.temporary.c_str(), 0);
    Trace::Emit("save.copy", {{"from", file.source}, {"to", file.destination}, {"ok", true}});
  }
  return outcome;
}

std::string SaveInitialFolder(const std::string& titleFolder) {
  if (titleFolder.empty()) return std::string();
  auto found = ResolvePath(titleFolder);
  if (!found) return std::string();
  struct stat st {};
  if (::stat(found->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
  // A folder nobody may write to counts as read-only even for a user whom permissions do
  // not stop (a title copied from a disc keeps the disc's modes).
  if ((st.st_mode & 0222) == 0 || ::access(found->c_str(), W_OK) != 0) return std::string();
  constexpr long kIso9660 = 0x9660;
  constexpr long kUdf = 0x15013346;
  struct statfs fsInfo {};
  if (::statfs(found->c_str(), &fsInfo) == 0 && (fsInfo.f_type == kIso9660 || fsInfo.f_type == kUdf))
    return std::string();
  struct statvfs vfsInfo {};
  if (::statvfs(found->c_str(), &vfsInfo) == 0 && (vfsInfo.f_flag & ST_RDONLY)) return std::string();
  return found->string();
}

void CMainBrowserDlg::SaveCurrentPage() {
  std::string address;
  std::string title;
  if (CPluginManager* plugins = AppContext().plugins) {
    address = plugins->Status().CurrentUrl();
    title = plugins->Status().CurrentTitle();
  } else {
    address = session.currentPagePath;
    if (browser) title = browser->GetTitle().value_or("");
  }

  SaveFileRequest request;
  request.defaultName = SaveDefaultName(title);
  request.defaultExtension = "htm";
  request.filterName = Tr("Web page files (*.htm)");
  request.filterPattern = "*.htm";
  // The saver asks once about every file of the set, not the dialog about the page alone.
  request.confirmOverwrite = false;
  request.initialFolder = SaveInitialFolder(AppContext().programFolder);
  std::optional<std::string> chosen = Platform().SaveFileDialog(request);
  Trace::Emit("save.dialog", {{"name", request.defaultName}, {"chosen", chosen.value_or("")}});
  if (!chosen || chosen->empty()) return;

  // The page address is relative to the folder of the pages shown, which with the language
  // division is a folder of its own below the title folder.
  SaveOutcome outcome = ExecuteSavePlan(
      MakeSavePlan(address, session.pageBaseDirectory, *chosen), [&](const std::vector<std::string>& existing) {
        const bool replace =
            MessageBoxA(this, ReplaceQuestion(existing), kSaveCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
        Trace::Emit("save.replace", {{"files", existing}, {"replace", replace}});
        return replace;
      });
  if (outcome.status == SaveOutcome::Status::kFailed)
    MessageBoxA(this,
                Trf("Saving failed: %s.\nNo file that was there has changed; what was written has been removed.",
                    {outcome.failure}),
                kSaveCaption, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace lumo
