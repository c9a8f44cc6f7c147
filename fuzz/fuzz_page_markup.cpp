// The reading of served pages for legacy content on arbitrary page bytes: every name it tells
// comes from its tables, in their order and once, and "static" at most at the end; a page with a
// NUL in its first 512 bytes, or only the first part of one, tells nothing.
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "content/page_markup.h"
#include "fuzz_support.h"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view html(reinterpret_cast<const char*>(data), size);
  fuzz::Check(!LegacyMarkupIn(html, false), "the first part of a page told something", std::string(html));
  std::optional<std::vector<std::string_view>> names = LegacyMarkupIn(html, true);
  const bool twoByte = html.substr(0, 512).find('\0') != std::string_view::npos;
  fuzz::Check(names.has_value() != twoByte, "a NUL decides wrongly", std::string(html));
  if (!names) return 0;
  std::vector<std::string_view> order(kLegacyMarkupTags.begin(), kLegacyMarkupTags.end());
  order.insert(order.end(), kLegacyMarkupWords.begin(), kLegacyMarkupWords.end());
  order.push_back(kStaticMarkup);
  size_t next = 0;
  for (std::string_view name : *names) {
    auto at = std::find(order.begin() + static_cast<long>(next), order.end(), name);
    fuzz::Check(at != order.end(), "a name out of the tables or out of order", std::string(name));
    next = static_cast<size_t>(at - order.begin()) + 1;
  }
  return 0;
}
