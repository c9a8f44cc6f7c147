// The protocol list of AddIn.ini and the scheme lookup of the plug-in host. The input is a
// protocol value, a line break, then URLs one per line. Checks that the list is the text cut at
// every ";" and that the scheme is the lower-cased text before "://" whatever the URL's case.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "framework/text.h"
#include "fuzz_support.h"
#include "plugins/plugin_registry.h"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t eol = input.find('\n');
  std::string_view value = input.substr(0, eol);
  std::string_view urls = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);

  std::vector<std::string> protocols = ParseProtocolList(value);
  if (value == kNoName) {
    fuzz::Check(protocols.empty(), "the no-name value gave protocols");
  } else {
    size_t separators = static_cast<size_t>(std::count(value.begin(), value.end(), ';'));
    fuzz::Check(protocols.size() == separators, "one protocol per \";\"", value);
    std::string rebuilt;
    for (const std::string& p : protocols) rebuilt.append(p).append(";");
    size_t last = value.rfind(';');
    fuzz::Check(rebuilt == value.substr(0, last == std::string_view::npos ? 0 : last + 1),
                "protocols do not rebuild the value", value);
  }

  while (!urls.empty()) {
    size_t next = urls.find('\n');
    std::string_view url = urls.substr(0, next);
    urls = next == std::string_view::npos ? std::string_view() : urls.substr(next + 1);

    std::string scheme = UrlScheme(url);
    size_t sep = url.find("://");
    fuzz::Check(scheme == (sep == std::string_view::npos ? std::string() : LowerAscii(url.substr(0, sep))),
                "scheme is not the lowered text before ://", url);
    fuzz::Check(UrlScheme(UpperAscii(url)) == scheme, "scheme depends on the URL's case", url);
  }
  return 0;
}
