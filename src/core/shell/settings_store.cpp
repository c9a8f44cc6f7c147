/*
 * Looks settings up by key path and value name in the same file name below several XDG
 * directories. FromEnvironment turns the environment into a list of machine directories and one
 * user directory, which the constructor takes over. Queries then go through ReadValue: a machine
 * value comes from the first directory that has it, a user value from the single user directory.
 * The switches and the install path only interpret the strings found this way.
 */
#include "shell/settings_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "framework/profile.h"

namespace lumo {

namespace {

// The value buffer of the settings is 1024 bytes.
constexpr size_t kValueBytes = 1024;

// The reader's default is "", so a missing key and an empty value both end as nullopt. An empty
// `dir` must stop here, or the path would become "/lumo/registry.ini" at the root.
std::optional<std::string> ReadValue(const std::string& dir, std::string_view keyPath, std::string_view valueName) {
  if (dir.empty()) return std::nullopt;
  std::string value =
      GetPrivateProfileString(keyPath, valueName, "", dir + "/" + CSettingsStore::kFileName, kValueBytes);
  if (value.empty()) return std::nullopt;
  return value;
}

// A relative HOME is passed over for the effective user's password entry; "" means that neither
// gave an absolute path.
std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  return std::string();
}

}  // namespace

CSettingsStore::CSettingsStore(std::vector<std::string> machineDirs, std::string userDir)
    : machineDirs_(std::move(machineDirs)), userDir_(std::move(userDir)) {}

CSettingsStore CSettingsStore::FromEnvironment() {
  std::vector<std::string> machine;
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string list = dirs && *dirs ? dirs : "/etc/xdg";
  size_t pos = 0;
  // With "/a:/b" (5 characters) `pos` goes 0, 3, 6: the last entry sets `colon` to the size, so
  // `pos` passes it and the loop ends.
  while (pos <= list.size()) {
    size_t colon = list.find(':', pos);
    if (colon == std::string::npos) colon = list.size();
    std::string dir = list.substr(pos, colon - pos);
    if (!dir.empty() && dir[0] == '/') machine.push_back(dir);
    pos = colon + 1;
  }
  std::string user;
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome && configHome[0] == '/') {
    user = configHome;
  } else if (std::string home = HomeDirectory(); !home.empty()) {
    user = home + "/.config";
  }
  return CSettingsStore(std::move(machine), std::move(user));
}

std::optional<std::string> CSettingsStore::MachineValue(std::string_view keyPath, std::string_view valueName) const {
  for (const std::string& dir : machineDirs_)
    if (auto value = ReadValue(dir, keyPath, valueName)) return value;
  return std::nullopt;
}

std::optional<std::string> CSettingsStore::UserValue(std::string_view keyPath, std::string_view valueName) const {
  return ReadValue(userDir_, keyPath, valueName);
}

bool CSettingsStore::ErrorReportSwitch() const {
  auto value = UserValue(kWorkKey, kErrorReportValue);
  return value && ParseErrorReportSwitch(*value);
}

bool CSettingsStore::RunWindowsProgramsWithWine() const {
  auto value = UserValue(kWorkKey, kWineValue);
  return value && ParseErrorReportSwitch(*value);
}

std::optional<std::string> CSettingsStore::InstallDirectory() const {
  auto value = MachineValue(kInstallKey, kInstallValue);
  if (!value) return std::nullopt;
  // One trailing separator goes; a bare root keeps it, or nothing would be left to name it.
  if (value->size() > 1 && (value->back() == '\\' || value->back() == '/')) value->pop_back();
  return value;
}

// Only whether some digit is not 0 is tracked, so a number of any length cannot overflow. " +10x"
// gives true; "-0", "yes" and "" give false.
bool ParseErrorReportSwitch(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool nonZero = false, digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    nonZero = nonZero || text[i] != '0';
  }
  return digits && nonZero;
}

}  // namespace lumo
