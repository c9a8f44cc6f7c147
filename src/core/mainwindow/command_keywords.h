// The command keywords of the three windows, in the order each window's handler tests them,
// with what the text after each keyword holds. The title checker reads links by these rows; the
// handlers (command_dispatcher.cpp, popup_browser_dlg.cpp, exit_browser_dlg.cpp) still test their
// own strings, and a dispatcher test holds the main window's rows to what its handler does.
#pragma once

#include <span>
#include <string_view>

namespace lumo {

// How a keyword is found in the working address (upper-cased).
enum class KeywordMatch {
  kPrefix,        // the address begins with the keyword
  kWholeAddress,  // the first nine characters of the address are the keyword, nothing more
};

// What the text after the keyword (its numbers cut with CutLinkFields) names.
enum class KeywordTarget {
  kNothing,            // no argument is read
  kLanguage,           // CHANGE: "English", "Chinese" or nothing (toggle)
  kPage,               // a page: page base directory + the text
  kPageOrAddress,      // NEWWIN: a page of the base directory, or as written with "%" or ":"
  kMainPage,           // DOMAIN: a page of the base directory, shown in the main window
  kProgramFile,        // a file of the title folder (EXECUTE), upper-cased
  kPageBaseFile,       // a file of the page base directory (RUNEXE:, BACKMUSIC:)
  kPageRelativeFile,   // a file resolved against the current page (PLAYWAVE:)
  kFolder,             // a folder of the title (RUNEXPLO:), upper-cased
  kPopupLink,          // MAINPOPUP: the text from "POPUP:" on, run by the opener
  kPluginRequest,      // MTDW:// an address handed to the plug-in event window
};

struct CommandKeyword {
  std::string_view keyword;  // upper case, as matched
  KeywordMatch match;
  int numbers;  // number fields cut before the target (CutLinkFields)
  KeywordTarget target;
  bool titlePagesOnly;  // refused for pages without title rights
  bool endsDispatch;    // the handler stops after it
};

inline constexpr CommandKeyword kMainWindowKeywords[] = {
    {"MTDW:", KeywordMatch::kPrefix, 0, KeywordTarget::kPluginRequest, false, false},
    {"CHANGE", KeywordMatch::kPrefix, 0, KeywordTarget::kLanguage, false, false},
    {"GOBACK", KeywordMatch::kPrefix, 0, KeywordTarget::kNothing, false, false},
    {"EXECUTE", KeywordMatch::kPrefix, 0, KeywordTarget::kProgramFile, true, false},
    {"GOPREPAGE", KeywordMatch::kPrefix, 0, KeywordTarget::kNothing, false, false},
    {"SAVEFILE:", KeywordMatch::kPrefix, 0, KeywordTarget::kNothing, true, false},
    {"QUIT:", KeywordMatch::kWholeAddress, 0, KeywordTarget::kNothing, false, true},
    {"QESC:", KeywordMatch::kWholeAddress, 0, KeywordTarget::kNothing, false, true},
    {"E-QESC:", KeywordMatch::kWholeAddress, 0, KeywordTarget::kNothing, false, true},
    {"MIDITOGGLE:", KeywordMatch::kPrefix, 0, KeywordTarget::kNothing, false, true},
    {"BACKMUSIC:", KeywordMatch::kPrefix, 0, KeywordTarget::kPageBaseFile, false, true},
    {"MIDIPLAY:", KeywordMatch::kPrefix, 0, KeywordTarget::kNothing, false, true},
    {"MIDISTOP:", KeywordMatch::kPrefix, 0, KeywordTarget::kNothing, false, true},
    {"MIDIGOON:", KeywordMatch::kPrefix, 0, KeywordTarget::kNothing, false, true},
    {"MIDICLOSE:", KeywordMatch::kPrefix, 0, KeywordTarget::kNothing, false, true},
    {"RUNEXE:", KeywordMatch::kPrefix, 0, KeywordTarget::kPageBaseFile, true, true},
    {"POPUP:", KeywordMatch::kPrefix, 2, KeywordTarget::kPage, false, true},
    {"NEWWIN:", KeywordMatch::kPrefix, 4, KeywordTarget::kPageOrAddress, false, true},
    {"NEWWIN2:", KeywordMatch::kPrefix, 2, KeywordTarget::kPage, false, true},
    {"RUNEXPLO:", KeywordMatch::kPrefix, 0, KeywordTarget::kFolder, true, false},
    {"NEWMAIN:", KeywordMatch::kPrefix, 0, KeywordTarget::kPage, false, true},
};

inline constexpr CommandKeyword kPopupKeywords[] = {
    {"PLAYWAVE:", KeywordMatch::kPrefix, 0, KeywordTarget::kPageRelativeFile, false, true},
    {"DOMAIN:", KeywordMatch::kPrefix, 0, KeywordTarget::kMainPage, false, true},
    {"PLAYMIDI:", KeywordMatch::kPrefix, 0, KeywordTarget::kNothing, false, true},
    {"MIDITOGGLE:", KeywordMatch::kPrefix, 0, KeywordTarget::kNothing, false, true},
    {"MIDIGOON:", KeywordMatch::kPrefix, 0, KeywordTarget::kNothing, false, true},
    {"MIDISTOP:", KeywordMatch::kPrefix, 0, KeywordTarget::kNothing, false, true},
    {"MIDICLOSE:", KeywordMatch::kPrefix, 0, KeywordTarget::kNothing, false, true},
    {"MAINPOPUP:", KeywordMatch::kPrefix, 0, KeywordTarget::kPopupLink, false, true},
    {"POPUP:", KeywordMatch::kPrefix, 2, KeywordTarget::kPage, false, true},  // not in a hand-back popup
    {"NEWWIN:", KeywordMatch::kPrefix, 2, KeywordTarget::kPage, false, true},  // not in a hand-back popup
    {"RUNEXE:", KeywordMatch::kPrefix, 0, KeywordTarget::kPageBaseFile, true, true},
    {"QUIT:", KeywordMatch::kPrefix, 0, KeywordTarget::kNothing, false, true},
};

inline constexpr CommandKeyword kExitWindowKeywords[] = {
    {"OK:", KeywordMatch::kPrefix, 0, KeywordTarget::kNothing, false, true},
    {"CANCEL:", KeywordMatch::kPrefix, 0, KeywordTarget::kNothing, false, true},
};

// Whether `workingAddress` (upper-cased) holds `row`'s keyword as its handler tests it.
constexpr bool MatchesKeyword(const CommandKeyword& row, std::string_view workingAddress) {
  if (row.match == KeywordMatch::kWholeAddress) return workingAddress.substr(0, 9) == row.keyword;
  return workingAddress.substr(0, row.keyword.size()) == row.keyword;
}

}  // namespace lumo
