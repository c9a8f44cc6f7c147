#include "windows/popup_ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/dialog.h"
#include "framework/platform.h"
#include "framework/private_files.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "framework/window.h"
#include "mainwindow/main_browser_dlg.h"
#include "shell/shell_context.h"
#include "windows/popup_browser_dlg.h"
#include "windows/window_stack.h"

namespace lumo {

namespace {

constexpr size_t kMaxLine = 4096;
constexpr const char* kSocketName = "popup.sock";

using Clock = std::chrono::steady_clock;

// What became of one address handed to the UI thread. The UI thread settles it as delivered
// or as no popup; the serving thread settles it as abandoned when its wait ends first. Whoever
// comes first decides, so the answer always says what really happened.
enum class Verdict { kPending, kDelivered, kNoPopup, kAbandoned, kRaised, kNoWindow };

// One client being served on its own thread.
struct Worker {
  std::thread thread;
  bool done = false;  // set by the worker as its last step (under IpcState::mutex)
};

struct IpcState {
  std::thread thread;
  int listenFd = -1;
  int wakeRead = -1;  // readable once stopping: wakes the acceptor and every reading worker
  int wakeWrite = -1;
  std::string socketPath;
  PopupIpcLimits limits;

  std::mutex mutex;  // guards the verdicts, `stopping` and the workers' `done`
  std::condition_variable settled;
  bool stopping = false;
  std::list<Worker> workers;  // the acceptor's; Stop takes them over once the acceptor ended
};

IpcState& State() {
  static IpcState* state = new IpcState;  // never destroyed: a late UI task may still look at it
  return *state;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The answer is one short line; it never waits for a client that does not read.
void Answer(int fd, const std::string& text) {
  std::string line = text + "\n";
  (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

int MillisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Reads one line before `deadline`; false (with the reason) when the request is to be turned
// away. `wakeFd` becoming readable means the entry is stopping.
bool ReadRequest(int fd, int wakeFd, Clock::time_point deadline, std::string& line, std::string& why) {
  line.clear();
  char buf[512];
  while (true) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int ready = ::poll(p, 2, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && p[1].revents) {
      why = "closing";
      return false;
    }
    if (ready <= 0) {
      why = "timeout";
      return false;
    }
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0) {
      why = "read error";
      return false;
    }
    if (n == 0) break;  // end of the connection ends the line
    std::string_view chunk(buf, static_cast<size_t>(n));
    size_t nl = chunk.find('\n');
    line.append(chunk.substr(0, nl));
    if (line.size() > kMaxLine) {
      why = "too long";
      return false;
    }
    if (nl != std::string_view::npos) break;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) {
    why = "empty";
    return false;
  }
  if (line.find('\0') != std::string::npos) {
    why = "contains a NUL byte";
    return false;
  }
  if (!IsValidUtf8(line)) {
    why = "not UTF-8";
    return false;
  }
  return true;
}

// UI thread: brings the title's windows to the front, from the bottom up (the backdrop, the main
// window, then the innermost modal window over them), so none stays behind another program's.
// False when the title shows no window yet.
bool RaiseWindows() {
  std::vector<CWnd*> windows{AppMainWindow()};
  windows.push_back(Windows().FirstMainWindow());
  windows.push_back(CDialog::ActiveDialog());
  bool raised = false;
  CWnd* last = nullptr;
  for (CWnd* w : windows) {
    if (!w || w == last || !w->Host()) continue;
    w->Host()->ShowAndRaise();
    last = w;
    raised = true;
  }
  return raised;
}

// UI thread: settles the verdict and, when a popup runs, hands it the address. The verdict is
// settled before the popup gets the address, since the popup's handling may run a nested modal
// loop (a command link that opens a window) for as long as that window stays open.
void TakeAddress(const std::string& address, const std::shared_ptr<Verdict>& verdict) {
  IpcState& s = State();
  if (address == kRaiseRequest) {
    bool raised = false;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (*verdict != Verdict::kPending) return;
      raised = RaiseWindows();
      *verdict = raised ? Verdict::kRaised : Verdict::kNoWindow;
    }
    Trace::Emit("popup.ipc", {{"outcome", raised ? "raised" : "ignored"}, {"reason", raised ? "" : "no window"}});
    s.settled.notify_all();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (*verdict != Verdict::kPending) {
      // The client has already been told that the address was not taken.
      Trace::Emit("popup.ipc", {{"outcome", "ignored"}, {"reason", "answered before"}, {"url", address}});
      return;
    }
    *verdict = Windows().InnermostPopup() ? Verdict::kDelivered : Verdict::kNoPopup;
  }
  s.settled.notify_all();
  DeliverToInnermostPopup(address);
}

// One client, on its own thread: read the line, let the UI thread take it, answer.
void ServeClient(int fd, int wakeFd, PopupIpcLimits limits) {
  std::string line, why;
  if (!ReadRequest(fd, wakeFd, Clock::now() + std::chrono::milliseconds(limits.clientTimeoutMs), line, why)) {
    Trace::Emit("popup.ipc", {{"outcome", "refused"}, {"reason", why}});
    Answer(fd, "ERR " + why);
    return;
  }
  if (line != kRaiseRequest) Trace::Emit("popup.ipc", {{"outcome", "received"}, {"url", line}});
  auto verdict = std::make_shared<Verdict>(Verdict::kPending);
  Platform().Loop().Post([line, verdict] { TakeAddress(line, verdict); });

  IpcState& s = State();
  std::string answer;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.settled.wait_for(lock, std::chrono::milliseconds(limits.answerTimeoutMs),
                       [&] { return *verdict != Verdict::kPending || s.stopping; });
    if (*verdict == Verdict::kPending) *verdict = Verdict::kAbandoned;
    switch (*verdict) {
      case Verdict::kDelivered: answer = "OK"; break;
      case Verdict::kNoPopup: answer = "ERR no popup"; break;
      case Verdict::kRaised: answer = "OK raised"; break;
      case Verdict::kNoWindow: answer = "ERR no window"; break;
      default: answer = s.stopping ? "ERR closing" : "ERR no answer"; break;
    }
  }
  if (answer != "OK" && answer != "ERR no popup" && answer != "OK raised" && answer != "ERR no window")
    Trace::Emit("popup.ipc", {{"outcome", "refused"}, {"reason", answer.substr(4)}, {"url", line}});
  Answer(fd, answer);
}

// Joins the workers that have finished; answers how many still run.
size_t ReapWorkers(IpcState& s) {
  std::list<Worker> finished;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.workers.begin(); it != s.workers.end();) {
      auto next = std::next(it);
      if (it->done) finished.splice(finished.end(), s.workers, it);
      it = next;
    }
  }
  for (Worker& w : finished) w.thread.join();
  return s.workers.size();  // only this thread changes the list's length
}

