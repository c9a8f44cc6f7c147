// Where a page of the web may go. A document of the title has the title's rights, so a page
// of the web (or anything without title rights) must not get a document of the disk shown
// that the title did not bring: it may open the title's own pages, nothing else on the disk.
#pragma once

#include <string_view>

namespace lumo {

// True when `url` (a file: address or an absolute local path, either separator) names a
// local file outside `titleFolder`; false for other addresses, for files inside it, and
// when `titleFolder` is empty. ".." segments are taken into account; letter case is not.
bool IsLocalFileOutsideTitle(std::string_view url, std::string_view titleFolder);

}  // namespace lumo
