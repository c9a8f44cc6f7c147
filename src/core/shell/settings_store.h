// The shell's settings, kept where the desktop keeps configuration (XDG base
// directories), in an initialisation file "lumo/registry.ini" whose sections are key paths
// and whose keys are value names:
//
//   machine-wide, the first of $XDG_CONFIG_DIRS (default /etc/xdg) that has the value:
//     [Software\Brisantel\lumo]
//     Catalog=/opt/titles/atlas/        the directory the title was installed in
//
//   per user, $XDG_CONFIG_HOME (default ~/.config):
//     [lumo.ApplicationWorkParameters\main]
//     IsOutputErrorInfo=1               non-zero: show start-up warnings and plug-in errors
//     RunWindowsProgramsWithWine=1      non-zero: a title's Windows programs run through wine
//     MidiSoundFont=/usr/share/sounds/sf2/FluidR3_GM.sf2   the sound font MIDI music plays with
//     DisplayMode=scale                 auto, switch, scale or window (--display wins)
//
// The files are read with the profile reader (key paths and names match without regard to
// case, blanks and one pair of quotes around a value are dropped) and never written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

class CSettingsStore {
 public:
  static constexpr const char* kFileName = "lumo/registry.ini";
  static constexpr const char* kInstallKey = "Software\\Brisantel\\lumo";
  static constexpr const char* kInstallValue = "Catalog";
  static constexpr const char* kWorkKey = "lumo.ApplicationWorkParameters\\main";
  static constexpr const char* kErrorReportValue = "IsOutputErrorInfo";
  static constexpr const char* kWineValue = "RunWindowsProgramsWithWine";
  static constexpr const char* kSoundFontValue = "MidiSoundFont";
  static constexpr const char* kDisplayModeValue = "DisplayMode";

  // `machineDirs` are searched in order for machine-wide values, `userDir` holds the user's.
  CSettingsStore(std::vector<std::string> machineDirs, std::string userDir);
  // The directories the XDG environment names (relative entries are ignored, as the XDG rules say).
  static CSettingsStore FromEnvironment();

  // A value, or nullopt when no file has it (an empty value counts as missing).
  std::optional<std::string> MachineValue(std::string_view keyPath, std::string_view valueName) const;
  std::optional<std::string> UserValue(std::string_view keyPath, std::string_view valueName) const;

  // True only when IsOutputErrorInfo holds one decimal number that is not zero.
  bool ErrorReportSwitch() const;
  // RunWindowsProgramsWithWine, read by the same rule; off when missing.
  bool RunWindowsProgramsWithWine() const;
  // DisplayMode (auto, switch, scale or window), as written; nullopt when it is missing.
  std::optional<std::string> DisplayMode() const { return UserValue(kWorkKey, kDisplayModeValue); }
  // Catalog without one trailing "\" or "/"; nullopt when it is missing.
  std::optional<std::string> InstallDirectory() const;

  const std::vector<std::string>& MachineDirs() const { return machineDirs_; }
  const std::string& UserDir() const { return userDir_; }

 private:
  std::vector<std::string> machineDirs_;
  std::string userDir_;
};

// The error-report rule on its own: the text read as "%d" reads it (blanks, a sign, digits;
// what follows the number is ignored) must give a number, and that number must not be 0.
bool ParseErrorReportSwitch(std::string_view text);

}  // namespace lumo
