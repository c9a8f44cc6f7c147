// The local socket through which other programs send an address to the innermost popup:
// delivery on the UI thread, what is turned away, and the directory and user checks.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "popup_test_fixture.h"
#include "windows/popup_ipc.h"

namespace lumo::test {
namespace {

// Sends `text` as one request and answers the reply line ("" when there was none).
std::string Request(const std::string& socketPath, const std::string& text) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char buf[256];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!reply.empty() && reply.back() == '\n') reply.pop_back();
  return reply;
}

class PopupIpcTest : public PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    char tmpl[] = "/tmp/lumo-ipc-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);  // mode 0700
    dir = tmpl;
  }
  void TearDown() override {
    StopPopupIpc();
    std::filesystem::remove_all(dir);
    PopupTest::TearDown();
  }
  std::string Socket() const { return dir + "/popup.sock"; }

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
                             CPopupBrowserDlg* inner = CPopupBrowserDlg::Innermost();
                             ASSERT_NE(inner, &outer);
                             inner->handBack = 1;  // shown even in a popup that hands links back
                             EXPECT_EQ(Request(Socket(), "file:///D:/t/Sent.htm\r\n"), "OK");
                             // Delivered later, on the UI thread.
                             platform.loop.Post([&, inner] {
                               ASSERT_EQ(CPopupBrowserDlg::Innermost(), inner);
                               EXPECT_EQ(BrowserOf(*inner).loaded.back(), "file:///D:/t/Sent.htm");
                               EXPECT_EQ(BrowserOf(outer).loaded.size(), 1u);
                               // A command link is run by the popup's dispatch: it ends the inner one.
                               EXPECT_EQ(Request(Socket(), "quit:"), "OK");
                               platform.loop.Post([&] {
                                 EXPECT_EQ(CPopupBrowserDlg::Innermost(), &outer);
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

TEST_F(PopupIpcTest, AddressWithoutRunningPopupIsDropped) {
  ASSERT_TRUE(StartPopupIpc(dir));
  EXPECT_EQ(Request(Socket(), "file:///D:/t/x.htm\n"), "OK");
  platform.loop.RunPending();
  EXPECT_TRUE(Traced("popup.ipc", "\"outcome\":\"ignored\""));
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
  // The longest accepted line, and text after the first line ignored.
  EXPECT_EQ(Request(Socket(), std::string(4096, 'b') + "\nrest"), "OK");
  EXPECT_EQ(Request(Socket(), "\xe9\x9f\xb3\xe4\xb9\x90.htm"), "OK");  // UTF-8 without a newline
  EXPECT_EQ(platform.loop.Pending(), 2u);
  platform.loop.Discard();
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
  { std::FILE* f = std::fopen(Socket().c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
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
  EXPECT_EQ(Request(Socket(), "x.htm\n"), "OK");
  ASSERT_TRUE(StartPopupIpc(dir));  // starting again restarts
  EXPECT_EQ(Request(Socket(), "y.htm\n"), "OK");
  EXPECT_EQ(platform.loop.Pending(), 2u);
  platform.loop.Discard();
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
