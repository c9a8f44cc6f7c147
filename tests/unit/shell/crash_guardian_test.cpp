#include "shell/crash_guardian.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell_test_support.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A stand-in shell: a child that sends `records` to the guardian's socket and then ends,
// with `exitCode` or by `signo`. The guardian side runs in the test process, which reaps the
// child only after Watch, as the system's reaper would be slower than the guardian.
struct Case {
  const char* name;
  std::vector<std::string> records;  // "$SCRATCH" stands for the scratch folder
  int signo;                         // 0: exit with exitCode
  int exitCode;
  const char* report;  // expected line ("" after a clean end)
  bool restored;       // the display restore was asked for
  bool scratchGone;
};

class CrashGuardianTest : public ::testing::TestWithParam<Case> {};

TEST_P(CrashGuardianTest, UndoesWhatTheShellLeft) {
  const Case& c = GetParam();
  TempDir parent;
  const std::string scratch = parent.Str() + "/%ps%tmp%";
  ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0);
  fs::create_directories(scratch + "/inner");

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  pid_t shell = fork();
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    close(pair[0]);
    for (std::string r : c.records) {
      if (auto at = r.find("$SCRATCH"); at != std::string::npos) r.replace(at, 8, scratch);
      send(pair[1], r.data(), r.size(), 0);
    }
    if (c.signo) {
      signal(c.signo, SIG_DFL);
      raise(c.signo);
    }
    _exit(c.exitCode);
  }
  close(pair[1]);
  std::vector<std::string> restores;
  std::string report = CCrashGuardian::Watch(shell, pair[0], [&](const std::string& token) {
    restores.push_back(token);
    return true;
  });
  close(pair[0]);
  waitpid(shell, nullptr, 0);

  EXPECT_EQ(report, c.report);
  EXPECT_EQ(restores, c.restored ? std::vector<std::string>{"crtc:1"} : std::vector<std::string>{});
  EXPECT_EQ(!fs::exists(scratch), c.scratchGone);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, CrashGuardianTest,
    ::testing::Values(
        Case{"CleanEndLeavesAllAlone", {"display crtc:1", "scratch $SCRATCH", "clean"}, 0, 0, "", false, false},
        Case{"KilledShell",
             {"display crtc:1", "scratch $SCRATCH"},
             SIGKILL,
             0,
             "lumo: the shell ended by signal 9 (Killed); display restored, scratch folder removed",
             true,
             true},
        Case{"ReportedCrash",
             {"display crtc:1", "scratch $SCRATCH", "crash 11"},
             SIGSEGV,
             0,
             "lumo: the shell ended by signal 11 (Segmentation fault); display restored, scratch folder removed",
             true,
             true},
        Case{"ExitWithoutCleanEnd",
             {"scratch $SCRATCH"},
             0,
             3,
             "lumo: the shell ended with status 3 before cleaning up; scratch folder removed",
             false,
             true},
        // The first mode recorded is the one to go back to; what the shell undid stays undone.
        Case{"OnlyWhatIsLeft",
             {"display crtc:1", "display crtc:2", "scratch $SCRATCH", "scratch-removed"},
             SIGKILL,
             0,
             "lumo: the shell ended by signal 9 (Killed); display restored",
             true,
             false},
        Case{"RestoredDisplayIsNotTouched",
             {"display crtc:1", "display-restored"},
             SIGKILL,
             0,
             "lumo: the shell ended by signal 9 (Killed)",
             false,
             false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A scratch folder replaced by a link to somewhere else is left alone, and so is what the
// link points to.
TEST(CrashGuardianUndo, RefusesALinkInPlaceOfTheScratchFolder) {
  TempDir parent;
  const std::string elsewhere = parent.Str() + "/elsewhere";
  fs::create_directories(elsewhere + "/keep");
  const std::string scratch = parent.Str() + "/%ps%tmp%";
  fs::create_directory_symlink(elsewhere, scratch);
  Leftovers left;
  left.scratchPath = scratch;
  std::string done = CCrashGuardian::Undo(left, nullptr, true);
  EXPECT_NE(done.find("scratch folder " + scratch + " left"), std::string::npos) << done;
  EXPECT_TRUE(fs::exists(elsewhere + "/keep"));
  EXPECT_TRUE(fs::is_symlink(scratch));
}

}  // namespace
}  // namespace lumo
