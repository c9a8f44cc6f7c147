// The dispatcher's own cost for an ordinary navigation: CMainBrowserDlg::OnBeforeNavigate2 for a
// page of 100 KB and of 5 MB, the reading of its title included, in a main window running on the fake
// platform. The address is a file URL as the engine reports it; the title lies below the
// system's temporary folder, so the case-blind lookup of the upper-cased address walks real
// folders.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fake_platform.h"
#include "mainwindow/main_browser_dlg.h"
#include "shell/shell_context.h"
#include "windows/window_stack.h"

using namespace lumo;

namespace {

struct Title {
  Title() {
    root = std::filesystem::temp_directory_path() / ("lumo-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "Unit1");
    Write("start.htm", "<html><head><title>Start</title></head><body>start</body></html>");
    Write("Unit1/C_02.htm", Page("Lesson two", 100 * 1024, false));
    Write("Unit1/C_03.htm", Page("\xbf\xce\xce\xc4", 100 * 1024, true));  // GBK: 课文
    Write("Unit1/C_04.htm", Page("Lesson four", 5 * 1024 * 1024, false));
    Write("Unit1/C_05.htm", Page("\xbf\xce\xce\xc4", 5 * 1024 * 1024, true));
  }
  ~Title() { std::filesystem::remove_all(root); }

  static std::string Page(const std::string& title, size_t bytes, bool gbk) {
    std::string html = "<HTML>\r\n<HEAD>\r\n<TITLE>" + title + "</TITLE>\r\n</HEAD>\r\n<BODY>\r\n";
    const std::string line = gbk ? "<p>\xd2\xbb\xb6\xfe\xc8\xfd text of the lesson, <b>chapter</b> two.</p>\r\n"
                                 : "<p>One two three, text of the lesson, <b>chapter</b> two.</p>\r\n";
    while (html.size() < bytes) html += line;
    return html + "</BODY>\r\n</HTML>\r\n";
  }
  void Write(const std::string& relative, const std::string& content) {
    std::ofstream(root / relative, std::ios::binary) << content;
  }
  std::string Folder() const { return root.string() + "/"; }

  std::filesystem::path root;
};

void Navigate(benchmark::State& state, const std::string& page) {
  static Title title;
  test::FakePlatform platform;
  AppContext() = ShellContext{};
  AppContext().programFolder = title.Folder();
  CMainBrowserDlg main;
  Windows().SetFirstMainWindow(&main);
  main.session.pageBaseDirectory = title.Folder();
  main.startPage = title.Folder() + "start.htm";
  main.screenWidth = 1024;
  main.configuredWidth = 1024;
  main.configuredHeight = 740;

  platform.loop.Post([&] {
    NavigationRequest request;
    request.url = "file://" + title.Folder() + page;
    request.fromTitlePage = true;
    for (auto _ : state) {
      bool cancel = false;
      main.OnBeforeNavigate2(*main.browser, request, cancel);
      benchmark::DoNotOptimize(cancel);
    }
    main.EndDialog(IDOK);
  });
  main.DoModal();
  AppContext() = ShellContext{};
}

void BM_Dispatch_OrdinaryPage_100KB(benchmark::State& state) { Navigate(state, "unit1/c_02.htm"); }
BENCHMARK(BM_Dispatch_OrdinaryPage_100KB)->Unit(benchmark::kMicrosecond);

void BM_Dispatch_OrdinaryPage_100KB_Gbk(benchmark::State& state) { Navigate(state, "unit1/c_03.htm"); }
BENCHMARK(BM_Dispatch_OrdinaryPage_100KB_Gbk)->Unit(benchmark::kMicrosecond);

// The same navigation to a page of 5 MB: the title reader takes only the page's head, so the
// cost stays that of the small page.
void BM_Dispatch_OrdinaryPage_5MB(benchmark::State& state) { Navigate(state, "unit1/c_04.htm"); }
BENCHMARK(BM_Dispatch_OrdinaryPage_5MB)->Unit(benchmark::kMicrosecond);

void BM_Dispatch_OrdinaryPage_5MB_Gbk(benchmark::State& state) { Navigate(state, "unit1/c_05.htm"); }
BENCHMARK(BM_Dispatch_OrdinaryPage_5MB_Gbk)->Unit(benchmark::kMicrosecond);

}  // namespace
