// The crash guardian: a small process forked at the very start that outlives the shell and
// puts back what the shell changed outside itself (the display mode, the scratch directory)
// when the shell ends without doing so: a crash, SIGKILL, an abort.
//
// The shell keeps its process id (the one users, tests and the single-instance lock see) and
// every thread the libraries started before main; the guardian is a grandchild in a session
// of its own, holding nothing but standard output and error and its end of a socket. The
// shell tells it, one message per record, what it has changed and undone ("display <token>",
// "display-restored", "scratch <path>", "scratch-removed", "crash <signal>", "clean"). The
// guardian ignores the ending and user signals and waits for the socket to close, which
// happens however the shell ends. Unless the shell said "clean", it undoes what is left and
// prints one line on standard error.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace lumo {

// What the shell has changed and not yet put back.
struct Leftovers {
  std::string displayToken;  // the display mode to go back to (IDisplayMode's token); empty: none
  std::string scratchPath;   // the scratch directory; empty: none
  bool cleanEnd = false;     // the shell ended the normal way and undid everything itself
  int crashSignal = 0;       // the fatal signal the shell reported, 0 when none

  // Applies one record (see above); unknown records are ignored.
  void Apply(std::string_view record);
};

class CCrashGuardian {
 public:
  // Puts a display mode back from its token; true when that worked.
  using RestoreDisplay = std::function<bool(const std::string& token)>;

  // Forks the guardian; true when one watches this process. Only the shell returns from here.
  // Call first in main, before anything is changed.
  static bool Start(RestoreDisplay restore);

  // Shell side: the record of what is to be put back. Each call updates this process's
  // record and tells the guardian, if there is one. Safe from any thread.
  static void DisplayChanged(const std::string& token);  // the first token stays until restored
  static void DisplayRestored();
  static void ScratchCreated(const std::string& path);
  static void ScratchRemoved();
  static void CleanEnd();
  // Async-signal-safe: the shell is dying of `signo` (from its fatal-signal handlers).
  static void Crashing(int signo);
  // Takes what is still to be put back: afterwards nothing is pending.
  static Leftovers TakePending();

  // Guardian side, for Start and for tests: reads records from the socket `records` until the
  // shell `shell` has closed it, then undoes what is left. Answers the line to print (empty
  // after a clean end). How the shell ended comes from its "crash" record or, while it is
  // still a zombie, from its process status.
  static std::string Watch(pid_t shell, int records, const RestoreDisplay& restore);

  // Puts back what `left` names; answers what was done ("display restored, scratch folder
  // removed"), empty when there was nothing. `lockScratch`: wait for nobody else's use of
  // the scratch directory (the guardian; the shell holds that lock itself).
  static std::string Undo(const Leftovers& left, const RestoreDisplay& restore, bool lockScratch);
};

}  // namespace lumo
