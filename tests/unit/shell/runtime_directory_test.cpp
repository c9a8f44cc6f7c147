// One runtime directory per run: the single-instance lock, the popup socket and the scratch
// directory all go below the configured one, so a second start reaches the first copy's socket.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "shell/shell_app.h"
#include "shell/single_instance.h"
#include "shell/user_runtime_directory.h"
#include "shell_run_fixture.h"
#include "shell_test_support.h"
#include "windows/popup_ipc.h"

namespace lumo::test {
namespace {

using namespace std::chrono_literals;

class RuntimeDirectoryTest : public ShellRunTest {};

TEST_F(RuntimeDirectoryTest, LockSocketAndScratchAllGoBelowTheConfiguredDirectory) {
  // The session's own directory is somewhere else: nothing may land there.
  TempDir session;
  ScopedEnv env{{"XDG_RUNTIME_DIR", session.Str()}};
  std::string socket, answer;
  bool locked = false, scratch = false;
  std::shared_future<std::string> raise;
  std::function<void()> awaitRaise;
  WhenMainWindowRuns(
      [&](CMainBrowserDlg& main) {
        socket = PopupIpcSocketPath();
        CSingleInstance other(InstanceLockPath(runtime.Str()));
        locked = other.Acquire() == CSingleInstance::Result::kAlreadyRunning;
        scratch = std::filesystem::is_directory(runtime.Str() + "/%ps%tmp%");
        // What a second start sends, from another thread, while this one's UI loop goes on.
        raise = std::async(std::launch::async, [dir = PopupSocketDirectory(runtime.Str())] {
                  return SendPopupIpcRequest(dir, kRaiseRequest);
                }).share();
        awaitRaise = [&, mainWindow = &main] {
          if (raise.wait_for(1ms) != std::future_status::ready) {
            platform.loop.Post(awaitRaise);
            return;
          }
          answer = raise.get();
          mainWindow->EndDialog(IDCANCEL);
        };
        platform.loop.Post(awaitRaise);
      },
      false);
  CShellApp app(Options());
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(socket, runtime.Str() + "/lumo/popup.sock");
  EXPECT_TRUE(locked);
  EXPECT_TRUE(scratch);
  EXPECT_EQ(answer, "OK raised");
  EXPECT_FALSE(std::filesystem::exists(session.Str() + "/lumo"));
  app.ExitInstance();
}

}  // namespace
}  // namespace lumo::test
