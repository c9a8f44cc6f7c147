/*
 * Finds out from its first bytes what a file of the title is and starts it the way that kind
 * needs. StartTitleCommand cuts a command line into program and arguments and hands them to
 * StartTitleFile, which resolves the path and has ClassifyTitleFile look at the content. Programs
 * and scripts are then spawned, Windows programs go through wine if the shared setting allows it,
 * and anything else is opened as a document. The result travels back in a TitleStart, from whose
 * outcome and kind OutcomeText and How derive their words.
 */
#include "mainwindow/title_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "framework/file_system.h"
#include "framework/messages.h"
#include "framework/platform.h"
#include "framework/win_types.h"
#include "shell/shell_context.h"

namespace lumo {

namespace {

// The kernel reads this much of a file to recognise it; a "#!" line is cut there too.
constexpr size_t kHeadBytes = 256;
// Program headers beyond this offset are not looked at (they sit right after the ELF header).
constexpr std::uint64_t kProgramHeaderLimit = 64 * 1024;
constexpr std::uint32_t kPtInterp = 3;
constexpr std::uint16_t kEtExec = 2;
constexpr std::uint16_t kEtDyn = 3;

class OpenFile {
 public:
  // O_NONBLOCK keeps the open from waiting should the path have become a FIFO. A failed open
  // leaves fd_ negative, which the caller tests before reading.
  explicit OpenFile(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }
  // Loops because pread may return less than asked. At the end of the file or on an error the
  // string is cut to what arrived, so callers must check its size before indexing.
  std::string Read(std::uint64_t offset, size_t size) const {
    std::string bytes(size, '\0');
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pread(fd_, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
  }

 private:
  int fd_;
};

// Reads an unsigned number of `size` bytes at `at` in the file's byte order.
std::uint64_t Number(const std::string& bytes, size_t at, size_t size, bool bigEndian) {
  std::uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) {
    // The most significant byte is taken first, so little-endian bytes are read from the back: 02
    // 00 gives 00, then 02, hence 2. There is no bounds check here; the caller ensures that at +
    // size fits.
    const auto byte = static_cast<unsigned char>(bytes[at + (bigEndian ? i : size - 1 - i)]);
    value = (value << 8) | byte;
  }
  return value;
}

// The ELF program interpreter (PT_INTERP), or "" when the file has none. `head` holds at
// least the ELF header of the file's class.
std::string ElfInterpreter(const OpenFile& file, const std::string& head, bool wide, bool bigEndian) {
  const std::uint64_t phoff = wide ? Number(head, 32, 8, bigEndian) : Number(head, 28, 4, bigEndian);
  const std::uint64_t phentsize = Number(head, wide ? 54 : 42, 2, bigEndian);
  const std::uint64_t phnum = Number(head, wide ? 56 : 44, 2, bigEndian);
  const std::uint64_t minimum = wide ? 56 : 32;
  // The minimum is tested first, which also rules out a division by zero at the end. The quotient
  // keeps the table within 64 KiB: with 56-byte entries, at most 65536 / 56 = 1170 of them.
  if (phentsize < minimum || phnum == 0 || phoff > kProgramHeaderLimit || phnum > kProgramHeaderLimit / phentsize)
    return std::string();
  const std::string table = file.Read(phoff, static_cast<size_t>(phentsize * phnum));
  // Visits whole entries only, as the read may have come up short: 100 bytes of 56-byte entries
  // yield one.
  for (std::uint64_t i = 0; i + 1 <= table.size() / phentsize; ++i) {
    const size_t entry = static_cast<size_t>(i * phentsize);
    if (Number(table, entry, 4, bigEndian) != kPtInterp) continue;
    const std::uint64_t offset = wide ? Number(table, entry + 8, 8, bigEndian) : Number(table, entry + 4, 4, bigEndian);
    const std::uint64_t size = wide ? Number(table, entry + 32, 8, bigEndian) : Number(table, entry + 16, 4, bigEndian);
    // The size comes from the file itself, so it is bounded before a buffer that large is
    // allocated.
    if (size == 0 || size > 4096) return std::string();
    std::string path = file.Read(offset, static_cast<size_t>(size));
    // The path is stored with a closing NUL, which must not end up in the argument.
    path = path.substr(0, path.find('\0'));
    return !path.empty() && path[0] == '/' ? path : std::string();
  }
  return std::string();
}

// The interpreter and its one optional argument from a "#!" line, as the kernel reads it.
std::vector<std::string> ScriptInterpreter(const std::string& head) {
  // The count is less by the two bytes of "#!": in "#!/bin/sh -e" the newline is at 12, so 10
  // characters remain. The caller has checked that head holds these two bytes, without which
  // substr would throw.
  std::string line = head.substr(2, head.find('\n') == std::string::npos ? std::string::npos : head.find('\n') - 2);
  // With '\r' as a blank, a line ending in CR LF does not leave a carriage return on the
  // interpreter's name.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  size_t start = 0;
  while (start < line.size() && blank(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !blank(line[end])) ++end;
  std::vector<std::string> interpreter;
  if (end == start) return interpreter;
  interpreter.push_back(line.substr(start, end - start));
  size_t argStart = end;
  while (argStart < line.size() && blank(line[argStart])) ++argStart;
  size_t argEnd = line.size();
  while (argEnd > argStart && blank(line[argEnd - 1])) --argEnd;
  // The rest of the line stays one argument, inner blanks included: "#!/usr/bin/env python3 -u"
  // gives "/usr/bin/env" and "python3 -u".
  if (argEnd > argStart) interpreter.push_back(line.substr(argStart, argEnd - argStart));
  return interpreter;
}

bool MayExecute(const std::string& file) { return ::access(file.c_str(), X_OK) == 0; }

// The message for a Windows program the user has not allowed to run through wine.
std::string WindowsProgramMessage(const std::string& file) {
  return Trf(
      "“%s” is a Windows program, which this system cannot run directly.\n"
      "To run it through wine, set RunWindowsProgramsWithWine=1 in [lumo.ApplicationWorkParameters\\main] of "
      "lumo/registry.ini.",
      {std::filesystem::path(file).filename().string()});
}

}  // namespace

TitleFileClass ClassifyTitleFile(const std::filesystem::path& path) {
  TitleFileClass result;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return result;
  // Set before the content is examined, so folders, unreadable files and unrecognised content all
  // come out as documents.
  result.kind = TitleFileKind::kDocument;
  if (!S_ISREG(st.st_mode)) return result;
  OpenFile file(path);
  if (file.fd() < 0) return result;
  const std::string head = file.Read(0, kHeadBytes);

  if (head.size() >= 2 && head[0] == '#' && head[1] == '!') {
    result.interpreter = ScriptInterpreter(head);
    // A "#!" line that names no interpreter leaves the file a document.
    if (!result.interpreter.empty()) result.kind = TitleFileKind::kScript;
    return result;
  }
  if (head.size() >= 2 && head[0] == 'M' && head[1] == 'Z') {
    result.kind = TitleFileKind::kWindowsProgram;
    return result;
  }
  // 52 and 64 bytes are the ELF header sizes of the two classes; the fixed offsets read later rely
  // on them. Byte 4 gives the class and byte 5 the byte order. The magic is split into two
  // literals because "\x7f" would otherwise take the E as another hex digit.
  if (head.size() >= 52 &&
      head.compare(0, 4,
                   "\x7f"
                   "ELF") == 0 &&
      (head[4] == 1 || head[4] == 2) && (head[5] == 1 || head[5] == 2)) {
    const bool wide = head[4] == 2;
    const bool bigEndian = head[5] == 2;
    if (wide && head.size() < 64) return result;
    const std::uint64_t type = Number(head, 16, 2, bigEndian);
    // kEtDyn has to be accepted too, since position-independent executables carry that type.
    if (type != kEtExec && type != kEtDyn) return result;  // object files and core dumps
    result.kind = TitleFileKind::kElfProgram;
    if (std::string interpreter = ElfInterpreter(file, head, wide, bigEndian); !interpreter.empty())
      result.interpreter.push_back(interpreter);
  }
  return result;
}

std::string_view TitleStart::OutcomeText() const {
  switch (outcome) {
    case TitleStartOutcome::kRan:
    case TitleStartOutcome::kRanWithWine:
    case TitleStartOutcome::kOpened: return "executed";
    case TitleStartOutcome::kWindowsProgramRefused: return "refused: a Windows program";
    case TitleStartOutcome::kMissing: return "failed: not found";
    case TitleStartOutcome::kFailed: break;
  }
  return "failed";
}

std::string_view TitleStart::How() const {
  switch (kind) {
    case TitleFileKind::kElfProgram: return "program";
    case TitleFileKind::kScript: return "script";
    case TitleFileKind::kWindowsProgram: return "windows program";
    case TitleFileKind::kDocument: return "document";
    case TitleFileKind::kMissing: break;
  }
  return "";
}

TitleStart StartTitleFile(const std::string& path, const std::string& workingDirectory,
                          const std::vector<std::string>& arguments) {
  TitleStart start;
  start.file = path;
  // A file of a disc image runs from a copy taken out into the scratch directory.
  auto resolved = MaterializeTitleFile(path);
  // The result then still names the path as it was asked for.
  if (!resolved) return start;
  start.file = resolved->lexically_normal().string();
  const TitleFileClass what = ClassifyTitleFile(start.file);
  start.kind = what.kind;
  IShell& shell = Platform().Shell();
  auto outcome = [](bool ok, TitleStartOutcome success) { return ok ? success : TitleStartOutcome::kFailed; };

  switch (what.kind) {
    case TitleFileKind::kMissing: break;
    case TitleFileKind::kElfProgram:
    case TitleFileKind::kScript: {
      // A file that may be executed as it lies starts itself; one whose bits forbid it (a
      // read-only image) starts through the interpreter it names.
      std::vector<std::string> argv;
      // The interpreter goes in front only when the file cannot be executed itself, giving
      // interpreter, its optional argument, file, arguments.
      if (!MayExecute(start.file)) argv = what.interpreter;
      // Without execute permission and without an interpreter, as with a statically linked
      // program, there is nothing to start it with.
      if (argv.empty() && !MayExecute(start.file)) {
        start.outcome = TitleStartOutcome::kFailed;
        break;
      }
      argv.push_back(start.file);
      argv.insert(argv.end(), arguments.begin(), arguments.end());
      // Records only the title's own arguments, not the interpreter put before the file.
      start.arguments = arguments;
      start.outcome = outcome(shell.Spawn(argv, workingDirectory), TitleStartOutcome::kRan);
      break;
    }
    case TitleFileKind::kWindowsProgram:
      if (AppContext().runWindowsProgramsWithWine) {
        std::vector<std::string> argv{"wine", start.file};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        start.arguments = arguments;
        start.outcome = outcome(shell.Spawn(argv, workingDirectory), TitleStartOutcome::kRanWithWine);
      } else {
        AfxMessageBox(WindowsProgramMessage(start.file), MB_OK | MB_ICONEXCLAMATION);
        start.outcome = TitleStartOutcome::kWindowsProgramRefused;
      }
      break;
    case TitleFileKind::kDocument:
      // A document is opened without the arguments, and start.arguments is not filled.
      start.outcome = outcome(shell.OpenDocument(start.file), TitleStartOutcome::kOpened);
      break;
  }
  return start;
}

// Quotes may open and close anywhere in a word and are dropped from its text, while begin and end
// keep counting them: a "b c"d gives a and then b cd, with begin 2 and end 8. An unclosed quote
// runs to the end of the line, and a backslash has no special meaning.
std::vector<CommandWord> CutCommandLine(std::string_view line) {
  std::vector<CommandWord> words;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i == line.size()) break;
    CommandWord word;
    word.begin = i;
    bool inQuotes = false;
    for (; i < line.size() && (inQuotes || !blank(line[i])); ++i) {
      if (line[i] == '"') {
        inQuotes = !inQuotes;
        // Set even for "", so an empty quoted argument still becomes a word.
        word.quoted = true;
      } else {
        word.text.push_back(line[i]);
      }
    }
    word.end = i;
    words.push_back(std::move(word));
  }
  return words;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> texts;
  for (CommandWord& word : CutCommandLine(line)) texts.push_back(std::move(word.text));
  return texts;
}

