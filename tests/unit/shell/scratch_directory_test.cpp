/*
 * Tests the life of the private scratch directory: made or taken over by Create, emptied and
 * deleted by Remove, and refused when something unsuitable has its name. Most tests work on real
 * files in a temporary parent folder, and several read the trace or stderr to tell apart outcomes
 * that return the same false. Remove acts only after a successful Create on the same object, and a
 * second object has to wait while the first still holds the directory. The last test covers the
 * choice of the parent, the user's runtime directory.
 */
#include "shell/scratch_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "framework/private_files.h"
#include "framework/trace.h"
#include "shell/user_runtime_directory.h"
#include "shell_test_support.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// Uses lstat so that a symbolic link is judged itself and not its target. The mask drops the file
// type but keeps the set-id and sticky bits, so a stray one of those fails the comparison too.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class ScratchDirectoryTest : public ::testing::Test {
 protected:
  // The percent signs are literally part of the directory's name; nothing expands them.
  std::string Expected() const { return parent.Str() + "/%ps%tmp%"; }
  TempDir parent;
};

TEST_F(ScratchDirectoryTest, MadePrivateAndRemovedWithItsContent) {
  CScratchDirectory scratch;
  mode_t old = umask(0);  // whatever the umask, the directory is 0700
  bool created = scratch.Create(parent.Str());
  // The umask belongs to the whole process, so it is put back before the assertion, which could
  // leave the test early.
  umask(old);
  ASSERT_TRUE(created);
  EXPECT_EQ(scratch.Path(), Expected());
  EXPECT_EQ(ModeOf(Expected()), 0700u);
  parent.Write("%ps%tmp%/page.htm", "x");
  parent.Write("%ps%tmp%/images/a.gif", "x");
  EXPECT_TRUE(scratch.Remove());
  EXPECT_FALSE(fs::exists(Expected()));
  // An empty path means that the object holds nothing, which is also why the second Remove returns
  // false.
  EXPECT_EQ(scratch.Path(), "");
  EXPECT_FALSE(scratch.Remove());  // once only
}

TEST_F(ScratchDirectoryTest, LeftoverOfAnEarlierRunIsTakenOver) {
  // The leftover belongs to the same user and has mode 0700, so Create accepts it, and its old
  // content goes with it on Remove.
  ASSERT_EQ(mkdir(Expected().c_str(), 0700), 0);
  parent.Write("%ps%tmp%/old.htm", "x");
  CScratchDirectory scratch;
  EXPECT_TRUE(scratch.Create(parent.Str()));
  EXPECT_TRUE(scratch.Remove());
  EXPECT_FALSE(fs::exists(Expected()));
}

TEST_F(ScratchDirectoryTest, UnsafePlacesAreRefusedAndLeftAlone) {
  Trace::CaptureInMemory();
  // Each case puts something unsuitable under the expected name, and afterwards checks that Create
  // and Remove have not altered it.
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::function<void()> check;
  };
  // Lies outside the scratch directory and is reached only through the link; its file shows
  // whether a removal followed that link.
  const std::string victim = parent.Mkdir("victim");
  parent.Write("victim/keep.txt", "keep");
  Case cases[] = {
      {"symlink to a directory", [&] { fs::create_directory_symlink(victim, Expected()); },
       [&] {
         EXPECT_TRUE(fs::exists(victim + "/keep.txt"));
         EXPECT_TRUE(fs::is_symlink(Expected()));
       }},
      {"dangling symlink", [&] { fs::create_directory_symlink(parent.Str() + "/nothing", Expected()); },
       [&] { EXPECT_FALSE(fs::exists(parent.Str() + "/nothing")); }},
      {"wrong mode",
       [&] {
         mkdir(Expected().c_str(), 0700);
         // The mode given to mkdir is cut down by the umask, so chmod is needed to get exactly
         // 0755.
         chmod(Expected().c_str(), 0755);
       },
       [&] { EXPECT_EQ(ModeOf(Expected()), 0755u); }},
      {"a file", [&] { parent.Write("%ps%tmp%", "data"); }, [&] { EXPECT_TRUE(fs::is_regular_file(Expected())); }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    CScratchDirectory scratch;
    EXPECT_FALSE(scratch.Create(parent.Str()));
    EXPECT_EQ(scratch.Path(), "");
    EXPECT_FALSE(scratch.Remove());  // never removes what it did not accept
    c.check();
    // Frees the name for the next case. For a link this deletes the link alone, so the victim
    // folder stays.
    fs::remove(Expected());
  }
  bool traced = false;
  for (const auto& line : Trace::Captured()) traced = traced || line.find("scratch.refused") != std::string::npos;
  EXPECT_TRUE(traced);
  Trace::Close();
}

