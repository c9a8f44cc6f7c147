/*
 * Compares two normalised paths component by component, so that a shared beginning of a folder
 * name does not count as being inside it.
 */
#include "mainwindow/page_origin.h"

#include <filesystem>
#include <string>

#include "framework/text.h"
#include "mainwindow/command_dispatcher.h"

namespace lumo {

namespace {

std::filesystem::path Normal(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  // Resolves "." and ".." as text; links on the disk are not followed.
  return std::filesystem::path(path).lexically_normal();
}

}  // namespace

bool IsLocalFileOutsideTitle(std::string_view url, std::string_view titleFolder) {
  if (titleFolder.empty()) return false;
  std::string path;
  if (StartsWithNoCase(url, "file:")) {
    path = FileUrlToLocalPath(url);
    if (StartsWithNoCase(path, "file:")) path = PercentDecode(path.substr(5));
  } else if (!url.empty() && (url[0] == '/' || url[0] == '\\')) {
    path = std::string(url);
  } else {
    return false;  // a web address, a command link or a path relative to the title
  }
  std::filesystem::path file = Normal(path);
  std::filesystem::path folder = Normal(std::string(titleFolder));
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d) {
    if (d->empty()) continue;  // the trailing separator of "/title/"
    // With the folder "/t/a/", the file "/t/ab/x.htm" differs at "ab" and is outside, though the
    // strings begin alike.
    if (f == file.end() || !EqualsNoCase(f->string(), d->string())) return true;
    ++f;
  }
  return false;
}

}  // namespace lumo
