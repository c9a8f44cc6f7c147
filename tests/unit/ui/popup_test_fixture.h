// Popups run modally on the fake platform over a main window that is not itself running: the
// main window gets a browser (showing a page with the music indicator "top1") and a media
// control by hand, so the popup's effects on it can be read back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "framework/trace.h"
#include "mainwindow/main_browser_dlg.h"
#include "shell/shell_context.h"
#include "windows/popup_browser_dlg.h"
#include "windows/window_stack.h"

namespace lumo::test {

// Records what reaches the main window's browser; lets everything through.
class RecordingEvents : public IWebBrowserEvents {
 public:
  void OnBeforeNavigate2(CWebBrowser2&, const NavigationRequest& request, bool&) override {
    urls.push_back(request.url);
  }
  std::vector<std::string> urls;
};

// A plain window with a platform window at a chosen place: a parent or opener to centre on.
class PlacedWindow : public CWnd {
 public:
  explicit PlacedWindow(Rect rect) {
    CreateHost({"PlacedWindow", {rect.width, rect.height}, nullptr, false});
    Host()->SetWindowPos(rect);
  }
};

class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Trace::CaptureInMemory();
    AppContext() = ShellContext{};
    AppContext().programFolder = "/title/";
    main.session.pageBaseDirectory = "D:\\t\\";
    main.session.currentPagePath = "unit1/p1.htm";
    main.configuredWidth = 1024;
    main.configuredHeight = 740;
    main.screenWidth = 1024;
    main.screenHeight = 768;
    main.session.music.media = platform.CreateMediaPlayer();
    mainHost = std::make_unique<FakeWindowHost>(main, WindowSpec{"CMainBrowserDlg", {1024, 744}, nullptr, false});
    main.browser = platform.CreateBrowser(*mainHost, mainEvents, nullptr);
    MainBrowser().LoadDocument("file:///D:/t/unit1/p1.htm", {{"top1", "<b>Music</b>"}});
    main.lastDispatch = main.browser.get();
  }

  void TearDown() override { AppContext() = ShellContext{}; }

 public:
  FakeBrowser& MainBrowser() { return *static_cast<FakeBrowser*>(main.browser.get()); }
  static FakeBrowser& BrowserOf(CPopupBrowserDlg& popup) { return *static_cast<FakeBrowser*>(popup.browser.get()); }
  // The browser of the innermost running popup.
  static FakeBrowser& Inner() { return BrowserOf(*Windows().InnermostPopup()); }

 protected:
  // A popup as the main window's POPUP: (hand-back) or NEWWIN: (not) makes it.
  void Configure(CPopupBrowserDlg& popup, bool handBack, int w = 400, int h = 300, const std::string& rel = "a.htm") {
    popup.mainWindow = &main;
    popup.request.pageBaseDirectory = main.session.pageBaseDirectory;
    popup.request.page = main.session.pageBaseDirectory + rel;
    popup.request.width = w;
    popup.request.height = h;
    popup.request.handBack = handBack ? 1 : 0;
    popup.opener = &main;
  }

  // Posts the steps (each runs inside the modal run, in order) and runs the popup. Steps
  // that the run did not reach are dropped (they would touch a closed popup) and reported.
  int Run(CPopupBrowserDlg& popup, std::vector<std::function<void()>> steps) {
    for (auto& step : steps) platform.loop.Post(step);
    int result = popup.DoModal();
    EXPECT_EQ(platform.loop.Discard(), 0u) << "the popup ended before all steps ran";
    return result;
  }

  // Trace lines of one event.
  static std::vector<std::string> Events(const std::string& name) {
    std::vector<std::string> lines;
    for (const std::string& line : Trace::Captured())
      if (line.find("\"ev\":\"" + name + "\"") != std::string::npos) lines.push_back(line);
    return lines;
  }
  static bool Traced(const std::string& name, const std::string& part) {
    auto lines = Events(name);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  // MCI commands sent so far, by number.
  std::vector<unsigned> MciCommands() {
    std::vector<unsigned> out;
    for (auto& c : platform.mci.calls) out.push_back(c.command);
    return out;
  }

  FakePlatform platform;
  RecordingEvents mainEvents;
  std::unique_ptr<FakeWindowHost> mainHost;
  CMainBrowserDlg main;
};

}  // namespace lumo::test
