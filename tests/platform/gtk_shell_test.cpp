// GtkShell::Spawn on the real system: a file the kernel does not take for a program is
// refused, never run as a shell script, and a started program inherits nothing it should not.
#include "gtk_shell.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace lumo {
namespace {

namespace fs = std::filesystem;

class GtkShellSpawn : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("lumo-spawn-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "work");
    marker = dir / "marker";
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path Script(const std::string& name, const std::string& content) {
    fs::path p = dir / name;
    std::ofstream(p) << content;
    fs::permissions(p, fs::perms(0755));
    return p;
  }
  // Lets the main loop reap children while waiting for `path` to appear.
  bool Appears(const fs::path& path, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      std::error_code ec;
      if (fs::exists(path, ec) && fs::file_size(path, ec) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string Read(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir, marker;
  GtkShell shell;
};

TEST_F(GtkShellSpawn, ATextFileWithTheExecuteBitIsNotRunThroughAShell) {
  // What a disc without Rock Ridge shows: a text file with mode 0555.
  fs::path text = Script("about.txt", "echo ran > '" + marker.string() + "'\n");
  EXPECT_FALSE(shell.Spawn({text.string()}, dir.string()));
  EXPECT_FALSE(Appears(marker, 300)) << "the text file was run as a script";
}

TEST_F(GtkShellSpawn, AScriptRunsInItsFolderWithoutTheShellsDescriptors) {
  // A descriptor without close-on-exec (as the single-instance lock could be) stays here.
  int kept = ::open(dir.c_str(), O_RDONLY);
  ASSERT_GE(kept, 3);
  fs::path script = Script("run.sh",
                           "#!/bin/sh\n"
                           "if [ -e /proc/self/fd/" +
                               std::to_string(kept) +
                               " ]; then fd=open; else fd=closed; fi\n"
                               "printf '%s %s\\n' \"$(pwd)\" \"$fd\" > '" +
                               marker.string() + "'\n");
  EXPECT_TRUE(shell.Spawn({script.string(), "ignored"}, (dir / "work").string()));
  ASSERT_TRUE(Appears(marker, 5000));
  ::close(kept);
  EXPECT_EQ(Read(marker), (dir / "work").string() + " closed\n");
}

TEST_F(GtkShellSpawn, AProgramWithoutAFolderIsFoundOnThePath) {
  EXPECT_TRUE(shell.Spawn({"sh", "-c", "echo found > '" + marker.string() + "'"}, ""));
  EXPECT_TRUE(Appears(marker, 5000));
  EXPECT_FALSE(shell.Spawn({"lumo-no-such-program-here"}, ""));
}

}  // namespace
}  // namespace lumo
