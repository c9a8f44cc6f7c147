/*
 * Checks that one holder at a time gets the lock file and that the lock goes away with its holder,
 * however that one ends. Some tests use two lock objects in one process; others fork a child that
 * takes the lock and reports through a pipe, so no test has to guess how long that takes. A lock
 * file that cannot be used gives a result of its own, kUnavailable, apart from kAlreadyRunning.
 */
#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "shell_test_support.h"

extern char** environ;

namespace lumo {
namespace {

using Result = CSingleInstance::Result;
using test::TempDir;

class SingleInstanceTest : public ::testing::Test {
 protected:
  std::string LockPath() const { return dir.Str() + "/lumo.lock"; }

  // A child process that takes the lock, reports it through a pipe, then ends as `how` says.
  enum class End { kExit, kCrash, kWaitForParent };
  // Returns once the child has reported that it holds the lock. The caller has to reap the child
  // with waitpid, and with kWaitForParent it must first close the descriptor stored in `release`.
  pid_t ChildHolding(End how, int* release = nullptr) {
    int ready[2], wait[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(wait), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      // The child must drop its own copy of the write end, or its read below would not see the end
      // of the pipe when the parent closes the other one.
      close(wait[1]);
      CSingleInstance child(LockPath());
      char ok = child.Acquire() == Result::kAcquired ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      if (how == End::kCrash) abort();
      if (how == End::kWaitForParent) (void)!read(wait[0], &ok, 1);
      // _exit runs no destructors, so the lock is given up by the end of the process and not by
      // CSingleInstance.
      _exit(0);
    }
    // With the parent's write end closed, a child that dies before reporting makes the read below
    // return 0 instead of blocking.
    close(ready[1]);
    close(wait[0]);
    char ok = 0;
    EXPECT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    close(ready[0]);
    if (release)
      *release = wait[1];
    else
      close(wait[1]);
    return pid;
  }

  TempDir dir;
};

TEST_F(SingleInstanceTest, SecondCopyIsRefusedUntilTheFirstReleases) {
  CSingleInstance first(LockPath());
  ASSERT_EQ(first.Acquire(), Result::kAcquired);
  EXPECT_EQ(first.Acquire(), Result::kAcquired);  // asking again changes nothing
  // The lock belongs to the object and not to the process, so a second object is refused here too.
  // A refused object may ask again later, as it does at the end.
  CSingleInstance second(LockPath());
  EXPECT_EQ(second.Acquire(), Result::kAlreadyRunning);
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_EQ(second.Acquire(), Result::kAcquired);
}

TEST_F(SingleInstanceTest, DestructionReleases) {
  {
    CSingleInstance first(LockPath());
    ASSERT_EQ(first.Acquire(), Result::kAcquired);
  }
  CSingleInstance next(LockPath());
  EXPECT_EQ(next.Acquire(), Result::kAcquired);
}

TEST_F(SingleInstanceTest, OtherProcessHoldsUntilItEnds) {
  int release = -1;
  pid_t pid = ChildHolding(End::kWaitForParent, &release);
  CSingleInstance me(LockPath());
  EXPECT_EQ(me.Acquire(), Result::kAlreadyRunning);
  close(release);  // the child ends normally
  int status = 0;
  // The child has to be gone before the next attempt; right after the close it may still hold the
  // lock.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(me.Acquire(), Result::kAcquired);
}

TEST_F(SingleInstanceTest, LockIsFreeAfterTheHolderCrashesOrExits) {
  for (End how : {End::kCrash, End::kExit}) {
    pid_t pid = ChildHolding(how);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (how == End::kCrash) {
      EXPECT_TRUE(WIFSIGNALED(status));
    }
    CSingleInstance me(LockPath());
    EXPECT_EQ(me.Acquire(), Result::kAcquired);
  }
}

TEST_F(SingleInstanceTest, ProgramsStartedMeanwhileDoNotInheritTheLock) {
  CSingleInstance first(LockPath());
  ASSERT_EQ(first.Acquire(), Result::kAcquired);
  pid_t pid = 0;
  const char* argv[] = {"sleep", "5", nullptr};
  // No file actions are passed, so nothing here closes the lock's descriptor for the new program.
  // It is started while the lock is held and outlives the release.
  ASSERT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  first.Release();
  CSingleInstance next(LockPath());
  EXPECT_EQ(next.Acquire(), Result::kAcquired);  // the running "sleep" holds nothing
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

TEST_F(SingleInstanceTest, UnusableLockFileIsReported) {
  std::filesystem::create_directory(LockPath());  // a directory where the file should be
  CSingleInstance blocked(LockPath());
  EXPECT_EQ(blocked.Acquire(), Result::kUnavailable);
  std::filesystem::remove(LockPath());

  // The link points to an existing plain file, so the link itself is the one reason left for the
  // refusal.
  std::string target = dir.Write("elsewhere", "");
  std::filesystem::create_symlink(target, LockPath());  // never followed
  CSingleInstance linked(LockPath());
  EXPECT_EQ(linked.Acquire(), Result::kUnavailable);

  CSingleInstance nowhere("");
  EXPECT_EQ(nowhere.Acquire(), Result::kUnavailable);
}

}  // namespace
}  // namespace lumo
