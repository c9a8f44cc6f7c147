// Test doubles of the platform: a UI loop that runs posted tasks when asked, windows that
// remember their placement, browsers that raise their events synchronously from Navigate and
// from simulated clicks, and recorders for media, shell, display and message boxes.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "controls/active_movie.h"
#include "controls/web_browser.h"
#include "framework/mci.h"
#include "framework/platform.h"
#include "framework/window.h"

namespace lumo::test {

// Thrown when a modal run has nothing left to do: the test forgot to script its end.
struct StuckModalRun : std::runtime_error {
  StuckModalRun() : std::runtime_error("modal run has no queued task and was not ended") {}
};

class FakeUiLoop : public IUiLoop {
 public:
  void Post(std::function<void()> task) override;
  void RunUntil(const std::function<bool()>& done) override;
  void Wakeup() override {}
  bool IsUiThread() const override { return std::this_thread::get_id() == uiThread_; }
  // Runs queued tasks until none is left (tasks posted meanwhile included).
  void RunPending();
  // Runs `work` on a thread of its own (a plug-in's, say) while this thread keeps running
  // queued tasks, as the UI thread does while it waits; returns when `work` has ended and the
  // tasks it posted have run.
  void RunWhile(const std::function<void()>& work);
  size_t Pending();
  // Drops the queued tasks without running them; answers how many there were.
  size_t Discard();

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::thread::id uiThread_ = std::this_thread::get_id();
};

class FakeWindowHost : public IWindowHost {
 public:
  explicit FakeWindowHost(CWnd& window, WindowSpec spec) : window(window), spec(std::move(spec)) {
    rect = {0, 0, this->spec.size.width, this->spec.size.height};
  }
  void SetWindowPos(const Rect& r) override { rect = r; }
  Rect GetWindowRect() const override { return rect; }
  void SetWindowText(const std::string& c) override { caption = c; }
  void SetTopmost(bool t) override { topmost = t; }
  void ShowAndRaise() override {
    shown = true;
    ++raised;
  }
  void PlaceControl(const Rect& r) override { control = r; }

  // Simulated input, routed as the platform routes it.
  bool PressKey(unsigned vk);
  void RequestClose();

  CWnd& window;
  WindowSpec spec;
  Rect rect;
  Rect control;
  std::string caption;
  bool topmost = false;
  bool shown = false;
  int raised = 0;
};

// A browser with a document that answers nothing: tests derive from it and override what
// they watch.
class StubBrowser : public CWebBrowser2 {
 public:
  using CWebBrowser2::Navigate;
  void Navigate(const std::string&, bool) override {}
  std::string LocationUrl() override { return "file:///page.htm"; }
  bool HasDocument() override { return true; }
  std::optional<std::string> GetTitle() override { return "page"; }
  std::optional<std::string> GetElementInnerHtml(const std::string&) override { return std::nullopt; }
  bool SetElementInnerHtml(const std::string&, const std::string&) override { return false; }
  std::optional<std::string> GetBodyInnerHtml() override { return std::nullopt; }
  bool SetBodyInnerHtml(const std::string&) override { return false; }
  std::optional<std::string> GetBodyOuterHtml() override { return std::nullopt; }
  std::optional<std::string> GetPlainText() override { return std::nullopt; }
  std::optional<std::string> GetSelectedText() override { return std::nullopt; }
  bool Write(const std::string&) override { return false; }
};

class FakeBrowser : public CWebBrowser2 {
 public:
  FakeBrowser(IWindowHost& host, IWebBrowserEvents& events, CWebBrowser2* related)
      : host(host), events(events), related(related) {}

  // Raises BeforeNavigate2 at once; when not cancelled the page "loads": the location changes,
  // NavigateComplete2 and DocumentComplete follow (unless autoComplete is false).
  using CWebBrowser2::Navigate;
  void Navigate(const std::string& url, bool fromTitlePage) override;
  // A link clicked in the shown page.
  bool Click(const std::string& url, bool fromTitlePage = true, const std::vector<unsigned char>* postData = nullptr);
  // Any navigation the engine raises, as it is given; true when it was not cancelled.
  bool Raise(const NavigationRequest& request);
  // Loads a page with the given DOM (as the engine would after a navigation).
  void LoadDocument(const std::string& url, std::map<std::string, std::string> elementsById, std::string body = "",
                    std::string title = "");

  std::string LocationUrl() override { return location; }
  bool HasDocument() override { return hasDocument; }
  std::optional<std::string> GetTitle() override;
  std::optional<std::string> GetElementInnerHtml(const std::string& id) override;
  bool SetElementInnerHtml(const std::string& id, const std::string& html) override;
  std::optional<std::string> GetBodyInnerHtml() override;
  bool SetBodyInnerHtml(const std::string& html) override;
  std::optional<std::string> GetBodyOuterHtml() override;
  std::optional<std::string> GetPlainText() override;
  std::optional<std::string> GetSelectedText() override;
  bool Write(const std::string& text) override;