void Run(int listenFd, int wakeFd) {
  IpcState& s = State();
  while (true) {
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;  // stop requested
    if (!(fds[0].revents & POLLIN)) {
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
      continue;
    }
    int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // The peer's user and the number of clients are checked at once, before any wait.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
      Trace::Emit("popup.ipc",
                  {{"outcome", "refused"}, {"reason", "wrong user"}, {"uid", static_cast<long>(cred.uid)}});
      Answer(client, "ERR wrong user");
      ::close(client);
      continue;
    }
    if (ReapWorkers(s) >= s.limits.maxClients) {
      Trace::Emit("popup.ipc", {{"outcome", "refused"}, {"reason", "busy"}});
      Answer(client, "ERR busy");
      ::close(client);
      continue;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    Worker& w = s.workers.emplace_back();
    w.thread = std::thread([client, wakeFd, limits = s.limits, &w, &s] {
      ServeClient(client, wakeFd, limits);
      ::close(client);
      std::lock_guard<std::mutex> done(s.mutex);
      w.done = true;
    });
  }
}

}  // namespace

bool StartPopupIpc(const std::string& directory, const PopupIpcLimits& limits) {
  StopPopupIpc();
  if (!HasPlatform()) return false;
  std::string dir = directory;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // Only this user may enter it; a directory the session set up may be stricter than 0700.
  std::string why = dir.empty() ? "no runtime directory" : "";
  if (dir.empty() || !MakePrivateDirectory(dir, {.exactMode = false}, &why)) {
    Trace::Emit("popup.ipc", {{"outcome", "not started"}, {"dir", dir}, {"reason", why}});
    return false;
  }
  const std::string path = dir + "/" + kSocketName;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    Trace::Emit("popup.ipc", {{"outcome", "not started"}, {"dir", dir}, {"reason", "path too long"}});
    return false;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

  // A socket left by an earlier run that ended abruptly is removed; anything else is kept.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || ::unlink(path.c_str()) != 0) {
      Trace::Emit("popup.ipc", {{"outcome", "not started"}, {"path", path}, {"reason", "path in use"}});
      return false;
    }
  }

  IpcState& s = State();
  s.listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int pipeFds[2];
  bool ok = s.listenFd >= 0 && ::bind(s.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  // The directory already keeps others out; the socket file says so too.
  ok = ok && ::chmod(path.c_str(), 0600) == 0;
  ok = ok && ::listen(s.listenFd, 8) == 0;
  ok = ok && ::pipe2(pipeFds, O_CLOEXEC) == 0;
  if (!ok) {
    why = std::strerror(errno);
    CloseFd(s.listenFd);
    ::unlink(path.c_str());
    Trace::Emit("popup.ipc", {{"outcome", "not started"}, {"path", path}, {"reason", why}});
    return false;
  }
  s.wakeRead = pipeFds[0];
  s.wakeWrite = pipeFds[1];
  s.socketPath = path;
  s.limits = limits;
  s.stopping = false;
  s.thread = std::thread(Run, s.listenFd, s.wakeRead);
  Trace::Emit("popup.ipc", {{"outcome", "listening"}, {"path", path}});
  return true;
}

