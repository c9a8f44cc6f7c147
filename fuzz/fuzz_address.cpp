// The dispatcher's address handling on arbitrary URLs: the as-written and working addresses,
// the file-URL reduction, the page's relative path and the previous-page rule. The input is a
// URL, and after the first NUL byte a page base directory.
#include <string>
#include <string_view>

#include "framework/text.h"
#include "fuzz_support.h"
#include "mainwindow/command_dispatcher.h"

using namespace lumo;

namespace {

// Only the 26 ASCII letters count: bytes from 0x80 up fall outside the range whether char is
// signed or not, so multi-byte text never fails a case check.
bool HasLowerAscii(std::string_view s) {
  for (char c : s)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

bool HasUpperAscii(std::string_view s) {
  for (char c : s)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string_view url = input.substr(0, nul);
  std::string base(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1));

  std::string asWritten = AsWrittenAddress(url);
  fuzz::Check(asWritten.size() == url.size() && asWritten.find('$') == std::string::npos,
              "as-written address keeps a \"$\" or changed length", url);
  std::string work = WorkingAddress(url);
  fuzz::Check(work == UpperAscii(asWritten) && !HasLowerAscii(work), "working address is not upper case", url);

  std::string local = FileUrlToLocalPath(work);
  if (!StartsWithNoCase(work, "file://"))
    fuzz::Check(local == work, "an address that is not a file URL changed", work);
  else
    // A file URL with no path at all ("file://") names the root.
    fuzz::Check(local.size() + 7 <= work.size() || local == "/", "file URL grew when reduced", work);

  std::string lowered = LowerAscii(base);
  std::string relative = RelativePagePath(base, local);
  fuzz::Check(base == lowered, "page base directory not lower-cased in place", base);
  fuzz::Check(!HasUpperAscii(relative), "relative path is not lower case", relative);
  std::string whole = LowerAscii(local);
  fuzz::Check(relative == whole || (whole.size() == relative.size() + base.size() &&
                                    whole.compare(base.size(), std::string::npos, relative) == 0),
              "relative path is neither the whole address nor its tail after the base", whole);

  bool chapter = IsChapterPageForPrevious(relative);
  fuzz::Check(chapter == IsChapterPageForPrevious(UpperAscii(relative)), "previous-page rule depends on case",
              relative);
  (void)IsChapterPageForPrevious(url);
  return 0;
}
