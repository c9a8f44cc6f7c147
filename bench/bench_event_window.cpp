// The plug-in event window under a flood: one plug-in thread posts 100,000 write requests (or
// navigate requests, posting again when refused) while the UI thread handles them on the fake
// platform. Each handled request waits for the "engine" the way the real browser does, by
// running the UI loop, so a request that started inside another would show as nesting.
// Counters: requests handled, deepest nesting, most requests waiting at once, writes merged,
// posts refused, and the growth of the process's peak resident memory during the run.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fake_platform.h"
#include "plugins/plugin_event_target.h"
#include "plugins/plugin_event_window.h"

using namespace lumo;

namespace {

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class WaitingBrowser : public test::StubBrowser {
 public:
  explicit WaitingBrowser(test::FakePlatform& platform) : platform_(platform) {}
  using CWebBrowser2::Navigate;
  void Navigate(const std::string&, bool) override { Wait(); }
  bool Write(const std::string&) override {
    Wait();
    return true;
  }

  size_t handled = 0;
  int depth = 0;
  int deepest = 0;

 private:
  void Wait() {
    ++handled;
    if (++depth > deepest) deepest = depth;
    platform_.loop.RunPending();
    --depth;
  }
  test::FakePlatform& platform_;
};

class Target : public IPluginEventTarget {
 public:
  explicit Target(CWebBrowser2& browser) : browser_(browser) {}
  CWebBrowser2* TargetBrowser() override { return &browser_; }
  void SetHighlightTerms(const std::vector<std::string>&) override {}

 private:
  CWebBrowser2& browser_;
};

void Flood(benchmark::State& state, unsigned message) {
  constexpr int kPosts = 100000;
  std::vector<std::string> texts(kPosts);
  std::vector<lumo_url_record> urls(kPosts);
  for (int i = 0; i < kPosts; ++i) {
    texts[i] = "<p>answer " + std::to_string(i) + "</p>";
    urls[i] = {texts[i].c_str(), 0};
  }
  lumo_navigate_request request{"", LUMO_NAVIGATE_PLAIN};
  const long rssBefore = PeakRssKb();
  for (auto _ : state) {
    test::FakePlatform platform;
    WaitingBrowser browser(platform);
    Target target(browser);
    CPluginEventWindow window([] { return std::string("D:\\t\\Component"); });
    window.SetEventTarget([&]() -> IPluginEventTarget* { return &target; });
    lumo_event_window* handle = window.PluginHandle();
    platform.loop.RunWhile([&] {
      for (int i = 0; i < kPosts; ++i) {
        const bool write = message == LUMO_WM_WRITE;
        while (
            !handle->post(handle, message,
                          write ? reinterpret_cast<uintptr_t>(texts[i].c_str()) : reinterpret_cast<uintptr_t>(&request),
                          write ? 0 : reinterpret_cast<intptr_t>(&urls[i])))
          std::this_thread::yield();
      }
    });
    const CPluginEventWindow::QueueStats stats = window.Stats();
    state.counters["handled"] = static_cast<double>(browser.handled);
    state.counters["deepest"] = browser.deepest;
    state.counters["peak_waiting"] = static_cast<double>(stats.peak);
    state.counters["merged"] = static_cast<double>(stats.coalesced);
    state.counters["refused"] = static_cast<double>(stats.refused);
  }
  state.counters["rss_growth_kb"] = static_cast<double>(PeakRssKb() - rssBefore);
  state.SetItemsProcessed(state.iterations() * kPosts);
}

void BM_FloodOfWrites(benchmark::State& state) { Flood(state, LUMO_WM_WRITE); }
void BM_FloodOfNavigations(benchmark::State& state) { Flood(state, LUMO_WM_NAVIGATE); }

}  // namespace

BENCHMARK(BM_FloodOfWrites)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FloodOfNavigations)->Unit(benchmark::kMillisecond)->Iterations(3);
