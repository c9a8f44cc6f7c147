// The title reader of ordinary pages on arbitrary page files: the file is found through the
// upper-cased working address as the dispatcher hands it over (a relative one, so that the
// case-blind lookup reads the scratch folder only); the title is lower case, has no
// line break, is UTF-8 and is a piece of the page as read.
#include <string>
#include <string_view>

#include "framework/text.h"
#include "fuzz_support.h"
#include "mainwindow/command_dispatcher.h"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool entered = (fuzz::EnterScratchFolder(), true);
  (void)entered;
  std::string_view content(reinterpret_cast<const char*>(data), size);
  fuzz::WriteScratchFile("Page.htm", content);
  const std::string file = "Page.htm";

  std::string title = ReadPageTitle(UpperAscii(file), "%ps%tmp%");
  fuzz::Check(title == ReadPageTitle(file, "%ps%tmp%"), "title depends on the address's case", title);
  fuzz::Check(title.find_first_of("\r\n") == std::string::npos, "line break in the title", title);
  fuzz::Check(LowerAscii(title) == title, "title is not lower case", title);
  fuzz::Check(IsValidUtf8(title), "title is not UTF-8", title);
  if (!title.empty()) {
    std::string page = LowerAscii(DecodeLegacyText(content));
    std::string joined;
    for (char c : page)
      if (c != '\r' && c != '\n') joined.push_back(c);
    fuzz::Check(joined.find("<title>" + title + "</title>") != std::string::npos, "title is not in the page", title);
  }
  return 0;
}
