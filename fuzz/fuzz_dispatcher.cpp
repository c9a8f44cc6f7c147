// The main window's command-link dispatcher (CMainBrowserDlg::OnBeforeNavigate2) driven with
// arbitrary addresses on the fake platform. A small title lies in the folder "title/" of the
// working directory (the process's scratch folder, so that the case-blind lookup of the
// upper-cased addresses reads small folders only); the sample plug-in is registered for its
// protocol when it was built next to this target.
//
// Input: one address per line (at most 4), clicked in the shown page in order; a line that
// begins with "!" is clicked as a link from outside the title's pages. The first byte also
// picks which windows end with result 1. Every window that the addresses open
// (popups, nested main windows, the exit window) is run and ended when it has nothing left to
// do, with result 2, or with result 1 (act on it) for the first few, as a byte of the input
// chooses; so every keyword is driven, the window-opening ones included.
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "fake_platform.h"
#include "framework/dialog.h"
#include "framework/trace.h"
#include "fuzz_support.h"
#include "mainwindow/main_browser_dlg.h"
#include "plugins/plugin_event_target.h"
#include "plugins/plugin_manager.h"
#include "shell/shell_context.h"
#include "windows/window_stack.h"

using namespace lumo;

namespace {

constexpr const char* kTitleFolder = "title/";

// A UI loop whose modal runs never wait: when no task is left, the innermost window is ended.
class EndingLoop : public IUiLoop {
 public:
  void Post(std::function<void()> task) override {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  void RunUntil(const std::function<bool()>& done) override {
    while (!done()) {
      std::function<void()> task;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!tasks_.empty()) {
          task = std::move(tasks_.front());
          tasks_.pop_front();
        }
      }
      if (task) {
        task();
      } else if (CDialog* innermost = CDialog::ActiveDialog()) {
        innermost->EndDialog(actsLeft > 0 && (actPattern >> (actsLeft & 7) & 1) ? (--actsLeft, 1) : 2);
      } else {
        return;
      }
    }
  }
  void Wakeup() override {}
  bool IsUiThread() const override { return std::this_thread::get_id() == uiThread_; }
  // Runs what is still queued once no window is left (messages to dead windows are dropped).
  void Drain() {
    for (int i = 0; i < 10000; ++i) {
      std::function<void()> task;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  int actsLeft = 0;
  unsigned actPattern = 0;

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::thread::id uiThread_ = std::this_thread::get_id();
};

class FuzzPlatform : public test::FakePlatform {
 public:
  IUiLoop& Loop() override { return loop2; }
  EndingLoop loop2;
};

void WriteFile(const std::string& relative, const std::string& content) {
  std::filesystem::path p = std::filesystem::path(kTitleFolder) / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

CMainBrowserDlg* current = nullptr;

// Empties a record and gives its memory back (clear() keeps the capacity).
template <typename Container>
void Release(Container& c) {
  Container().swap(c);
}

struct Title {
  Title() {
    fuzz::EnterScratchFolder();
    WriteFile("start.htm", "<html><head><title>Start</title></head><body><p id=top1>m</p></body></html>");
    WriteFile("unit1/c_01.htm", "<html><head><title>One</title></head><body>one</body></html>");
    WriteFile("unit1/c_02.htm", "<html><head><title>Two</title></head><body>two</body></html>");
    WriteFile("unit1/C_index.htm", "<title>Index</title>");
    WriteFile("notes/note1.htm", "<title>Note</title><a href='POPUP:100.100.notes/note1.htm'>x</a>");
    WriteFile("out.htm", "<title>Out</title>");
    WriteFile("chinese/start.htm", "<title>zh</title>");
    WriteFile("English/start.htm", "<title>en</title>");
    WriteFile("midi/bg.mid", "MThd");
#ifdef LUMO_DEMO_PLUGIN
    std::filesystem::create_directories(std::string(kTitleFolder) + "Component");
    std::filesystem::copy_file(LUMO_DEMO_PLUGIN, std::string(kTitleFolder) + "Component/demo_plugin.so",
                               std::filesystem::copy_options::overwrite_existing);
    WriteFile("Component/demo.ini", "");
    WriteFile("Component/AddIn.ini",
              "[插件数目]\n插件数目=1\n[插件列表]\n0=DemoPlugin\n[DemoPlugin]\nDLL文件名=demo_plugin.so\n"
              "DLL对应的初始化文件=demo.ini\nDLL处理的协议=demo;\n");
    plugins.SetEventTarget([]() -> IPluginEventTarget* { return current; });
    plugins.LoadRegistry(std::string(kTitleFolder) + "Component");
#endif
  }
  CPluginManager plugins;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzPlatform* platform = new FuzzPlatform;
  static Title* title = new Title;
  std::string_view input(reinterpret_cast<const char*>(data), size);

  platform->loop2.actPattern = size ? data[0] : 0;
  platform->loop2.actsLeft = 3;
  // The trace's JSON writing sees the addresses too, on one input in eight (it costs half the
  // time of a run).
  if (size && (data[0] & 0x70) == 0x70) Trace::CaptureInMemory();
  AppContext() = ShellContext{};
  AppContext().programFolder = kTitleFolder;
#ifdef LUMO_DEMO_PLUGIN
  AppContext().plugins = &title->plugins;
#else
  (void)title;
#endif

  {
    CMainBrowserDlg main;
    Windows().SetFirstMainWindow(&main);
    current = &main;
    main.session.pageBaseDirectory = kTitleFolder;
    main.startPage = std::string(kTitleFolder) + "start.htm";
    main.session.music.backgroundMusicPath = std::string(kTitleFolder) + "midi/bg.mid";
    main.screenWidth = 1024;
    main.screenHeight = 768;
    main.configuredWidth = 1024;
    main.configuredHeight = 740;
    main.rightButtonFlag = true;

    // One task per address, as the engine raises one event per navigation; a task that runs
    // after the window has gone does nothing.
    std::string_view rest = input;
    for (int line = 0; line < 4 && !rest.empty(); ++line) {
      size_t eol = rest.find('\n');
      std::string url(rest.substr(0, eol));
      rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
      bool fromTitle = !(url.size() && url[0] == '!');
      if (!fromTitle) url.erase(0, 1);
      CMainBrowserDlg* target = &main;
      platform->loop2.Post([target, url, fromTitle] {
        if (current != target || !target->browser) return;
        static_cast<test::FakeBrowser*>(target->browser.get())->Click(url, fromTitle);
      });
    }
    main.DoModal();
    current = nullptr;
  }
  platform->loop2.Drain();
  Trace::CaptureInMemory();  // drops the lines captured in this run
  Trace::Close();
  AppContext() = ShellContext{};
  // What the run recorded goes within the run, so that libFuzzer's leak check, which looks
  // for runs that allocate more than they free, stays quiet unless memory really is lost.
  Release(platform->mediaLog);
  Release(platform->messageBoxes);
  Release(platform->beeps);
  Release(platform->saveRequests);
  Release(platform->mci.calls);
  platform->shell = test::FakeShell{};
  return 0;
}
