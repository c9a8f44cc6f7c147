// Starting a file of the title (EXECUTE, RUNEXE:). What the file holds decides what happens,
// never its mode bits: a disc without Rock Ridge shows every file as 0555 and an image
// mounted through FUSE shows every file as 0444, so the bits say nothing about the file.
//
//   an ELF executable        runs (directly, or through its program interpreter when the
//                            file may not be executed as it lies)
//   a "#!" script            runs (directly, or through the interpreter its first line names)
//   a Windows program ("MZ") a message says it cannot run here; with the user setting
//                            RunWindowsProgramsWithWine on, it runs through "wine"
//   anything else            opens with the desktop's default application
//
// A file without a "#!" line is never handed to a shell.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

enum class TitleFileKind { kMissing, kElfProgram, kScript, kWindowsProgram, kDocument };

struct TitleFileClass {
  TitleFileKind kind = TitleFileKind::kMissing;
  // How the file is run when it may not be executed itself: the ELF program interpreter, or
  // the "#!" interpreter with its one optional argument. Empty for a static ELF program.
  std::vector<std::string> interpreter;
};

// Looks at the first bytes of `file` (a path on disk) and says what it is. A folder counts as
// a document (the desktop shows it).
TitleFileClass ClassifyTitleFile(const std::filesystem::path& file);

enum class TitleStartOutcome {
  kRan,                    // a program or script was started
  kRanWithWine,            // a Windows program was started through wine
  kOpened,                 // opened with the desktop's default application
  kWindowsProgramRefused,  // a Windows program, wine not allowed: the user was told
  kMissing,                // no such file
  kFailed,                 // the desktop could not start or open it
};

struct TitleStart {
  TitleStartOutcome outcome = TitleStartOutcome::kMissing;
  std::string file;                              // the file on disk (the path as written when it was not found)
  TitleFileKind kind = TitleFileKind::kMissing;  // what the file was taken for
  std::vector<std::string> arguments;            // handed to a program after its file (none for a document)

  bool Started() const {
    return outcome == TitleStartOutcome::kRan || outcome == TitleStartOutcome::kRanWithWine ||
           outcome == TitleStartOutcome::kOpened;
  }
  // For the trace: "executed", "refused: a Windows program", "failed: not found", "failed".
  std::string_view OutcomeText() const;
  // What the file was taken for, for the trace: "program", "script", "windows program",
  // "document", or "" when it was not found.
  std::string_view How() const;
};

// Starts the file a title path names (found without regard to letter case), programs in
// `workingDirectory` with `arguments` after their file. A document is opened without them.
// Whether Windows programs may run through wine is the user's setting
// (AppContext().runWindowsProgramsWithWine).
TitleStart StartTitleFile(const std::string& path, const std::string& workingDirectory,
                          const std::vector<std::string>& arguments = {});

// A command line as a title's link writes it, cut into words: «tools/mark.sh hello» gives two
// words, «"My Tools/run.sh" -x» gives "My Tools/run.sh" and "-x". Blanks and tabs separate
// words; a double quote starts or ends a quoted run, in which blanks belong to the word, and is
// itself dropped ("" is an empty word; an unclosed run goes to the end of the line). Nothing
// else is special: no shell reads the line, so "$", "*", "~", ";" and backslashes (the
// separators of Windows paths) stay as written.
struct CommandWord {
  std::string text;
  size_t begin = 0;     // where the word starts in the line
  size_t end = 0;       // one past its last character
  bool quoted = false;  // it held a double quote
};
std::vector<CommandWord> CutCommandLine(std::string_view line);
std::vector<std::string> SplitCommandLine(std::string_view line);

// Starts the program a title's command line names (RUNEXE: of both windows): the first word is
// a file below `base` (the page base directory), the other words are its arguments. When the
// first word names no file and is not quoted, the shortest run of leading unquoted words that
// does is taken for the file, blanks included, so that "RUNEXE:My Tools/setup.sh" of a title
// made for Windows still finds its program.
TitleStart StartTitleCommand(const std::string& base, std::string_view commandLine,
                             const std::string& workingDirectory);

}  // namespace lumo
