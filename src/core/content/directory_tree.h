// Removing a directory with everything below it (the scratch directory at exit).
//
// Entries whose name begins with "." are passed over, so a directory holding one cannot be
// removed. At each level the files go first, then the sub-directories, in listing order. A
// symbolic link is removed itself and never followed, neither below the directory nor as the
// directory itself, so nothing outside the tree is touched. The process's working directory is
// never changed: every step works relative to an open directory.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace lumo {

// Raised (by value; catch it by reference) when a file or a sub-directory cannot be removed.
// Deletion stops there; what was removed before stays removed.
class CBaseObjectException : public std::exception {
 public:
  explicit CBaseObjectException(std::string message)
      : m_nCode(0), m_nSubCode(-2), m_strTitle("Remove all file and directory"), m_strMessage(std::move(message)) {}

  const char* what() const noexcept override { return m_strMessage.c_str(); }

  std::int32_t m_nCode;      // always 0
  std::int32_t m_nSubCode;   // always -2
  std::string m_strTitle;    // "Remove all file and directory"
  std::string m_strMessage;  // the system's text for the error of the failed call
};

// Deletes every file and sub-directory below `directory` (entries beginning with "." stay).
// False only when the directory cannot be opened (missing, not a directory, a symbolic link,
// no permission); otherwise true. Raises CBaseObjectException when something cannot be deleted.
bool ClearDirectoryTree(const std::string& directory);

// Clears `directory` and removes it; true when the directory itself is gone. False when it
// cannot be opened or is not empty afterwards. Raises what ClearDirectoryTree raises.
bool RemoveDirectoryTree(const std::string& directory);

}  // namespace lumo