void StopPopupIpc() {
  IpcState& s = State();
  if (s.thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.stopping = true;
    }
    s.settled.notify_all();
    char c = 1;
    (void)!::write(s.wakeWrite, &c, 1);
    s.thread.join();
    // Workers still reading see the wake pipe; those waiting for a verdict see `stopping`.
    for (Worker& w : s.workers) w.thread.join();
    s.workers.clear();
  }
  CloseFd(s.listenFd);
  CloseFd(s.wakeRead);
  CloseFd(s.wakeWrite);
  if (!s.socketPath.empty()) {
    ::unlink(s.socketPath.c_str());
    s.socketPath.clear();
  }
}

std::string PopupIpcSocketPath() { return State().socketPath; }

std::string SendPopupIpcRequest(const std::string& directory, const std::string& line, int timeoutMs) {
  std::string dir = directory;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::string path = dir + "/" + kSocketName;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (dir.empty() || path.size() >= sizeof addr.sun_path) return std::string();
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string();
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request = line + "\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
      char chunk[256];
      while (answer.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, MillisecondsUntil(deadline)) <= 0) break;
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        answer.append(chunk, static_cast<size_t>(n));
      }
    }
  }
  ::close(fd);
  return answer.substr(0, answer.find('\n'));
}

bool DeliverToInnermostPopup(const std::string& address) {
  CPopupBrowserDlg* popup = Windows().InnermostPopup();
  if (!popup) {
    Trace::Emit("popup.ipc", {{"outcome", "ignored"}, {"reason", "no popup"}, {"url", address}});
    return false;
  }
  COPYDATASTRUCT data;
  data.cbData = static_cast<std::uint32_t>(address.size() + 1);
  data.lpData = address.c_str();
  Trace::Emit("popup.ipc", {{"outcome", "delivered"}, {"hwnd", popup->GetSafeHwnd()}, {"url", address}});
  CWnd::SendMessage(popup->GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  return true;
}

}  // namespace lumo
