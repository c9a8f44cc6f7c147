#include "content/directory_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "framework/trace.h"

namespace lumo {

namespace {

// Closes a descriptor when the scope ends, also when an error is raised.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

constexpr int kOpenDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

[[noreturn]] void RaiseError(int error) { throw CBaseObjectException(std::strerror(error)); }

// Lists the directory open as `dirFd` into its files and its sub-directories, in listing
// order. Names beginning with "." are passed over. A symbolic link counts as a file, whatever
// it points to, so it is deleted and never descended into.
void ListDirectory(int dirFd, std::vector<std::string>& files, std::vector<std::string>& directories) {
  int listFd = ::dup(dirFd);
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return;
  }
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.') continue;
    bool isDirectory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info;
      isDirectory = ::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    }
    (isDirectory ? directories : files).emplace_back(name);
  }
  ::closedir(dir);
}

// Clears the directory open as `dirFd`.
void ClearOpenDirectory(int dirFd) {
  std::vector<std::string> files;
  std::vector<std::string> directories;
  ListDirectory(dirFd, files, directories);

  for (const std::string& name : files) {
    if (::unlinkat(dirFd, name.c_str(), 0) != 0) RaiseError(errno);
  }
  for (const std::string& name : directories) {
    // A sub-directory that cannot be opened (or was replaced by a link meanwhile) is not
    // cleared; removing it then fails unless it is empty.
    ScopedFd sub(::openat(dirFd, name.c_str(), kOpenDirectoryFlags));
    if (sub.get() >= 0) ClearOpenDirectory(sub.get());
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) RaiseError(errno);
  }
}

// The path without trailing separators: a trailing "/" would make the system follow a link.
std::string WithoutTrailingSlash(const std::string& directory) {
  size_t end = directory.find_last_not_of('/');
  return end == std::string::npos ? directory.substr(0, 1) : directory.substr(0, end + 1);
}

}  // namespace

bool ClearDirectoryTree(const std::string& directory) {
  if (directory.empty()) return false;
  ScopedFd dir(::open(WithoutTrailingSlash(directory).c_str(), kOpenDirectoryFlags));
  if (dir.get() < 0) return false;
  ClearOpenDirectory(dir.get());
  return true;
}

bool RemoveDirectoryTree(const std::string& directory) {
  bool removed = false;
  try {
    if (ClearDirectoryTree(directory)) removed = ::rmdir(WithoutTrailingSlash(directory).c_str()) == 0;
  } catch (const CBaseObjectException& error) {
    Trace::Emit("tree.remove", {{"directory", directory}, {"removed", false}, {"error", error.m_strMessage}});
    throw;
  }
  Trace::Emit("tree.remove", {{"directory", directory}, {"removed", removed}});
  return removed;
}

}  // namespace lumo
