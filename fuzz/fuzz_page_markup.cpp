// The reading of served pages for legacy content on arbitrary page bytes: every name it tells
// comes from its tables, in their order and once, then "scripted-filter" (only with the word
// "filter" or the alpha filter), "Audio", "link" and "static" at most at the end; a page with a
// NUL in its first 512 bytes, or only the first part of one, tells nothing. The same bytes as a
// script file are served as they are or with the prologues before their code.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/page_markup.h"
#include "framework/text.h"
#include "fuzz_support.h"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view html(reinterpret_cast<const char*>(data), size);
  fuzz::Check(!LegacyMarkupIn(html, false), "the first part of a page told something", std::string(html));
  const std::string served = WithScriptPrologue(std::string(html));
  if (served != html) {
    const size_t at = html.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    const std::string prologue = std::string(ScriptNamesFilter(html) ? kFilterScriptPrologue : "") +
                                 std::string(ScriptNamesAudio(html) ? kAudioScriptPrologue : "");
    fuzz::Check(!prologue.empty() && served == std::string(html).insert(at, prologue),
                "a script changed other than by the prologue before its code", std::string(html));
  }
  std::optional<std::vector<std::string_view>> names = LegacyMarkupIn(html, true);
  const bool twoByte = html.substr(0, 512).find('\0') != std::string_view::npos;
  fuzz::Check(names.has_value() != twoByte, "a NUL decides wrongly", std::string(html));
  if (!names) return 0;
  std::vector<std::string_view> order(kLegacyMarkupTags.begin(), kLegacyMarkupTags.end());
  order.insert(order.end(), kLegacyMarkupWords.begin(), kLegacyMarkupWords.end());
  order.push_back(kScriptedFilterMarkup);
  order.push_back(kAudioNameMarkup);
  order.push_back(kStyleLinkMarkup);
  order.push_back(kStaticMarkup);
  if (std::find(names->begin(), names->end(), kScriptedFilterMarkup) != names->end())
    fuzz::Check(std::find(names->begin(), names->end(), kLegacyMarkupWords[0]) != names->end() ||
                    FindNoCase(html, "alpha") != std::string_view::npos,
                "a scripted filter without the word or the alpha filter", std::string(html));
  size_t next = 0;
  for (std::string_view name : *names) {
    auto at = std::find(order.begin() + static_cast<long>(next), order.end(), name);
    fuzz::Check(at != order.end(), "a name out of the tables or out of order", std::string(name));
    next = static_cast<size_t>(at - order.begin()) + 1;
  }
  return 0;
}
