// Where the program finds its own files, from the place of the program file, so that the same
// build runs from its build folder, from /usr after the package is installed, or from any
// prefix "cmake --install" was given: <prefix>/bin/lumo reads <prefix>/share/lumo and the
// catalogues in <prefix>/share/locale; a build folder's program reads <build>/locale.
#pragma once

#include <string>

#include "shell/system_language.h"

namespace lumo {

// <prefix>/share/<name> for a program in <prefix>/bin when that folder exists, else
// <program folder>/<fallback> when that exists; "" when neither does.
std::string InstalledDataFolder(const std::string& programFolder, const std::string& name, const std::string& fallback);

// The catalogue language for a language: "zh_CN" for Chinese; "" for every other, whose
// texts are the English ones the code is written in.
std::string MessageLanguage(LANGID language);

// Loads the catalogue for `language` from <localeFolder>/<lang>/LC_MESSAGES/lumo.mo and makes it
// the process's; false (the English texts) when the language needs none or it is missing.
bool LoadMessages(const std::string& localeFolder, LANGID language);

}  // namespace lumo
