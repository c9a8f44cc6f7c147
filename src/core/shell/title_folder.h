// Finding the title folder a reader meant and checking, before any window opens, that a title
// can start from it. A reader (or the desktop, for an inserted disc) may give the folder above
// the title, or a disc's mount point whose autorun.inf names the title's starter in a folder of
// its own; the shell finds the title there or says plainly why it cannot.
#pragma once

#include <optional>
#include <string>

#include "shell/system_language.h"

namespace lumo {

// The title folder for `folder` (absolute, ending in "/"), also ending in "/": `folder` itself
// when it holds start.ini; else the folder of the program named by the "open=" line of its
// autorun.inf when that folder holds start.ini; else the one folder at most two levels below
// that holds start.ini. nullopt with a one-line reason (what is wrong and what to do) in
// `error` otherwise. Names are matched without regard to letter case.
std::optional<std::string> FindTitleFolder(const std::string& folder, std::string* error);

// The folder the pages are read from: `titleFolder` itself without the language division; with
// it, "chinese\" for Chinese, "English\" for English, and for any other language the English
// folder when the title has one, else the Chinese one, else the title folder.
std::string ChoosePageFolder(const std::string& titleFolder, bool divisionOn, LANGID language);

// Why the title in `titleFolder` cannot start (start.ini or the start page missing or
// unreadable), as one line saying what to do; nullopt when it can.
std::optional<std::string> TitleStartProblem(const std::string& titleFolder);

}  // namespace lumo
