// The profile reader on a large AddIn.ini: 1000 plug-ins, padded to just under the size limit
// (about 4 MB), UTF-8 and GBK. ReadPluginRegistry asks 4001 values; it reads the file once.
// BM_Profile_OneValue is one value asked of the same file on its own (a reading of its own),
// which is what each of those 4001 values cost when every value read the file again.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/profile.h"
#include "framework/text.h"
#include "plugins/plugin_registry.h"

using namespace lumo;

namespace {

namespace fs = std::filesystem;

// A Component folder holding the registry, removed at exit.
class LargeRegistry {
 public:
  explicit LargeRegistry(bool gbk) {
    dir_ = fs::temp_directory_path() / ("lumo-bench-profile-" + std::to_string(::getpid()) + (gbk ? "-gbk" : ""));
    fs::create_directories(dir_ / "Component");
    std::string text = "[插件数目]\n插件数目=1000\n[插件列表]\n";
    for (int i = 0; i < 1000; ++i) text += std::to_string(i) + "=插件" + std::to_string(i) + "\n";
    const std::string padding = ";" + std::string(3800, '-') + "\n";
    for (int i = 0; i < 1000; ++i) {
      const std::string n = std::to_string(i);
      text += "[插件" + n + "]\nDLL文件名=p" + n + ".so\nDLL对应的初始化文件=p" + n + ".ini\nDLL处理的协议=p" + n +
              ";\n" + padding;
    }
    if (gbk) text = Utf8ToGbk(text);
    bytes_ = text.size();
    std::ofstream(dir_ / "Component" / "AddIn.ini", std::ios::binary) << text;
  }
  ~LargeRegistry() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string BasePath() const { return (dir_ / "Component").string(); }
  std::string File() const { return (dir_ / "Component" / "AddIn.ini").string(); }
  size_t Bytes() const { return bytes_; }

 private:
  fs::path dir_;
  size_t bytes_ = 0;
};

void ReadRegistry(benchmark::State& state, bool gbk) {
  LargeRegistry registry(gbk);
  if (registry.Bytes() > kMaxProfileBytes) state.SkipWithError("registry over the size limit");
  for (auto _ : state) {
    auto records = ReadPluginRegistry(registry.BasePath());
    if (records.size() != 1000) state.SkipWithError("wrong record count");
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * registry.Bytes()));
  state.counters["file_MB"] = static_cast<double>(registry.Bytes()) / 1e6;
}

void OneValue(benchmark::State& state, bool gbk) {
  LargeRegistry registry(gbk);
  for (auto _ : state)
    benchmark::DoNotOptimize(GetPrivateProfileString("插件999", kProtocolKey, "", registry.File(), 254));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * registry.Bytes()));
}

void BM_ReadPluginRegistry_1000Entries(benchmark::State& state) { ReadRegistry(state, false); }
void BM_ReadPluginRegistry_1000Entries_Gbk(benchmark::State& state) { ReadRegistry(state, true); }
void BM_Profile_OneValue(benchmark::State& state) { OneValue(state, false); }
void BM_Profile_OneValue_Gbk(benchmark::State& state) { OneValue(state, true); }

}  // namespace

BENCHMARK(BM_ReadPluginRegistry_1000Entries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPluginRegistry_1000Entries_Gbk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_OneValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_OneValue_Gbk)->Unit(benchmark::kMillisecond);
