/*
 * Runs RemoveDirectoryTree and ClearDirectoryTree on real directories inside a temporary sandbox.
 * The fixture gives each test an empty root and a sibling "outside" directory with two files.
 * BuildTree fills the root and adds links leading out of it, so a removal that followed a link
 * would show as a missing outside file. Outcomes are judged by the returned bool, by what is left
 * on disk and, where a sub-directory cannot be emptied, by the CBaseObjectException raised.
 */
#include "content/directory_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "temp_dir.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

class DirectoryTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_ = sandboxDir_.Path();
    // The name holds percent signs, so a path used as a printf format anywhere on the way would
    // come out changed.
    root_ = sandbox_ / "%ps%tmp%";
    outside_ = sandbox_ / "outside";
    fs::create_directories(root_);
    fs::create_directories(outside_ / "deep");
    Touch(outside_ / "keep.txt");
    Touch(outside_ / "deep" / "keep2.txt");
    // The working directory belongs to the whole process; a removal that changed it and did not
    // return would disturb later tests, so TearDown compares it.
    cwdBefore_ = fs::current_path();
  }
  void TearDown() override { EXPECT_EQ(fs::current_path(), cwdBefore_); }

  // Three levels with files at each, a read-only file, links pointing outside the tree.
  void BuildTree() {
    Touch(root_ / "a.txt");
    Touch(root_ / "b.bin");
    fs::create_directories(root_ / "l1" / "l2" / "l3");
    Touch(root_ / "l1" / "one.txt");
    Touch(root_ / "l1" / "l2" / "two.txt");
    Touch(root_ / "l1" / "l2" / "l3" / "three.txt");
    Touch(root_ / "l1" / "readonly.txt");
    // On POSIX, deleting a file needs write permission on its directory, not on the file, so this
    // one must still go.
    fs::permissions(root_ / "l1" / "readonly.txt", fs::perms::owner_read);
    fs::create_directory_symlink(outside_, root_ / "l1" / "to-outside");
    fs::create_symlink(outside_ / "keep.txt", root_ / "file-link");
    fs::create_symlink(sandbox_ / "missing", root_ / "dangling");
  }

  void ExpectOutsideIntact() {
    EXPECT_TRUE(fs::exists(outside_ / "keep.txt"));
    EXPECT_TRUE(fs::exists(outside_ / "deep" / "keep2.txt"));
  }

  test::TempDir sandboxDir_;  // gives back read-only entries before removing them
  fs::path sandbox_, root_, outside_, cwdBefore_;
};

TEST_F(DirectoryTreeTest, RemovesWholeTreeButNothingALinkPointsTo) {
  BuildTree();
  EXPECT_TRUE(RemoveDirectoryTree(root_.string()));
  // symlink_status looks at the entry itself; exists on the plain path would follow a link and
  // miss a dangling one.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_)));
  ExpectOutsideIntact();
}

TEST_F(DirectoryTreeTest, EmptyDirectoryIsRemoved) {
  EXPECT_TRUE(RemoveDirectoryTree(root_.string()));
  EXPECT_FALSE(fs::exists(root_));
}

TEST_F(DirectoryTreeTest, ClearKeepsTheDirectoryItself) {
  BuildTree();
  EXPECT_TRUE(ClearDirectoryTree(root_.string()));
  EXPECT_TRUE(fs::is_directory(root_));
  EXPECT_TRUE(fs::is_empty(root_));
  ExpectOutsideIntact();
}

TEST_F(DirectoryTreeTest, MissingOrUnusableDirectoryAnswersFalse) {
  EXPECT_FALSE(RemoveDirectoryTree((sandbox_ / "nothing").string()));
  EXPECT_FALSE(ClearDirectoryTree((sandbox_ / "nothing").string()));
  EXPECT_FALSE(ClearDirectoryTree(""));
  Touch(sandbox_ / "plain-file");
  EXPECT_FALSE(RemoveDirectoryTree((sandbox_ / "plain-file").string()));
  EXPECT_TRUE(fs::exists(sandbox_ / "plain-file"));
}

TEST_F(DirectoryTreeTest, DirectoryThatIsALinkIsNotEntered) {
  fs::path link = sandbox_ / "scratch-link";
  fs::create_directory_symlink(outside_, link);
  EXPECT_FALSE(RemoveDirectoryTree(link.string()));
  // A trailing slash makes the system resolve the link to its target directory, so this spelling
  // could pass a check that stops the first one.
  EXPECT_FALSE(RemoveDirectoryTree(link.string() + "/"));
  EXPECT_TRUE(fs::is_symlink(link));
  ExpectOutsideIntact();
}

TEST_F(DirectoryTreeTest, DotFileAtTopLeavesDirectoryWithoutError) {
  BuildTree();
  Touch(root_ / ".cache");
  // At the top level the leftover dot file gives false, not an exception, and everything else is
  // still removed.
  EXPECT_FALSE(RemoveDirectoryTree(root_.string()));
  EXPECT_TRUE(fs::exists(root_ / ".cache"));
  EXPECT_FALSE(fs::exists(root_ / "l1"));
  EXPECT_FALSE(fs::exists(root_ / "a.txt"));
}

TEST_F(DirectoryTreeTest, DotFileInSubDirectoryRaisesAfterFilesWereRemoved) {
  Touch(root_ / "a.txt");
  Touch(root_ / "b.txt");
  fs::create_directories(root_ / "sub" / "inner");
  Touch(root_ / "sub" / "inner" / "x.txt");
  Touch(root_ / "sub" / ".cache");
  try {
    RemoveDirectoryTree(root_.string());
    FAIL() << "no error raised";
  } catch (const CBaseObjectException& error) {
    EXPECT_EQ(error.m_nCode, 0);
    EXPECT_EQ(error.m_nSubCode, -2);
    EXPECT_EQ(error.m_strTitle, "Remove all file and directory");
    // The dot file is left in place, so removing "sub" fails as not empty and that system text
    // becomes the message.
    EXPECT_EQ(error.m_strMessage, std::strerror(ENOTEMPTY));
  }
  // Files of a level go before its sub-directories; what was removed stays removed.
  EXPECT_FALSE(fs::exists(root_ / "a.txt"));
  EXPECT_FALSE(fs::exists(root_ / "b.txt"));
  EXPECT_FALSE(fs::exists(root_ / "sub" / "inner"));
  EXPECT_TRUE(fs::exists(root_ / "sub" / ".cache"));
}

TEST_F(DirectoryTreeTest, FileThatCannotBeDeletedRaisesSystemText) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  fs::create_directories(root_ / "locked");
  Touch(root_ / "locked" / "pinned.txt");
  // Without write permission the directory can be listed and entered, but unlinking its file fails
  // with EACCES.
  fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  try {
    RemoveDirectoryTree(root_.string());
    FAIL() << "no error raised";
  } catch (const CBaseObjectException& error) {
    EXPECT_EQ(error.m_strTitle, "Remove all file and directory");
    EXPECT_EQ(error.m_strMessage, std::strerror(EACCES));
  }
  EXPECT_TRUE(fs::exists(root_ / "locked" / "pinned.txt"));
}

}  // namespace
}  // namespace lumo
