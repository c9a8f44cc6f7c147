// Reading a title on an ISO 9660 image: the cost of indexing the directory, and of reaching one
// file, which opens the image anew and passes the headers before it with seeks over their data.
// The image (2,000 files of 64 KB and one of 64 MB, about 190 MB) is made once with xorriso.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "framework/file_system.h"
#include "framework/title_image.h"

namespace fs = std::filesystem;
using namespace lumo;

namespace {

constexpr int kFiles = 2000;

const fs::path& Image() {
  static const fs::path image = [] {
    const fs::path dir = fs::temp_directory_path() / ("lumo-bench-image-" + std::to_string(::getpid()));
    const fs::path src = dir / "src";
    std::string block(64 * 1024, 'x');
    for (int i = 0; i < kFiles; ++i) {
      fs::create_directories(src / ("Unit" + std::to_string(i / 100)));
      std::ofstream(src / ("Unit" + std::to_string(i / 100)) / ("Page" + std::to_string(i) + ".htm"), std::ios::binary)
          << block;
    }
    {
      std::ofstream big(src / "Movie.mpg", std::ios::binary);
      for (int i = 0; i < 1024; ++i) big << block;
    }
    const fs::path iso = dir / "bench.iso";
    const std::string command =
        "xorriso -as mkisofs -quiet -R -J -o '" + iso.string() + "' '" + src.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) std::abort();
    fs::remove_all(src);
    std::atexit([] { fs::remove_all(Image().parent_path()); });
    return iso;
  }();
  return image;
}

void BM_IndexImage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CTitleImage::Open(Image(), nullptr));
}
BENCHMARK(BM_IndexImage)->Unit(benchmark::kMillisecond);

// Reads one 64 KB page: the first of the image, one in the middle, the last.
void BM_ReadPage(benchmark::State& state) {
  AddTitleImage(CTitleImage::Open(Image(), nullptr));
  const int i = static_cast<int>(state.range(0));
  const std::string path = Image().string() + "/unit" + std::to_string(i / 100) + "/page" + std::to_string(i) + ".HTM";
  for (auto _ : state) {
    auto bytes = ReadFileBytes(path);
    if (!bytes || bytes->size() != 64 * 1024) state.SkipWithError("not read");
  }
  CloseTitleImages();
}
BENCHMARK(BM_ReadPage)->Arg(0)->Arg(kFiles / 2)->Arg(kFiles - 1)->Unit(benchmark::kMillisecond);

// Takes the 64 MB file out into a folder (as for a program or a sound), each time anew.
void BM_ExtractLargeFile(benchmark::State& state) {
  AddTitleImage(CTitleImage::Open(Image(), nullptr));
  const fs::path out = Image().parent_path() / "extracted";
  SetTitleExtractionFolder(out.string());
  for (auto _ : state) {
    fs::remove_all(out);
    if (!MaterializeTitleFile(Image().string() + "/movie.mpg")) state.SkipWithError("not extracted");
  }
  SetTitleExtractionFolder("");
  CloseTitleImages();
}
BENCHMARK(BM_ExtractLargeFile)->Unit(benchmark::kMillisecond);

}  // namespace
