/*
 * Learns whether a shared library loads, and which names it exports, by letting a forked child do
 * the loading. The child sends one line back through a pipe: E with the loader's message, or L
 * with a digit for each requested name. The parent collects that line until end of file or the
 * deadline, then reaps the child. It looks at a timeout first, a fatal signal second and an
 * incomplete line third, and reads the answer only after those.
 */
#include "check/probes.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "framework/text.h"

namespace lumo::check {

// For the exports a, b and c with b absent the child writes "L101", and presentExports becomes a,
// c in the order asked for.
LibraryProbeResult ProbeLibraryInChild(const std::string& file, const std::vector<std::string>& exports,
                                       int timeoutMs) {
  LibraryProbeResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    return result;
  }
  pid_t child = fork();
  if (child < 0) {
    result.error = std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (child == 0) {
    // The child: load, look up, answer on the pipe, end without running any destructor.
    close(fds[0]);
    std::string answer;
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* e = dlerror();
      answer = std::string("E") + (e ? e : "cannot be loaded") + "\n";
    } else {
      answer = "L";
      for (const std::string& name : exports) answer += dlsym(library, name.c_str()) ? '1' : '0';
      answer += "\n";
    }
    ssize_t unused = write(fds[1], answer.data(), answer.size());
    (void)unused;
    _exit(0);
  }
  // The parent's copy of the write end has to go, or read would never report end of file after the
  // child ends.
  close(fds[1]);
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      timedOut = n == 0;
      break;
    }
    char buf[4096];
    ssize_t got = read(fds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    answer.append(buf, static_cast<size_t>(got));
  }
  close(fds[0]);
  // The kill comes before waitpid, which has no time limit of its own.
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) {
    result.error = "timed out while loading";
    return result;
  }
  if (WIFSIGNALED(status)) {
    result.error =
        "crashed while loading (signal " + std::to_string(WTERMSIG(status)) + ", " + strsignal(WTERMSIG(status)) + ")";
    return result;
  }
  // The newline is written last, so it marks a whole answer. A library that calls exit while
  // loading leaves none.
  if (answer.empty() || answer.back() != '\n') {
    result.error = "ended while loading (status " + std::to_string(WEXITSTATUS(status)) + ")";
    return result;
  }
  answer.pop_back();
  if (answer[0] == 'E') {
    result.error = answer.substr(1);
    return result;
  }
  result.loaded = true;
  for (size_t i = 0; i < exports.size() && i + 1 < answer.size(); ++i)
    if (answer[i + 1] == '1') result.presentExports.push_back(exports[i]);
  return result;
}

}  // namespace lumo::check
