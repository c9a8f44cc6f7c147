#include "content/relative_path.h"

#include <algorithm>
#include <string_view>

namespace lumo {

namespace {

// Cuts `path` before its last "/" (the "/" goes too); false when there is none. Text is UTF-8,
// so a byte of a multi-byte character is never taken for the separator.
bool CutAtLastSlash(std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  path.erase(slash);
  return true;
}

// Every run of "/" becomes a single "/".
void CollapseSlashes(std::string& path) {
  auto end = std::unique(path.begin(), path.end(), [](char a, char b) { return a == '/' && b == '/'; });
  path.erase(end, path.end());
}

}  // namespace

void ResolveRelativePath(std::string base, std::string& reference) {
  std::replace(reference.begin(), reference.end(), '\\', '/');
  std::replace(base.begin(), base.end(), '\\', '/');

  // The directory of the page; a base without any separator serves whole.
  CutAtLastSlash(base);

  constexpr std::string_view kParent = "../";
  size_t skipped = 0;
  while (std::string_view(reference).substr(skipped, kParent.size()) == kParent) {
    skipped += kParent.size();
    if (!CutAtLastSlash(base)) base.clear();
  }
  reference.erase(0, skipped);

  std::string joined;
  joined.reserve(base.size() + 1 + reference.size());
  joined.append(base).append(1, '/').append(reference);
  CollapseSlashes(joined);
  std::replace(joined.begin(), joined.end(), '/', '\\');
  reference = std::move(joined);
}

}  // namespace lumo
