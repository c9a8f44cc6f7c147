// Case-blind path resolution as titles grow: ResolvePath on a path written in another letter
// case than the disc has it, so every segment is matched through the folder's names. Two
// folder sizes (2,000 and 20,000 files in the last folder) and two depths (3 and 30 segments)
// show how the cost grows; the folders are unchanged between lookups, as on a disc. The last
// case changes the big folder before every lookup, so its names are listed again each time.
// The folders' time stamps are set a day back, as a disc's are.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/file_system.h"

using namespace lumo;
namespace fs = std::filesystem;

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A chain of `depth - 1` folders whose last one holds `files` files; paths to 64 files of
// that folder, upper-cased, taken in turn.
struct Tree {
  Tree(int files, int depth) {
    root = std::filesystem::temp_directory_path() /
           ("lumo-bench-fs-" + std::to_string(::getpid()) + "-" + std::to_string(files) + "-" + std::to_string(depth));
    std::filesystem::path dir = root;
    for (int i = 1; i < depth; ++i) dir /= "Unit" + std::to_string(i);
    std::filesystem::create_directories(dir);
    for (int i = 0; i < files; ++i) std::ofstream(dir / ("Page_" + std::to_string(i) + ".htm")) << "x";
    last = dir;
    // As on a disc, the folders have not changed for a long time.
    for (fs::path d = dir; d != root.parent_path(); d = d.parent_path())
      fs::last_write_time(d, fs::file_time_type::clock::now() - std::chrono::hours(24));
    std::string relative = std::filesystem::relative(dir, root).string();
    for (int i = 0; i < 64; ++i)
      paths.push_back(root.string() + "/" + Upper(relative + "/page_" + std::to_string(i * (files / 64)) + ".htm"));
  }
  ~Tree() { std::filesystem::remove_all(root); }
  std::filesystem::path root, last;
  std::vector<std::string> paths;  // 64 files spread over the last folder
};

Tree& TreeFor(int files, int depth) {
  static std::map<std::pair<int, int>, std::unique_ptr<Tree>> trees;
  auto& t = trees[{files, depth}];
  if (!t) t = std::make_unique<Tree>(files, depth);
  return *t;
}

void BM_ResolvePath_OtherCase(benchmark::State& state) {
  Tree& tree = TreeFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!ResolvePath(tree.paths[0])) state.SkipWithError("path not found");
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ResolvePath(tree.paths[i++ % tree.paths.size()]));
}
BENCHMARK(BM_ResolvePath_OtherCase)
    ->ArgNames({"files", "segments"})
    ->Args({2000, 3})
    ->Args({20000, 3})
    ->Args({2000, 30})
    ->Args({20000, 30})
    ->Unit(benchmark::kMicrosecond);

// The big folder changes before every lookup (a file made and removed): its names are read again.
void BM_ResolvePath_FolderChanged(benchmark::State& state) {
  Tree& tree = TreeFor(static_cast<int>(state.range(0)), 30);
  const auto marker = tree.last / "changed.tmp";
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(marker) << "x";
    std::filesystem::remove(marker);
    state.ResumeTiming();
    benchmark::DoNotOptimize(ResolvePath(tree.paths[0]));
  }
}
BENCHMARK(BM_ResolvePath_FolderChanged)->ArgNames({"files"})->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
