// Shared pieces of the fuzz targets: a scratch folder per process for inputs that must be
// files, and a check that stops the run with a message when an invariant does not hold.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace lumo::fuzz {

// A folder of this process in memory (/dev/shm) or below the temporary folder, made on first
// use and removed at exit. Inputs are written there on every run, so a disk would be the
// bottleneck.
inline const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path folder = [] {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::is_directory("/dev/shm", ec)
                                       ? std::filesystem::path("/dev/shm")
                                       : std::filesystem::temp_directory_path();
    auto p = parent / ("lumo-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchFolder(), ec);
    });
    return p;
  }();
  return folder;
}

// Makes the scratch folder the working directory, so that relative paths are looked up there
// (a case-blind lookup then reads one small folder instead of / and /tmp). The corpus and
// artifact paths given to such a target must be absolute (scripts/run-fuzz.sh gives them so).
inline void EnterScratchFolder() { std::filesystem::current_path(ScratchFolder()); }

// Writes `bytes` to `name` inside the scratch folder and answers the file's path.
inline std::string WriteScratchFile(const std::string& name, std::string_view bytes) {
  std::filesystem::path p = ScratchFolder() / name;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p.string();
}

[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "invariant broken: %s\n%.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void Check(bool ok, const char* what, std::string_view detail = {}) {
  if (!ok) Fail(what, detail);
}

}  // namespace lumo::fuzz
