#include "shell/crash_guardian.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "shell/scratch_directory.h"

namespace lumo {

namespace {

constexpr std::string_view kDisplay = "display ";
constexpr std::string_view kDisplayRestored = "display-restored";
constexpr std::string_view kScratch = "scratch ";
constexpr std::string_view kScratchRemoved = "scratch-removed";
constexpr std::string_view kClean = "clean";
constexpr std::string_view kCrash = "crash ";

// The shell's record. Never destroyed: the signal thread may read it while the process is
// already running its exit handlers.
struct ShellRecord {
  std::mutex mutex;
  Leftovers left;
  int channel = -1;  // the socket to the guardian
};
ShellRecord& Record() {
  static ShellRecord* record = new ShellRecord;
  return *record;
}

void Tell(ShellRecord& r, std::string_view record) {
  if (r.channel < 0) return;
  // One message per record; a guardian that is gone is no reason to fail (no SIGPIPE).
  while (send(r.channel, record.data(), record.size(), MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

void Update(std::string_view record) {
  ShellRecord& r = Record();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.left.Apply(record);
  Tell(r, record);
}

int channelFd = -1;  // the shell's end of the socket, for the fatal-signal handlers

// The wait status of `pid` once it is a zombie (the exit_code field of /proc/<pid>/stat);
// -1 when its parent has reaped it already. A process closes its files a moment before it
// becomes a zombie, so a process still running is looked at again for a short while.
int ZombieStatus(pid_t pid) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return -1;
    size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field, state;
    fields >> state;
    if (state == "Z" || state == "X") {
      // exit_code is field 52; after the name, the state is field 3.
      for (int i = 4; i <= 52 && fields >> field; ++i) {
      }
      return fields ? std::atoi(field.c_str()) : -1;
    }
    usleep(2000);
  }
  return -1;
}

void OnFatalSignal(int signo, siginfo_t* info, void*) {
  CCrashGuardian::Crashing(signo);
  // SA_RESETHAND restored the default action: a fault happens again when the handler returns,
  // a sent signal is sent again.
  if (info && info->si_code <= 0) raise(signo);
}

}  // namespace

void CCrashGuardian::Crashing(int signo) {
  if (channelFd < 0) return;
  char buf[16] = "crash ";
  int n = 6;
  if (signo >= 10) buf[n++] = static_cast<char>('0' + signo / 10 % 10);
  buf[n++] = static_cast<char>('0' + signo % 10);
  send(channelFd, buf, static_cast<size_t>(n), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void Leftovers::Apply(std::string_view record) {
  if (record.substr(0, kDisplay.size()) == kDisplay) {
    if (displayToken.empty()) displayToken = std::string(record.substr(kDisplay.size()));
  } else if (record == kDisplayRestored) {
    displayToken.clear();
  } else if (record.substr(0, kScratch.size()) == kScratch) {
    scratchPath = std::string(record.substr(kScratch.size()));
  } else if (record == kScratchRemoved) {
    scratchPath.clear();
  } else if (record == kClean) {
    cleanEnd = true;
  } else if (record.substr(0, kCrash.size()) == kCrash) {
    crashSignal = std::atoi(std::string(record.substr(kCrash.size())).c_str());
  }
}

void CCrashGuardian::DisplayChanged(const std::string& token) {
  if (!token.empty()) Update(std::string(kDisplay) + token);
}
void CCrashGuardian::DisplayRestored() { Update(kDisplayRestored); }
void CCrashGuardian::ScratchCreated(const std::string& path) { Update(std::string(kScratch) + path); }
void CCrashGuardian::ScratchRemoved() { Update(kScratchRemoved); }
void CCrashGuardian::CleanEnd() { Update(kClean); }

Leftovers CCrashGuardian::TakePending() {
  ShellRecord& r = Record();
  std::lock_guard<std::mutex> lock(r.mutex);
  Leftovers left = r.left;
  if (!r.left.displayToken.empty()) Tell(r, kDisplayRestored);
  if (!r.left.scratchPath.empty()) Tell(r, kScratchRemoved);
  r.left.displayToken.clear();
  r.left.scratchPath.clear();
  return left;
}

std::string CCrashGuardian::Undo(const Leftovers& left, const RestoreDisplay& restore, bool lockScratch) {
  std::string done;
  auto add = [&done](const std::string& what) { done += (done.empty() ? "" : ", ") + what; };
  if (!left.displayToken.empty())
    add(restore && restore(left.displayToken) ? "display restored" : "display mode could not be restored");
  if (!left.scratchPath.empty()) {
    std::string why;
    if (CScratchDirectory::RemoveLeftover(left.scratchPath, lockScratch, &why))
      add("scratch folder removed");
    else
      add("scratch folder " + left.scratchPath + " left (" + why + ")");
  }
  return done;
}

std::string CCrashGuardian::Watch(pid_t shell, int records, const RestoreDisplay& restore) {
  Leftovers left;
  char buf[8192];
  for (;;) {
    ssize_t n = recv(records, buf, sizeof buf, 0);
    if (n > 0) {
      left.Apply(std::string_view(buf, static_cast<size_t>(n)));
    } else if (n == 0 || errno != EINTR) {
      break;  // every writer is gone: the shell has ended
    }
  }
  if (left.cleanEnd) return std::string();
  int signo = left.crashSignal;
  int exitStatus = -1;
  if (!signo) {
    int status = ZombieStatus(shell);
    if (status >= 0 && WIFSIGNALED(status)) signo = WTERMSIG(status);
    if (status >= 0 && WIFEXITED(status)) exitStatus = WEXITSTATUS(status);
  }
  std::string how;
  if (signo) {
    const char* name = strsignal(signo);
    how = "by signal " + std::to_string(signo) + " (" + (name ? name : "unknown") + ")";
  } else if (exitStatus >= 0) {
    how = "with status " + std::to_string(exitStatus) + " before cleaning up";
  } else {
    how = "without cleaning up";
  }
  std::string done = Undo(left, restore, true);
  return "lumo: the shell ended " + how + (done.empty() ? "" : "; " + done);
}

bool CCrashGuardian::Start(RestoreDisplay restore) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  pid_t shell = getpid();
  pid_t middle = fork();
  if (middle < 0) {
    close(pair[0]);
    close(pair[1]);
    return false;
  }
  if (middle == 0) {
    // The guardian is a grandchild: the shell never has to reap it, and it ends up with the
    // system's reaper, in a session of its own where no terminal or group signal reaches it.
    if (fork() != 0) _exit(0);
    setsid();
    for (int signo : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
      signal(signo, SIG_IGN);
    // Nothing of the shell's is kept open but the output streams and the socket.
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDIN_FILENO);
    dup2(pair[0], 3);
    close_range(4, ~0U, 0);
    if (chdir("/") != 0) {
    }
    std::string report = Watch(shell, 3, restore);
    if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
    std::fflush(nullptr);
    _exit(0);
  }
  close(pair[0]);
  // The middle process ends as soon as it has forked the guardian. It is reaped on a thread of
  // its own: waiting here for its fork and its end held the shell's start up by about 3 ms.
  auto reap = [middle] {
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
  };
  try {
    std::thread(reap).detach();
  } catch (...) {
    reap();
  }
  Record().channel = pair[1];
  channelFd = pair[1];
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
  for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signo, &action, nullptr);
  return true;
}

}  // namespace lumo