  IWindowHost& host;
  IWebBrowserEvents& events;
  CWebBrowser2* related;
  std::vector<std::string> navigations;  // every Navigate() call, in order
  std::vector<bool> navigationRights;    // the fromTitlePage of each of them
  std::vector<std::string> loaded;       // addresses that were not cancelled
  std::vector<std::string> written;      // Write() texts
  std::string location;
  bool hasDocument = false;
  bool autoComplete = true;
  bool failBodyWrite = false;
  std::string title;
  std::string body;
  std::string selection;
  std::map<std::string, std::string> elements;
};

class FakeMediaPlayer : public CActiveMovie3 {
 public:
  explicit FakeMediaPlayer(std::vector<std::string>& log) : log(log) {}
  void SetFileName(const std::string& p) override { log.push_back("FileName=" + p); }
  void SetAutoStart(bool a) override { log.push_back(std::string("AutoStart=") + (a ? "true" : "false")); }
  void SetPlayCount(int c) override { log.push_back("PlayCount=" + std::to_string(c)); }
  void SetVolume(int v) override { log.push_back("Volume=" + std::to_string(v)); }
  void Run() override { log.push_back("Run"); }
  void Pause() override { log.push_back("Pause"); }
  void Stop() override { log.push_back("Stop"); }
  std::vector<std::string>& log;
};

// Every command fails with the invalid-device error unless a test installs a handler.
class FakeMci : public IMci {
 public:
  struct Call {
    MCIDEVICEID device;
    unsigned command;
    std::uint32_t flags;
    std::string element;  // MCI_OPEN's element name
    HWND callback;
  };
  MCIERROR SendCommand(MCIDEVICEID device, unsigned command, std::uint32_t flags, void* params) override;
  bool GetErrorString(MCIERROR error, std::string& text) override;
  std::vector<Call> calls;
  std::function<MCIERROR(MCIDEVICEID, unsigned, std::uint32_t, void*)> handler;
};

class FakeShell : public IShell {
 public:
  bool OpenDocument(const std::string& path) override {
    opened.push_back(path);
    return true;
  }
  bool Spawn(const std::vector<std::string>& argv, const std::string& dir) override {
    spawned.push_back(argv);
    spawnDirs.push_back(dir);
    return true;
  }
  bool ExploreFolder(const std::string& path) override {
    explored.push_back(path);
    return true;
  }
  std::vector<std::string> opened, explored, spawnDirs;
  std::vector<std::vector<std::string>> spawned;
};

class FakeDisplay : public IDisplayMode {
 public:
  std::optional<DisplayMode> Current() override { return current; }
  bool Change(int w, int h) override;
  bool Restore(const DisplayMode& m) override {
    restored.push_back(m);
    current = m;
    return true;
  }
  bool CanChange(int, int) override { return offersStageMode; }
  bool CanPlaceWindows() override { return placesWindows; }
  bool ShowStage(Size stage, bool windowed) override {
    stages.push_back({stage, windowed});
    return stageShown;
  }
  std::optional<DisplayMode> current = DisplayMode{1024, 768, "1024x768"};
  bool canChange = true;
  bool offersStageMode = true;  // CanChange's answer (Change itself follows canChange)
  bool placesWindows = true;
  bool stageShown = true;
  struct Stage {
    Size size;
    bool windowed = false;
  };
  std::vector<Stage> stages;  // every ShowStage
  std::vector<std::pair<int, int>> changes;
  std::vector<DisplayMode> restored;
};

class FakePlatform : public IPlatform {
 public:
  FakePlatform();  // installs itself as the process's platform
  ~FakePlatform() override;

  IUiLoop& Loop() override { return loop; }
  std::unique_ptr<IWindowHost> CreateWindowHost(CWnd& window, const WindowSpec& spec) override;
  std::unique_ptr<CWebBrowser2> CreateBrowser(IWindowHost& host, IWebBrowserEvents& events,
                                              CWebBrowser2* related) override;
  std::unique_ptr<CActiveMovie3> CreateMediaPlayer() override;
  std::unique_ptr<IVideoPlayer> CreateVideoPlayer(IWindowHost& host, IVideoPlayerEvents& events) override {
    return videoPlayers ? videoPlayers(host, events) : nullptr;
  }
  IMci& Mci() override { return mci; }
  IDisplayMode& Display() override { return display; }
  IShell& Shell() override { return shell; }
  Size ScreenSize() override { return screen; }
  int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, unsigned type) override;
  void MessageBeep(unsigned type) override { beeps.push_back(type); }
  std::optional<std::string> SaveFileDialog(const SaveFileRequest& request) override;

  // The most recently created window host / browser still alive, in creation order.
  FakeWindowHost* HostOf(CWnd& window);
  FakeBrowser* LastBrowser() { return browsers.empty() ? nullptr : browsers.back(); }

  FakeUiLoop loop;
  FakeMci mci;
  FakeShell shell;
  FakeDisplay display;
  Size screen{1024, 768};
  std::vector<FakeWindowHost*> hosts;  // live hosts
  std::vector<FakeBrowser*> browsers;  // live browsers
  std::vector<std::string> mediaLog;   // calls on every media player created
  // Makes the video controls of media windows; none when empty.
  std::function<std::unique_ptr<IVideoPlayer>(IWindowHost&, IVideoPlayerEvents&)> videoPlayers;
  struct Box {
    std::string text, caption;
    unsigned type;
    CWnd* owner = nullptr;
  };
  std::vector<Box> messageBoxes;
  int questionAnswer = IDNO;  // what a MB_YESNO box answers
  std::vector<unsigned> beeps;
  std::vector<SaveFileRequest> saveRequests;
  std::optional<std::string> saveAnswer;
};

}  // namespace lumo::test
