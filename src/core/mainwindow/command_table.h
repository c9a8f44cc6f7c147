// The command links of a window as a table: one row per keyword, in the order the window's
// handler tests them, with how it matches, what its argument holds and what the handler does.
// Each window keeps its own table beside its handler (MainWindowCommands in
// command_dispatcher.h, PopupCommands and ExitWindowCommands in windows/); one loop,
// RunCommandTable, does the matching, the cancel, the refusals, the trace and the cut of the
// argument for all of them. The title checker reads links by the same rows.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/trace.h"

namespace lumo {

// How a row is found in the working address (upper-cased).
enum class KeywordMatch {
  kPrefix,        // the address begins with the keyword
  kWholeAddress,  // the first nine characters of the address are the keyword, nothing more
  kStep,          // no keyword: a step of the rules every address passes at this place
};

// What the text after the keyword (its numbers cut with CutLinkFields) names.
enum class KeywordTarget {
  kNothing,           // no argument is read
  kLanguage,          // CHANGE: "English", "Chinese" or nothing (toggle), up to the first "."
  kPage,              // a page: page base directory + the text
  kPageOrAddress,     // NEWWIN: a page of the base directory, or as written with "%" or ":"
  kMainPage,          // DOMAIN: a page of the base directory, shown in the main window
  kProgramFile,       // a file of the title folder (EXECUTE), upper-cased
  kPageBaseFile,      // a file of the page base directory (RUNEXE:, BACKMUSIC:)
  kPageRelativeFile,  // a file resolved against the current page (PLAYWAVE:)
  kFolder,            // a folder of the title (RUNEXPLO:), upper-cased
  kPopupLink,         // MAINPOPUP: the text from "POPUP:" on, run by the opener
  kPluginRequest,     // MTDW:// an address handed to the plug-in event window
};

// What a row says of its keyword; the handler is the row's other half (CommandRow).
struct CommandKeyword {
  std::string_view keyword;  // upper case, as matched; empty for a step
  KeywordMatch match = KeywordMatch::kPrefix;
  bool endsDispatch = false;    // the handler stops after it
  bool titlePagesOnly = false;  // refused for pages without title rights
  KeywordTarget target = KeywordTarget::kNothing;
  int numbers = 0;  // number fields cut before the target (CutLinkFields)
  // Characters after the keyword that are not its argument: CHANGE and EXECUTE are matched
  // without the ":" that follows them.
  int skip = 0;
  bool cancels = true;           // the navigation is cancelled (QUIT: of the main window is not)
  bool opensWindow = false;      // refused when the window stack allows no further window
  bool outcomeAfter = false;     // traced after the handler ran: what it did decides the outcome
  bool notInHandBack = false;    // a popup that hands its links back lets its opener run this one
  bool needsMainWindow = false;  // a popup's link that acts on the main window (refused without one)
};

// One row: the keyword and the function that does what it asks, on the window's call (what
// one navigation hands the handler: the window, the request, the addresses, the argument).
template <class Call>
struct CommandRow {
  CommandKeyword command;
  void (*handler)(Call&);
};

// Whether `workingAddress` (upper-cased) holds `row`'s keyword as its handler tests it. A step
// is no keyword.
constexpr bool MatchesKeyword(const CommandKeyword& row, std::string_view workingAddress) {
  if (row.match == KeywordMatch::kStep) return false;
  if (row.match == KeywordMatch::kWholeAddress) return workingAddress.substr(0, 9) == row.keyword;
  return workingAddress.substr(0, row.keyword.size()) == row.keyword;
}

// The text of `address` after the row's keyword and the characters it skips; empty when the
// address is shorter. A language ends at its first ".".
inline std::string ArgumentOf(const CommandKeyword& row, std::string_view address) {
  const size_t from = row.keyword.size() + static_cast<size_t>(row.skip);
  std::string argument = from < address.size() ? std::string(address.substr(from)) : std::string();
  if (row.target == KeywordTarget::kLanguage) argument = argument.substr(0, argument.find('.'));
  return argument;
}

// The first row of `rows` whose keyword the working address holds, or null.
template <class Rows>
const CommandKeyword* FindCommand(const Rows& rows, std::string_view workingAddress) {
  for (const auto& row : rows)
    if (MatchesKeyword(row.command, workingAddress)) return &row.command;
  return nullptr;
}

// What one navigation hands the loop and the handlers of a window's rows; each window's call
// adds its window and request.
struct CommandCall {
  CommandCall(std::string workingAddress, bool& cancelFlag) : work(std::move(workingAddress)), cancel(cancelFlag) {}

  std::string work;                     // the working address the rows are matched against (a handler may change it)
  bool& cancel;                         // the navigation's cancel flag
  const CommandKeyword* row = nullptr;  // the row that matched
  std::string args;                     // the row's argument, cut from the window's ArgumentSource(row)
  std::string outcome;                  // "executed", unless a refusal or the handler says otherwise
  std::string reason;                   // why it was refused (or what else the outcome means)
  std::vector<TraceField> extra;        // further trace fields a handler adds
};

// The loop of a window's handler. `call` (a CommandCall) provides besides:
//   ArgumentSource(row)  the text the row's argument is cut from
//   Applies(row)         false for a row the window skips now (a hand-back popup's POPUP:)
//   Refusal(row)         why the row may not run now (no title rights, no further window), or ""
//   TraceRow(row)        the row's trace line
// A step's handler runs for every address and does its own work. Answers whether a row ended
// the dispatch.
template <class Call>
bool RunCommandTable(std::span<const CommandRow<Call>> rows, Call& call) {
  for (const CommandRow<Call>& row : rows) {
    const CommandKeyword& c = row.command;
    if (c.match == KeywordMatch::kStep) {
      row.handler(call);
      continue;
    }
    if (!MatchesKeyword(c, call.work) || !call.Applies(c)) continue;
    if (c.cancels) call.cancel = true;
    call.row = &c;
    call.args = ArgumentOf(c, call.ArgumentSource(c));
    call.outcome = "executed";
    call.reason = call.Refusal(c);
    call.extra.clear();
    if (!call.reason.empty()) {
      call.outcome = "refused";
      call.TraceRow(c);
    } else if (c.outcomeAfter) {
      row.handler(call);
      call.TraceRow(c);
    } else {
      call.TraceRow(c);
      row.handler(call);
    }
    if (c.endsDispatch) return true;
  }
  return false;
}

}  // namespace lumo
