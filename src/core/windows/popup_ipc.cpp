#include "windows/popup_ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "framework/platform.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "framework/window.h"
#include "windows/popup_browser_dlg.h"

namespace lumo {

namespace {

constexpr size_t kMaxLine = 4096;
constexpr int kClientTimeoutMs = 2000;
constexpr const char* kSocketName = "popup.sock";

struct IpcState {
  std::thread thread;
  int listenFd = -1;
  int wakeRead = -1;
  int wakeWrite = -1;
  std::string socketPath;
};

IpcState& State() {
  static IpcState state;
  return state;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A directory that only this user can enter, made when missing.
bool EnsurePrivateDirectory(const std::string& dir, std::string& why) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    why = std::string("cannot create: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    why = std::string("cannot inspect: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = "not a directory";
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    why = "owned by another user";
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    why = "open to other users";
    return false;
  }
  return true;
}

void Answer(int fd, const std::string& text) {
  std::string line = text + "\n";
  (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
}

// Reads one line; false (with the reason) when the request is to be turned away.
bool ReadRequest(int fd, std::string& line, std::string& why) {
  line.clear();
  char buf[512];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, kClientTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      why = "timeout";
      return false;
    }
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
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

void Serve(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
    Trace::Emit("popup.ipc", {{"outcome", "refused"}, {"reason", "wrong user"}, {"uid", static_cast<long>(cred.uid)}});
    Answer(fd, "ERR wrong user");
    return;
  }
  std::string line, why;
  if (!ReadRequest(fd, line, why)) {
    Trace::Emit("popup.ipc", {{"outcome", "refused"}, {"reason", why}});
    Answer(fd, "ERR " + why);
    return;
  }
  Trace::Emit("popup.ipc", {{"outcome", "received"}, {"url", line}});
  Platform().Loop().Post([line] { DeliverToInnermostPopup(line); });
  Answer(fd, "OK");
}

void Run(int listenFd, int wakeFd) {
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
    Serve(client);
    ::close(client);
  }
}

}  // namespace

std::string DefaultPopupIpcDirectory() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') return std::string(xdg) + "/lumo";
  return "/tmp/lumo-" + std::to_string(::geteuid());
}

bool StartPopupIpc(const std::string& runtimeDir) {
  StopPopupIpc();
  if (!HasPlatform()) return false;
  std::string dir = runtimeDir.empty() ? DefaultPopupIpcDirectory() : runtimeDir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string why;
  if (dir.empty() || !EnsurePrivateDirectory(dir, why)) {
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
  s.thread = std::thread(Run, s.listenFd, s.wakeRead);
  Trace::Emit("popup.ipc", {{"outcome", "listening"}, {"path", path}});
  return true;
}

void StopPopupIpc() {
  IpcState& s = State();
  if (s.thread.joinable()) {
    char c = 1;
    (void)!::write(s.wakeWrite, &c, 1);
    s.thread.join();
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

bool DeliverToInnermostPopup(const std::string& address) {
  CPopupBrowserDlg* popup = CPopupBrowserDlg::Innermost();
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
