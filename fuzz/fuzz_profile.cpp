// The initialisation-file reader on arbitrary file content: the first bytes choose one of the
// keys start.ini and AddIn.ini are read for, a section, a key and a buffer size; the rest is the
// file. Checks the buffer limit, that every answer is UTF-8, and that the indexed reading gives
// what a plain scan of the lines gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <iterator>
#include <optional>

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
    {"STATUSNAME", "StatusName"}, {"DIV_SYSTEM_LANGUGAGETYPE", "isDivsystem"},
    {"MIDI", "filename"},         {"MAINWIN", "SizeX"},
    {"MAINWIN", "SizeY"},         {"EXITWIN", "nSizeX"},
    {kCountSection, kCountKey},   {kListSection, "0"},
    {"DemoPlugin", kProtocolKey},
};

// The reading rules as a plain scan of the decoded lines: the first section of the name, the
// first key in it.
std::optional<std::string> ScanForValue(std::string_view text, std::string_view section, std::string_view key) {
  const std::string wantSection = LowerAscii(Trim(section));
  const std::string wantKey = LowerAscii(Trim(key));
  bool seenSection = false, inSection = false;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string line = Trim(text.substr(pos, eol - pos));
    pos = eol + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (inSection) return std::nullopt;
      size_t close = line.find(']');
      std::string name = LowerAscii(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      inSection = !seenSection && name == wantSection;
      seenSection = seenSection || inSection;
      continue;
    }
    if (!inSection) continue;
    size_t eq = line.find('=');
    if (LowerAscii(Trim(line.substr(0, eq))) != wantKey) continue;
    if (eq == std::string::npos) return std::string();
    std::string value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return std::nullopt;
}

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
  const std::string decoded = DecodeLegacyText(content);
  const CProfileFile profile(file);
  for (const Query& q : {Query{section.c_str(), key.c_str()}, known}) {
    std::optional<std::string> expected = ScanForValue(decoded, q.section, q.key);
    fuzz::Check(profile.GetString(q.section, q.key, "\001absent", 100000) == expected.value_or("\001absent"),
                "indexed reading differs from a scan of the lines", q.key);
  }
  (void)GetPrivateProfileInt(section, key, -7, file);
  CheckAnswer(GetPrivateProfileString(known.section, known.key, "", file), 256, "known key's value is not UTF-8");
  return 0;
}
