// Resolving a file reference written in a page (for example "../sound/bell.wav") against the
// path of the page that contains it. Pure string arithmetic: the file system is never asked.
#pragma once

#include <string>

namespace lumo {

// `base` is the path of a page file (the page base directory followed by the current page
// path); `reference` is replaced by the resolved path, written with backslashes. Only "../"
// at the front of the reference is interpreted; every run of separators becomes one.
void ResolveRelativePath(std::string base, std::string& reference);

}  // namespace lumo