TitleStart StartTitleCommand(const std::string& base, std::string_view commandLine,
                             const std::string& workingDirectory) {
  const std::vector<CommandWord> words = CutCommandLine(commandLine);
  if (words.empty() || words[0].text.empty()) {
    // No program named: nothing is started (the page base directory itself is not opened).
    TitleStart nothing;
    nothing.file = base;
    return nothing;
  }
  std::string program = words[0].text;
  size_t programWords = 1;
  // An unquoted program name may contain blanks. For My Prog.exe /s, "My" is tried first, then "My
  // Prog.exe"; if that is found, programWords is 2 and only /s remains as an argument. The
  // shortest name found wins, a quoted word ends the search, and if none is found the first word
  // stands.
  if (!words[0].quoted && !ResolvePath(base + program)) {
    for (size_t n = 2; n <= words.size() && !words[n - 1].quoted; ++n) {
      // Cut from the original line rather than joined from the words, so that several blanks in a
      // file name survive.
      std::string joined(commandLine.substr(words[0].begin, words[n - 1].end - words[0].begin));
      if (ResolvePath(base + joined)) {
        program = std::move(joined);
        programWords = n;
        break;
      }
    }
  }
  std::vector<std::string> arguments;
  for (size_t i = programWords; i < words.size(); ++i) arguments.push_back(words[i].text);
  // The two are simply strung together, so base must end with its separator.
  return StartTitleFile(base + program, workingDirectory, arguments);
}

}  // namespace lumo
