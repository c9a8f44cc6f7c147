#include "framework/profile.h"

#include <optional>

#include "framework/file_system.h"
#include "framework/text.h"

namespace lumo {

namespace {

std::optional<std::string> FindValue(std::string_view section, std::string_view key, std::string_view fileName) {
  auto text = ReadTitleTextFile(fileName);
  if (!text) return std::nullopt;
  std::string wantSection = LowerAscii(Trim(section));
  std::string wantKey = LowerAscii(Trim(key));
  bool seenSection = false;
  bool inSection = false;
  size_t pos = 0;
  while (pos <= text->size()) {
    size_t eol = text->find('\n', pos);
    if (eol == std::string::npos) eol = text->size();
    std::string line = Trim(std::string_view(*text).substr(pos, eol - pos));
    pos = eol + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (inSection) return std::nullopt;  // only the first section of that name is searched
      size_t close = line.find(']');
      std::string name = LowerAscii(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      inSection = !seenSection && name == wantSection;
      seenSection = seenSection || inSection;
      continue;
    }
    if (!inSection) continue;
    size_t eq = line.find('=');
    std::string name = LowerAscii(Trim(line.substr(0, eq)));
    if (name != wantKey) continue;
    if (eq == std::string::npos) return std::string();
    std::string value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return std::nullopt;
}

std::string CutToBuffer(std::string value, size_t maxBytes) {
  if (maxBytes == 0) return std::string();
  if (value.size() <= maxBytes - 1) return value;
  size_t cut = maxBytes - 1;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  value.resize(cut);
  return value;
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    std::string_view fileName, size_t maxBytes) {
  auto value = FindValue(section, key, fileName);
  return CutToBuffer(value ? *value : std::string(defaultValue), maxBytes);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         std::string_view fileName) {
  auto value = FindValue(section, key, fileName);
  // An empty value gives the default too, as with the classic reader ("SizeX=" is no 0).
  return value && !value->empty() ? Atoi(*value) : defaultValue;
}

}  // namespace lumo
