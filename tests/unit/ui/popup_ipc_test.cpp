// The local socket through which other programs send an address to the innermost popup:
// delivery on the UI thread, what is turned away, and the directory and user checks.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "popup_test_fixture.h"
#include "temp_dir.h"
#include "windows/popup_ipc.h"

namespace lumo::test {
namespace {

using namespace std::chrono_literals;

// A connected client (-1 when the connection failed). Its reads give up after 30 seconds, so a
// test that goes wrong fails instead of hanging.
int Connect(const std::string& socketPath) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval limit{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads the reply line until the server closes ("" when there was none).
std::string ReadReply(int fd) {
  std::string reply;
  char buf[256];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
  if (!reply.empty() && reply.back() == '\n') reply.pop_back();
  return reply;
}

// Sends `text` as one request and answers the reply line ("" when there was none).
std::string Request(const std::string& socketPath, const std::string& text) {
  int fd = Connect(socketPath);
  if (fd < 0) return "";
  (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  std::string reply = ReadReply(fd);
  ::close(fd);
  return reply;
}

// The same from another thread: the answer waits for the UI thread, which is the test's.
std::shared_future<std::string> RequestLater(const std::string& socketPath, const std::string& text) {
  return std::async(std::launch::async, Request, socketPath, text).share();
}

bool IsReady(const std::shared_future<std::string>& reply) { return reply.wait_for(1ms) == std::future_status::ready; }

class PopupIpcTest : public PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    dir = temp.Str();  // mode 0700
  }
  void TearDown() override {
    StopPopupIpc();
    PopupTest::TearDown();
  }
  std::string Socket() const { return dir + "/popup.sock"; }

  // Outside a modal run: runs UI tasks until the reply is there.
  std::string Pump(const std::shared_future<std::string>& reply) {
    while (!IsReady(reply)) platform.loop.RunPending();
    return reply.get();
  }
  // Inside a modal run: the run goes on handling tasks, and `then` gets the reply once it is there.
  void OnReply(std::shared_future<std::string> reply, std::function<void(const std::string&)> then) {
    platform.loop.Post([this, reply, then] {
      if (IsReady(reply))
        then(reply.get());
      else
        OnReply(reply, then);
    });
  }

  TempDir temp;
  std::string dir;
};

TEST_F(PopupIpcTest, AddressReachesInnermostPopupOnUiThread) {
  ASSERT_TRUE(StartPopupIpc(dir));
  EXPECT_EQ(PopupIpcSocketPath(), Socket());
  struct stat st {};
  ASSERT_EQ(::stat(Socket().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  CPopupBrowserDlg outer;
  Configure(outer, false);
  int result = Run(outer, {[&] { BrowserOf(outer).Click("NEWWIN:300.200.inner.htm"); },
                           [&] {
                             CPopupBrowserDlg* inner = Windows().InnermostPopup();
                             ASSERT_NE(inner, &outer);
                             inner->request.handBack = true;  // shown even in a popup that hands links back
                             // Answered once the UI thread has handed it over.
                             OnReply(RequestLater(Socket(), "http://example.org/Sent.htm\r\n"),
                                     [&, inner](const std::string& reply) {
                                       EXPECT_EQ(reply, "OK");
                                       ASSERT_EQ(Windows().InnermostPopup(), inner);
                                       EXPECT_EQ(BrowserOf(*inner).loaded.back(), "http://example.org/Sent.htm");
                                       EXPECT_EQ(BrowserOf(outer).loaded.size(), 1u);
                                       // A command link is run by the popup's dispatch: it ends the inner one.
                                       OnReply(RequestLater(Socket(), "quit:"), [&](const std::string& reply) {
                                         EXPECT_EQ(reply, "OK");
                                         EXPECT_EQ(Windows().InnermostPopup(), &outer);
                                         BrowserOf(outer).Click("QUIT:");
                                       });
                                     });
                           }});
  EXPECT_EQ(result, 2);
  EXPECT_TRUE(Traced("popup.ipc", "\"outcome\":\"delivered\""));

  StopPopupIpc();
  EXPECT_FALSE(std::filesystem::exists(Socket()));
  EXPECT_EQ(PopupIpcSocketPath(), "");
}

TEST_F(PopupIpcTest, AddressWithoutRunningPopupIsAnsweredNoPopup) {
  ASSERT_TRUE(StartPopupIpc(dir));
  EXPECT_EQ(Pump(RequestLater(Socket(), "file:///D:/t/x.htm\n")), "ERR no popup");
  EXPECT_TRUE(Traced("popup.ipc", "\"outcome\":\"ignored\""));
}

TEST_F(PopupIpcTest, AddressTheUiThreadTakesTooLateForIsNeverDelivered) {
  PopupIpcLimits limits;
  limits.answerTimeoutMs = 50;
  ASSERT_TRUE(StartPopupIpc(dir, limits));
  CPopupBrowserDlg popup;
  Configure(popup, false);
  int result = Run(popup, {[&] {
                     // The UI thread is busy (here: waiting for the reply itself) past the bound.
                     EXPECT_EQ(Request(Socket(), "file:///D:/t/Late.htm\n"), "ERR no answer");
                     platform.loop.Post([&] {                          // after the address's own task
                       EXPECT_EQ(BrowserOf(popup).loaded.size(), 1u);  // its first page only
                       BrowserOf(popup).Click("QUIT:");
                     });
                   }});
  EXPECT_EQ(result, 2);
  EXPECT_FALSE(Traced("popup.ipc", "\"outcome\":\"delivered\""));
  EXPECT_TRUE(Traced("popup.ipc", "\"reason\":\"answered before\""));
}

TEST_F(PopupIpcTest, MalformedRequestsAreTurnedAway) {
  ASSERT_TRUE(StartPopupIpc(dir));
  struct Case {
    std::string text;
    std::string reply;
  };
  const Case cases[] = {
      {std::string(5000, 'a') + "\n", "ERR too long"},
      {std::string(5000, 'a'), "ERR too long"},
      {"\n", "ERR empty"},
      {"", "ERR empty"},
      {std::string("a\0b\n", 4), "ERR contains a NUL byte"},
      {"\xff\xfe\n", "ERR not UTF-8"},
  };
  for (const Case& c : cases) EXPECT_EQ(Request(Socket(), c.text), c.reply);
  EXPECT_EQ(platform.loop.Pending(), 0u);
  // The longest accepted line, and text after the first line ignored; UTF-8 without a newline.
  // Both pass the checks and reach the UI thread, which finds no popup.
  EXPECT_EQ(Pump(RequestLater(Socket(), std::string(4096, 'b') + "\nrest")), "ERR no popup");
  EXPECT_EQ(Pump(RequestLater(Socket(), "\xe9\x9f\xb3\xe4\xb9\x90.htm")), "ERR no popup");
  EXPECT_TRUE(Traced("popup.ipc", "\"url\":\"" + std::string(4096, 'b') + "\""));

  // A line that grows past the bound is turned away at once, without waiting for its end.
  int fd = Connect(Socket());
  ASSERT_GE(fd, 0);
  const std::string endless(5000, 'c');
  ASSERT_EQ(::send(fd, endless.data(), endless.size(), MSG_NOSIGNAL), static_cast<ssize_t>(endless.size()));
  EXPECT_EQ(ReadReply(fd), "ERR too long");  // the connection stays open on this side
  ::close(fd);
}

// True when `fd` has something to read (a reply or the end of the connection).
bool HasReply(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

TEST_F(PopupIpcTest, ClientsAreServedAtTheSameTimeEachWithItsOwnDeadline) {
  {
    PopupIpcLimits limits;
    limits.clientTimeoutMs = 30000;  // far longer than the rest of the test takes
    ASSERT_TRUE(StartPopupIpc(dir, limits));
    int idle = Connect(Socket());
    ASSERT_GE(idle, 0);
    // The second client is answered while the first, which sends nothing, still waits.
    EXPECT_EQ(Pump(RequestLater(Socket(), "x.htm\n")), "ERR no popup");
    EXPECT_FALSE(HasReply(idle));
    // A slow client that finishes its line later is still served.
    (void)!::send(idle, "y.htm\n", 6, MSG_NOSIGNAL);
    std::shared_future<std::string> slow = std::async(std::launch::async, ReadReply, idle).share();
    EXPECT_EQ(Pump(slow), "ERR no popup");
    ::close(idle);
  }
  {
    // A client that sends nothing is closed after its own timeout.
    PopupIpcLimits limits;
    limits.clientTimeoutMs = 100;
    ASSERT_TRUE(StartPopupIpc(dir, limits));
    int idle = Connect(Socket());
    ASSERT_GE(idle, 0);
    EXPECT_EQ(ReadReply(idle), "ERR timeout");
    ::close(idle);
  }
}

TEST_F(PopupIpcTest, ClientsBeyondTheBoundAreAnsweredBusy) {
  PopupIpcLimits limits;
  limits.clientTimeoutMs = 30000;
  limits.maxClients = 2;
  ASSERT_TRUE(StartPopupIpc(dir, limits));
  int idle[2] = {Connect(Socket()), Connect(Socket())};
  ASSERT_GE(idle[0], 0);
  ASSERT_GE(idle[1], 0);
  EXPECT_EQ(Request(Socket(), "x.htm\n"), "ERR busy");  // at once: no UI task, no wait
  EXPECT_EQ(platform.loop.Pending(), 0u);
  // Once the two are done, their places are free again.
  for (int fd : idle) {
    ::shutdown(fd, SHUT_WR);
    EXPECT_EQ(ReadReply(fd), "ERR empty");
    ::close(fd);
  }
  std::string reply = "ERR busy";
  for (int i = 0; i < 1000 && reply == "ERR busy"; ++i) {  // a worker ends just after its answer
    if (i) std::this_thread::sleep_for(5ms);
    reply = Pump(RequestLater(Socket(), "x.htm\n"));
  }
  EXPECT_EQ(reply, "ERR no popup");
}

TEST_F(PopupIpcTest, StoppingAnswersClientsThatWait) {
  PopupIpcLimits limits;
  limits.clientTimeoutMs = 30000;
  limits.answerTimeoutMs = 30000;
  ASSERT_TRUE(StartPopupIpc(dir, limits));
  int idle = Connect(Socket());
  ASSERT_GE(idle, 0);
  std::shared_future<std::string> waiting = RequestLater(Socket(), "x.htm\n");
  while (platform.loop.Pending() == 0) std::this_thread::sleep_for(1ms);  // its address is posted
  StopPopupIpc();  // on the UI thread, which therefore never takes the address
  EXPECT_EQ(waiting.get(), "ERR closing");
  EXPECT_EQ(ReadReply(idle), "ERR closing");
  ::close(idle);
  platform.loop.RunPending();
  EXPECT_FALSE(Traced("popup.ipc", "\"reason\":\"no popup\""));
}

TEST_F(PopupIpcTest, UnsafeDirectoriesAreRefused) {
  // Open to others.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  EXPECT_FALSE(StartPopupIpc(dir));
  ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
  // A symbolic link to a private directory.
  const std::string link = dir + "-link";
  ASSERT_EQ(::symlink(dir.c_str(), link.c_str()), 0);
  EXPECT_FALSE(StartPopupIpc(link));
  ::unlink(link.c_str());
  // A file where the socket should be.
  {
    std::FILE* f = std::fopen(Socket().c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  EXPECT_FALSE(StartPopupIpc(dir));
  ::unlink(Socket().c_str());
  // A missing directory is made private.
  const std::string fresh = dir + "/run";
  ASSERT_TRUE(StartPopupIpc(fresh));
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PopupIpcTest, SocketLeftByEarlierRunIsReplaced) {
  // A socket file left behind by a run that ended abruptly.
  int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, Socket().c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(stale);
  ASSERT_TRUE(std::filesystem::exists(Socket()));

  ASSERT_TRUE(StartPopupIpc(dir));
  EXPECT_EQ(Pump(RequestLater(Socket(), "x.htm\n")), "ERR no popup");
  ASSERT_TRUE(StartPopupIpc(dir));  // starting again restarts
  EXPECT_EQ(Pump(RequestLater(Socket(), "y.htm\n")), "ERR no popup");
}

TEST_F(PopupIpcTest, OtherUsersAreTurnedAway) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  ASSERT_TRUE(StartPopupIpc(dir));
  // Let the other user reach the socket so that only the credential check stands in the way.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(Socket().c_str(), 0666), 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    std::string reply = Request(Socket(), "file:///D:/t/x.htm\n");
    (void)!::write(pipeFds[1], reply.data(), reply.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string reply;
  char buf[64];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) reply.append(buf, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(reply, "ERR wrong user");
  EXPECT_EQ(platform.loop.Pending(), 0u);
}

}  // namespace
}  // namespace lumo::test
