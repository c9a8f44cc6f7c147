// The loop every window's command links run through (RunCommandTable), on a small table of its
// own, and the windows' tables as the title checker reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mainwindow/command_dispatcher.h"
#include "mainwindow/command_table.h"
#include "windows/exit_browser_dlg.h"
#include "windows/popup_browser_dlg.h"

namespace lumo::test {
namespace {

// Records what the loop asks of it and what the handlers do, in order.
struct RecordingCall : CommandCall {
  using CommandCall::CommandCall;
  std::vector<std::string> log;
  bool titlePage = true;
  bool windowsLeft = true;

  std::string_view ArgumentSource(const CommandKeyword&) const { return work; }
  bool Applies(const CommandKeyword& c) const { return c.keyword != "SKIPPED:"; }
  std::string Refusal(const CommandKeyword& c) const {
    if (c.titlePagesOnly && !titlePage) return "title pages only";
    if (c.opensWindow && !windowsLeft) return "nesting";
    return std::string();
  }
  void TraceRow(const CommandKeyword& c) {
    log.push_back("trace " + std::string(c.keyword) + " [" + args + "] " + outcome +
                  (reason.empty() ? "" : ": " + reason));
  }
};

void Record(RecordingCall& call, const char* what) { call.log.push_back(what); }
void Step(RecordingCall& call) { Record(call, "step"); }
void Run(RecordingCall& call) { Record(call, "run"); }
void Decide(RecordingCall& call) {
  Record(call, "decide");
  call.outcome = "failed";
}

using K = KeywordMatch;
using T = KeywordTarget;

constexpr CommandRow<RecordingCall> kRows[] = {
    {{.keyword = "SKIPPED:", .endsDispatch = true}, &Run},
    {{.keyword = "CHANGE", .target = T::kLanguage, .skip = 1}, &Run},
    {{.keyword = "GO:", .titlePagesOnly = true}, &Run},
    {{.keyword = {}, .match = K::kStep}, &Step},
    {{.keyword = "QUIT:", .match = K::kWholeAddress, .endsDispatch = true, .cancels = false}, &Run},
    {{.keyword = "OPEN:", .endsDispatch = true, .opensWindow = true}, &Run},
    {{.keyword = "TRY:", .endsDispatch = true, .outcomeAfter = true}, &Decide},
    {{.keyword = "GO:LATER", .endsDispatch = true}, &Run},  // shadowed by GO:, which does not end
};

struct LoopCase {
  const char* name;
  const char* work;
  bool titlePage;
  bool windowsLeft;
  bool ended;
  bool cancelled;
  std::vector<std::string> log;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class CommandLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(CommandLoopTest, MatchesCancelsRefusesTracesAndCuts) {
  const LoopCase& c = GetParam();
  bool cancel = false;
  RecordingCall call(c.work, cancel);
  call.titlePage = c.titlePage;
  call.windowsLeft = c.windowsLeft;
  EXPECT_EQ(RunCommandTable(std::span<const CommandRow<RecordingCall>>(kRows), call), c.ended);
  EXPECT_EQ(cancel, c.cancelled);
  EXPECT_EQ(call.log, c.log);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLoopTest,
    ::testing::Values(
        // An ordinary address passes every step and matches nothing.
        LoopCase{"ordinary", "UNIT1/A.HTM", true, true, false, false, {"step"}},
        // A row the window skips now is passed over (and the address matches nothing else).
        LoopCase{"skipped_row", "SKIPPED:CHANGE", true, true, false, false, {"step"}},
        // CHANGE skips its ":"; a language ends at its first ".".
        LoopCase{"language",
                 "CHANGE:ENGLISH.HTM",
                 true,
                 true,
                 false,
                 true,
                 {"trace CHANGE [ENGLISH] executed", "run", "step"}},
        // A row that does not end the dispatch lets later rows see the address: the earlier row
        // wins over a longer keyword below it.
        LoopCase{"first_match_goes_on",
                 "GO:LATER",
                 true,
                 true,
                 true,
                 true,
                 {"trace GO: [LATER] executed", "run", "step", "trace GO:LATER [] executed", "run"}},
        LoopCase{
            "title_pages_only", "GO:X", false, true, false, true, {"trace GO: [X] refused: title pages only", "step"}},
        // The whole address: nothing may follow the keyword; QUIT: does not cancel.
        LoopCase{"whole_address", "QUIT:", true, true, true, false, {"step", "trace QUIT: [] executed", "run"}},
        LoopCase{"whole_address_longer", "QUIT:NOW", true, true, false, false, {"step"}},
        LoopCase{
            "no_window_left", "OPEN:P.HTM", true, false, true, true, {"step", "trace OPEN: [P.HTM] refused: nesting"}},
        // The handler decides the outcome: traced after it ran.
        LoopCase{"outcome_after", "TRY:", true, true, true, true, {"step", "decide", "trace TRY: [] failed"}}));

// The title checker finds a link's keyword in the window's own table: a step is no keyword,
// so an ordinary address is no command of any window.
TEST(WindowCommandTables, TheCheckerFindsKeywordsAndNeverAStep) {
  for (const char* address : {"UNIT1/A.HTM", "", "HTTP://EXAMPLE.COM/"}) {
    EXPECT_EQ(FindCommand(MainWindowCommands(), address), nullptr) << address;
    EXPECT_EQ(FindCommand(PopupCommands(), address), nullptr) << address;
    EXPECT_EQ(FindCommand(ExitWindowCommands(), address), nullptr) << address;
  }
  ASSERT_NE(FindCommand(MainWindowCommands(), "POPUP:400.300.A.HTM"), nullptr);
  EXPECT_EQ(FindCommand(MainWindowCommands(), "POPUP:400.300.A.HTM")->numbers, 2);
  EXPECT_EQ(FindCommand(MainWindowCommands(), "NEWWIN:1.2.3.4.A.HTM")->numbers, 4);
  // A hand-back popup leaves POPUP: and NEWWIN: to its opener, and only those.
  for (const auto& row : PopupCommands())
    EXPECT_EQ(row.command.notInHandBack, row.command.keyword == "POPUP:" || row.command.keyword == "NEWWIN:")
        << row.command.keyword;
  ASSERT_NE(FindCommand(ExitWindowCommands(), "OK:"), nullptr);
  EXPECT_EQ(ArgumentOf(*FindCommand(MainWindowCommands(), "EXECUTE:TOOLS\\SETUP.EXE"), "EXECUTE:TOOLS\\SETUP.EXE"),
            "TOOLS\\SETUP.EXE");
}

}  // namespace
}  // namespace lumo::test
