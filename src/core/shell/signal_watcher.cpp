/*
 * Moves the handling of ending signals out of the signal handler into a detached thread. The
 * handler writes the signal number into a pipe; Watch reads it, calls askToEnd, waits out the
 * limit and then calls endNow if the process still runs. Both hooks therefore run on the watcher
 * thread, not on the caller's.
 */
#include "shell/signal_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace lumo {

namespace {

int writeEnd = -1;
std::atomic<int> received{0};

// Runs in the middle of arbitrary code, so it makes only the async-signal-safe write and restores
// the errno the interrupted code may be about to read.
void OnEndingSignal(int signo) {
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(signo);
  if (write(writeEnd, &byte, 1) < 0) {
  }
  errno = saved;
}

void OnHarmlessSignal(int) {}

void Install(int signo, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signo, &action, nullptr);
}

void Watch(int readEnd, CSignalWatcher::Hooks hooks, std::chrono::milliseconds limit) {
  unsigned char byte = 0;
  for (;;) {
    ssize_t n = read(readEnd, &byte, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return;
  }
  int signo = byte;
  received = signo;
  if (hooks.askToEnd) hooks.askToEnd(signo);
  // Later signals (a second Ctrl-C, the same signal sent to the process group and forwarded
  // by the guardian) change nothing: the limit holds.
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{readEnd, POLLIN, 0};
    // The cast rounds down, so one millisecond is added; otherwise poll could wake just before the
    // deadline.
    if (poll(&fd, 1, static_cast<int>(left.count()) + 1) > 0) {
      if (read(readEnd, &byte, 1) == 0) return;
    }
  }
  if (hooks.endNow) hooks.endNow(signo);
}

}  // namespace

bool CSignalWatcher::Start(Hooks hooks, std::chrono::milliseconds limit) {
  if (writeEnd >= 0) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  fcntl(fds[1], F_SETFL, O_NONBLOCK);  // a full pipe already says enough
  try {
    std::thread(Watch, fds[0], std::move(hooks), limit).detach();
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  // Must be set before the handlers are installed, as they write to it; from then on a second
  // Start returns false.
  writeEnd = fds[1];
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) Install(signo, OnEndingSignal);
  // By default these signals would end the process; with SIGPIPE caught, a write to a closed pipe
  // fails with EPIPE instead.
  for (int signo : {SIGUSR1, SIGUSR2, SIGPIPE}) Install(signo, OnHarmlessSignal);
  return true;
}

int CSignalWatcher::Received() { return received; }

}  // namespace lumo
