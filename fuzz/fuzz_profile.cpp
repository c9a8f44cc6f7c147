// The initialisation-file reader on arbitrary file content: the first bytes choose one of the
// keys start.ini and AddIn.ini are read for, a section, a key and a buffer size; the rest is the
// file. Checks the buffer limit and that every answer is UTF-8.
#include <fuzzer/FuzzedDataProvider.h>

#include <iterator>

#include "framework/profile.h"
#include "framework/text.h"
#include "fuzz_support.h"
#include "plugins/plugin_registry.h"

using namespace lumo;

namespace {

struct Query {
  const char* section;
  const char* key;
};

constexpr Query kKnownKeys[] = {
    {"STATUSNAME", "StatusName"}, {"DIV_SYSTEM_LANGUGAGETYPE", "isDivsystem"}, {"MIDI", "filename"},
    {"MAINWIN", "SizeX"},         {"MAINWIN", "SizeY"},                        {"EXITWIN", "nSizeX"},
    {kCountSection, kCountKey},   {kListSection, "0"},                         {"DemoPlugin", kProtocolKey},
};

void CheckAnswer(const std::string& value, size_t maxBytes, const char* what) {
  fuzz::Check(maxBytes == 0 ? value.empty() : value.size() <= maxBytes - 1, "value longer than the buffer", value);
  fuzz::Check(IsValidUtf8(value), what, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const Query& known = kKnownKeys[in.ConsumeIntegralInRange<size_t>(0, std::size(kKnownKeys) - 1)];
  std::string section = in.ConsumeRandomLengthString(24);
  std::string key = in.ConsumeRandomLengthString(24);
  size_t maxBytes = in.ConsumeIntegralInRange<size_t>(0, 300);
  std::string content = in.ConsumeRemainingBytesAsString();
  const std::string file = fuzz::WriteScratchFile("profile.ini", content);

  std::string value = GetPrivateProfileString(section, key, "default", file, maxBytes);
  CheckAnswer(value, maxBytes, "value is not UTF-8");
  (void)GetPrivateProfileInt(section, key, -7, file);
  CheckAnswer(GetPrivateProfileString(known.section, known.key, "", file), 256, "known key's value is not UTF-8");
  return 0;
}