TEST_F(ScratchDirectoryTest, DirectoryOfAnotherUserIsRefused) {
  // Only root can give a directory to another user, so the test is skipped for everyone else.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  ASSERT_EQ(mkdir(Expected().c_str(), 0700), 0);
  // The mode is still 0700, so the owner is the only thing left to refuse.
  ASSERT_EQ(chown(Expected().c_str(), 65534, 65534), 0);
  CScratchDirectory scratch;
  EXPECT_FALSE(scratch.Create(parent.Str()));
  EXPECT_TRUE(fs::exists(Expected()));
}

TEST_F(ScratchDirectoryTest, RemovalErrorIsReportedNotFatal) {
  Trace::CaptureInMemory();
  {
    // A name beginning with "." is never deleted, so its folder cannot be removed: an error.
    CScratchDirectory scratch;
    ASSERT_TRUE(scratch.Create(parent.Str()));
    // The hidden file keeps sub from being removed, and that counts as a real failure with a
    // message on stderr.
    parent.Write("%ps%tmp%/sub/.cache", "x");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(scratch.Remove());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot remove the scratch directory"), std::string::npos);
    // Remove has left the directory behind, so it is cleared by hand to give the second part a
    // fresh start.
    fs::remove_all(Expected());
  }
  {
    // The same file directly inside only leaves the directory: traced, nothing on stderr.
    CScratchDirectory scratch;
    ASSERT_TRUE(scratch.Create(parent.Str()));
    parent.Write("%ps%tmp%/.cache", "x");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(scratch.Remove());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  int failed = 0, left = 0;
  for (const auto& line : Trace::Captured()) {
    // A match adds 1 and anything else 0. Exactly one of each is expected, so the two outcomes
    // must not be traced under the same name.
    failed += line.find("scratch.remove_failed") != std::string::npos;
    left += line.find("scratch.not_removed") != std::string::npos;
  }
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(left, 1);
  Trace::Close();
}

TEST_F(ScratchDirectoryTest, NextCopyWaitsUntilTheEndingOneHasRemovedIt) {
  CScratchDirectory ending;
  ASSERT_TRUE(ending.Create(parent.Str()));
  parent.Write("%ps%tmp%/old.htm", "x");
  std::atomic<bool> done{false};
  CScratchDirectory starting;
  // Create blocks here while the other object holds the directory, so it needs a thread of its
  // own; in this one it would never return.
  std::thread next([&] {
    starting.Create(parent.Str());
    done = true;
  });
  // Gives the thread time to reach Create. If it did not wait for the other object, it would be
  // done by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(done);
  EXPECT_TRUE(ending.Remove());
  // After the join the thread no longer touches the starting object, so it can be read without a
  // lock.
  next.join();
  // The new copy's directory exists, made after the old one was removed.
  EXPECT_EQ(starting.Path(), Expected());
  EXPECT_TRUE(fs::is_directory(Expected()));
  EXPECT_FALSE(fs::exists(Expected() + "/old.htm"));
  EXPECT_TRUE(starting.Remove());
}

TEST(UserRuntimeDirectoryTest, XdgRuntimeDirIsUsedOnlyWhenPrivate) {
  TempDir dir;
  {
    ScopedEnv env{{"XDG_RUNTIME_DIR", dir.Str()}};
    EXPECT_EQ(UserRuntimeDirectory(), dir.Str());
  }
  // The effective user id in the name keeps the users' fallback directories apart under /tmp.
  std::string fallback = "/tmp/lumo-" + std::to_string(geteuid());
  for (const std::string& bad : {std::string("relative/dir"), dir.Str() + "/missing", std::string()}) {
    ScopedEnv env{{"XDG_RUNTIME_DIR", bad}};
    auto got = UserRuntimeDirectory();
    SCOPED_TRACE(bad);
    // There may be no usable directory at all, which is an accepted answer; if there is one, it
    // must be the private fallback.
    if (got) {
      EXPECT_EQ(*got, fallback);
      EXPECT_TRUE(IsPrivateDirectory(fallback));
    }
  }
  // The same directory was accepted above, so its opened-up mode alone makes the difference now.
  chmod(dir.Path().c_str(), 0755);
  ScopedEnv env{{"XDG_RUNTIME_DIR", dir.Str()}};
  EXPECT_NE(UserRuntimeDirectory(), dir.Str());
}

}  // namespace
}  // namespace lumo
