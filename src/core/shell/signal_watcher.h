// Ending the run on SIGINT, SIGTERM or SIGHUP whatever the UI thread is doing. The signals
// are caught by a handler that only writes their number to a pipe; a thread of its own reads
// it, asks the UI to end, and when the process is still there after the time limit calls the
// forced end (which puts the display back, removes the scratch directory and exits).
// SIGUSR1, SIGUSR2 and SIGPIPE get handlers that do nothing, so they never end the shell;
// handlers, unlike ignored or blocked signals, are not passed on to programs the shell starts.
#pragma once

#include <chrono>
#include <functional>

namespace lumo {

class CSignalWatcher {
 public:
  struct Hooks {
    // The first ending signal: ask the UI to end (from the watcher thread).
    std::function<void(int signo)> askToEnd;
    // The limit passed after the first ending signal and the process is still running.
    std::function<void(int signo)> endNow;
  };

  // Installs the handlers and starts the thread; once per process. False when the pipe or
  // the thread cannot be had (the signals then keep their default actions).
  static bool Start(Hooks hooks, std::chrono::milliseconds limit);
  // The first ending signal received, 0 when none.
  static int Received();
};

}  // namespace lumo
