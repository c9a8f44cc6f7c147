// Legacy content of old titles and what becomes of it here: Flash movies, ActiveX objects,
// VBScript and script calls only Internet Explorer knew. The verdicts are this table's, in one
// place, so that a compatibility layer the shell gains changes one row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumo::check {

inline constexpr const char* kWorks = "works";
inline constexpr const char* kWorksThroughLayer = "works through the compatibility layer";
inline constexpr const char* kWillNotWork = "will not work";

struct SwfInfo {
  bool valid = false;
  int version = 0;
  char compression = 'F';  // F none, C zlib, Z LZMA
  bool actionScript3 = false;
  bool bodyRead = false;             // the tags could be read (not LZMA)
  std::vector<std::string> getUrls;  // addresses of ActionGetURL actions
};

SwfInfo InspectSwf(std::string_view bytes);
std::string SwfDescription(const SwfInfo& info);
const char* SwfVerdict(const SwfInfo& info);

struct ActiveXClass {
  std::string name;  // "Windows Media Player 6.4", "" when unknown
  bool mediaPlayer = false;
  bool flash = false;
};
// `classId` upper case without braces or "clsid:".
ActiveXClass KnownActiveXClass(std::string_view classId);
const char* ActiveXVerdict(const ActiveXClass& known);

const char* VbscriptVerdict();
const char* IeCallVerdict(std::string_view name);

}  // namespace lumo::check
