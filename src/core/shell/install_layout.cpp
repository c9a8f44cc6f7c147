/*
 * Finds the program's data folders from where the program lies, and sets the process's message
 * catalogue to suit the language.
 */
#include "shell/install_layout.h"

#include <filesystem>
#include <memory>

#include "framework/messages.h"

namespace lumo {

namespace fs = std::filesystem;

std::string InstalledDataFolder(const std::string& programFolder, const std::string& name,
                                const std::string& fallback) {
  std::error_code ec;
  const fs::path folder = fs::path(programFolder).lexically_normal();
  // A path ending in a slash has an empty filename, so "/usr/bin/" is recognised through its
  // parent and leads to /usr/share, just as "/usr/bin" does.
  if (folder.filename() == "bin" || (folder.filename().empty() && folder.parent_path().filename() == "bin")) {
    fs::path installed = (folder.filename().empty() ? folder.parent_path() : folder).parent_path() / "share" / name;
    if (fs::is_directory(installed, ec)) return installed.string();
  }
  fs::path beside = folder / fallback;
  // An empty fallback must be ruled out first, since joining it would name the program folder
  // itself.
  if (!fallback.empty() && fs::is_directory(beside, ec)) return beside.string();
  return std::string();
}

std::string MessageLanguage(LANGID language) { return IsChineseLanguage(language) ? "zh_CN" : std::string(); }

bool LoadMessages(const std::string& localeFolder, LANGID language) {
  const std::string lang = MessageLanguage(language);
  if (lang.empty() || localeFolder.empty()) {
    // Clears a catalogue set by an earlier call, so its texts do not stay in use.
    SetMessageCatalogue(nullptr);
    return false;
  }
  auto catalogue = CMessageCatalogue::Load(localeFolder + "/" + lang + "/LC_MESSAGES/" + kMessageDomain + ".mo");
  if (!catalogue) {
    SetMessageCatalogue(nullptr);
    return false;
  }
  SetMessageCatalogue(std::make_unique<CMessageCatalogue>(std::move(*catalogue)));
  return true;
}

}  // namespace lumo
