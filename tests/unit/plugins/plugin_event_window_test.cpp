#include "plugins/plugin_event_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "fake_platform.h"
#include "framework/dialog.h"
#include "framework/file_system.h"
#include "plugin_test_support.h"
#include "plugins/application_status_access.h"
#include "plugins/plugin_manager.h"

namespace lumo {
namespace {

using test::RecordingTarget;

struct PathCase {
  const char* base;
  const char* url;
  std::int32_t kind;
  const char* expected;  // null: nothing happens
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.base << " + " << c.url << " (kind " << c.kind << ")"; }

class NavigateRequestTest : public ::testing::TestWithParam<PathCase> {};

// The request goes through the real window: posted, then handled by the loop.
TEST_P(NavigateRequestTest, OpensThePathInTheTargetBrowser) {
  const PathCase& c = GetParam();
  test::FakePlatform platform;
  RecordingTarget target;
  CPluginEventWindow window([&] { return std::string(c.base); });
  window.SetEventTarget([&]() -> IPluginEventTarget* { return &target; });

  lumo_navigate_request request{"", c.kind};
  lumo_url_record url{c.url, 0};
  ASSERT_TRUE(window.PluginHandle()->post(window.PluginHandle(), LUMO_WM_NAVIGATE,
                                          reinterpret_cast<uintptr_t>(&request), reinterpret_cast<intptr_t>(&url)));
  platform.loop.RunPending();
  if (c.expected == nullptr) {
    EXPECT_TRUE(target.recording.log.empty());
    return;
  }
  std::vector<std::string> expected;
  if (c.kind == LUMO_NAVIGATE_HIGHLIGHT) expected.push_back("H 0");
  expected.push_back(std::string("N ") + c.expected);
  EXPECT_EQ(target.recording.log, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NavigateRequestTest,
    ::testing::Values(PathCase{"D:\\title\\Component", "pages/a.htm", 1, "D:\\title\\pages\\a.htm"},
                      PathCase{"D:\\title\\Component", "pages/a.htm", 3, "D:\\title\\pages\\a.htm"},
                      PathCase{"D:\\title\\Component", "pages/a.htm", 0, nullptr},
                      PathCase{"D:\\title\\Component", "pages/a.htm", -5, nullptr},
                      PathCase{"D:\\Component\\title\\Component", "a.htm", 1, "D:\\title\\a.htm"},
                      PathCase{"/home/u/title\\Component", "pages/a.htm", 1, "\\home\\u\\title\\pages\\a.htm"},
                      PathCase{"D:\\title\\Component", "a.htm$T$", 1, "D:\\title\\a.htm$T$"},
                      PathCase{"D:\\title\\Component", "a.htm$T$", 2, "NEWWIN:T.D:\\title\\a.htm#T#"},
                      PathCase{"D:\\title\\Component", "a.htm#Topic#", 2, "NEWWIN:Topic.D:\\title\\a.htm#Topic#"},
                      PathCase{"D:\\title\\Component", "a.htm$T", 2, "D:\\title\\a.htm#T"},
                      PathCase{"D:\\title\\Component", "a.htm$$", 2, "D:\\title\\a.htm##"},
                      PathCase{"D:\\title\\component", "a.htm", 1, "D:\\title\\component\\a.htm"}));

TEST(NavigateRequest, SearchTermsBecomeTheHighlightListBeforeNavigating) {
  test::FakePlatform platform;
  RecordingTarget target;
  CPluginEventWindow window([] { return std::string("D:\\title\\Component"); });
  window.SetEventTarget([&]() -> IPluginEventTarget* { return &target; });
  lumo_navigate_request request{"+apple -pear banana +(kiwi|lime) +(fig)", LUMO_NAVIGATE_HIGHLIGHT};
  lumo_url_record url{"result.htm", 0};
  window.OnNavigateRequest(&request, &url);
  ASSERT_EQ(target.highlightCalls.size(), 1u);
  EXPECT_EQ(target.highlightCalls[0], (std::vector<std::string>{"apple", "fig"}));
  EXPECT_EQ(target.recording.log, (std::vector<std::string>{"H 2", "N D:\\title\\result.htm"}));

  // Other kinds leave the highlight list alone.
  request.kind = 1;
  window.OnNavigateRequest(&request, &url);
  EXPECT_EQ(target.highlightCalls.size(), 1u);
}

TEST(NavigateRequest, ThePathFindsThePageOnDisk) {
  test::TitleWithComponents title;
  test::WriteFile(title.Title() / "pages" / "a.htm", "<p>a</p>");
  std::string path = CPluginEventWindow::BuildNavigatePath(title.BasePath(), "Pages/A.HTM", false);
  auto resolved = ResolvePath(path);
  ASSERT_TRUE(resolved.has_value()) << path;
  EXPECT_EQ(*resolved, title.Title() / "pages" / "a.htm");
}

TEST(EventWindow, BadRequestsAreDroppedWithoutHarm) {
  test::FakePlatform platform;
  RecordingTarget target;
  CPluginEventWindow window([] { return std::string("D:\\t\\Component"); });
  lumo_event_window* handle = window.PluginHandle();
  lumo_navigate_request request{nullptr, LUMO_NAVIGATE_HIGHLIGHT};

  // No target yet: ignored.
  lumo_url_record url{"a.htm", 0};
  EXPECT_EQ(
      handle->post(handle, LUMO_WM_NAVIGATE, reinterpret_cast<uintptr_t>(&request), reinterpret_cast<intptr_t>(&url)),
      1);
  platform.loop.RunPending();
  window.SetEventTarget([&]() -> IPluginEventTarget* { return &target; });

  // Null records and texts.
  handle->post(handle, LUMO_WM_NAVIGATE, 0, 0);
  handle->post(handle, LUMO_WM_NAVIGATE, reinterpret_cast<uintptr_t>(&request), 0);
  handle->post(handle, LUMO_WM_WRITE, 0, 0);
  // Messages other than the two requests are refused.
  EXPECT_EQ(handle->post(handle, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(handle->post(handle, LUMO_WM_WRITE + 1, 0, 0), 0);
  EXPECT_EQ(handle->post(nullptr, LUMO_WM_WRITE, 0, 0), 0);
  lumo_url_record noPage{nullptr, 0};
  handle->post(handle, LUMO_WM_NAVIGATE, reinterpret_cast<uintptr_t>(&request), reinterpret_cast<intptr_t>(&noPage));
  platform.loop.RunPending();
  EXPECT_TRUE(target.recording.log.empty());

  // A null search text highlights nothing.
  handle->post(handle, LUMO_WM_NAVIGATE, reinterpret_cast<uintptr_t>(&request), reinterpret_cast<intptr_t>(&url));
  platform.loop.RunPending();
  EXPECT_EQ(target.recording.log, (std::vector<std::string>{"H 0", "N D:\\t\\a.htm"}));

  // The target has no browser: the request is dropped.
  target.recording.log.clear();
  target.browser = nullptr;
  handle->post(handle, LUMO_WM_WRITE, reinterpret_cast<uintptr_t>("x"), 0);
  platform.loop.RunPending();
  EXPECT_TRUE(target.recording.log.empty());
}

TEST(WriteRequest, WritesIntoTheShownDocument) {
  test::FakePlatform platform;
  RecordingTarget target;
  CPluginManager host;
  host.SetEventTarget([&]() -> IPluginEventTarget* { return &target; });
  const std::string empty;
  const std::string text = "<b>答案</b>";
  CWnd::PostMessage(host.EventWindow(), WM_PLUGIN_WRITE, reinterpret_cast<WPARAM>(text.c_str()), 0);
  CWnd::PostMessage(host.EventWindow(), WM_PLUGIN_WRITE, reinterpret_cast<WPARAM>(empty.c_str()), 0);
  platform.loop.RunPending();
  EXPECT_EQ(target.recording.log, (std::vector<std::string>{"W <b>答案</b>", "W "}));

  // No document: nothing is written.
  target.recording.hasDocument = false;
  CWnd::PostMessage(host.EventWindow(), WM_PLUGIN_WRITE, reinterpret_cast<WPARAM>(text.c_str()), 0);
  platform.loop.RunPending();
  EXPECT_EQ(target.recording.log.size(), 2u);
}

// A plug-in host with its event window, whose requests reach a recording target.
class HostNavigateRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.SetEventTarget([&]() -> IPluginEventTarget* { return &target; });
    host.LoadRegistry(title.BasePath());
  }

  test::FakePlatform platform;
  RecordingTarget target;
  CPluginManager host;
  test::TitleWithComponents title;
};

// The dispatcher's own navigate request (its MTDW: link) uses the same records.
TEST_F(HostNavigateRequest, TheDispatcherPostsToTheEventWindowHandle) {
  lumo_navigate_request request{"Quorvane", 1};
  lumo_url_record url{"CHAPTER1/PAGE.HTM", 0};
  CWnd::PostMessage(host.EventWindow(), WM_PLUGIN_NAVIGATE, reinterpret_cast<WPARAM>(&request),
                    reinterpret_cast<LPARAM>(&url));
  platform.loop.RunPending();
  std::string expected = title.Title().string() + "\\CHAPTER1\\PAGE.HTM";
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_EQ(target.recording.log, std::vector<std::string>{"N " + expected});
}

// A browser whose writes and navigations wait for the engine the way the real one does: the
// UI loop runs meanwhile (`whileWaiting` posts, then the loop's pending tasks are run).
class WaitingBrowser : public test::RecordingBrowser {
 public:
  explicit WaitingBrowser(test::FakePlatform& platform) : platform_(platform) {}
  using CWebBrowser2::Navigate;
  void Navigate(const std::string& url, bool) override { Wait("N " + url.substr(url.rfind('\\') + 1)); }
  bool Write(const std::string& text) override {
    Wait("W " + text);
    return true;
  }
  std::function<void(const std::string&)> whileWaiting;

 private:
  void Wait(const std::string& what) {
    log.push_back(what + " begins");
    if (whileWaiting) whileWaiting(what);
    platform_.loop.RunPending();
    log.push_back(what + " ends");
  }
  test::FakePlatform& platform_;
};

struct NestingCase {
  unsigned first;   // the request whose wait lets the loop run
  unsigned second;  // posted while the first one waits
};
void PrintTo(const NestingCase& c, std::ostream* os) {
  *os << (c.first == LUMO_WM_WRITE ? "write" : "navigate") << " then "
      << (c.second == LUMO_WM_WRITE ? "write" : "navigate");
}

class RequestNestingTest : public ::testing::TestWithParam<NestingCase> {};

// The second request runs after the first has ended, not inside its wait.
TEST_P(RequestNestingTest, ARequestPostedDuringAnotherOnesWaitRunsAfterIt) {
  const NestingCase& c = GetParam();
  test::FakePlatform platform;
  WaitingBrowser browser(platform);
  RecordingTarget target;
  target.browser = &browser;
  CPluginEventWindow window([] { return std::string("D:\\t\\Component"); });
  window.SetEventTarget([&]() -> IPluginEventTarget* { return &target; });
  lumo_event_window* handle = window.PluginHandle();

  lumo_navigate_request request{"", LUMO_NAVIGATE_PLAIN};
  lumo_url_record urls[] = {{"one.htm", 0}, {"two.htm", 0}};
  const char* texts[] = {"one", "two"};
  auto post = [&](unsigned message, int i) {
    if (message == LUMO_WM_WRITE) return handle->post(handle, message, reinterpret_cast<uintptr_t>(texts[i]), 0);
    return handle->post(handle, message, reinterpret_cast<uintptr_t>(&request), reinterpret_cast<intptr_t>(&urls[i]));
  };
  int posted = 0;
  browser.whileWaiting = [&](const std::string&) {
    if (posted++ == 0) {
      EXPECT_EQ(post(c.second, 1), 1);
    }
  };
  ASSERT_EQ(post(c.first, 0), 1);
  platform.loop.RunPending();

  auto name = [](unsigned message, const char* what) {
    return std::string(message == LUMO_WM_WRITE ? "W " : "N ") + what;
  };
  std::string first = name(c.first, c.first == LUMO_WM_WRITE ? "one" : "one.htm");
  std::string second = name(c.second, c.second == LUMO_WM_WRITE ? "two" : "two.htm");
  EXPECT_EQ(browser.log,
            (std::vector<std::string>{first + " begins", first + " ends", second + " begins", second + " ends"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RequestNestingTest,
                         ::testing::Values(NestingCase{LUMO_WM_WRITE, LUMO_WM_WRITE},
                                           NestingCase{LUMO_WM_WRITE, LUMO_WM_NAVIGATE},
                                           NestingCase{LUMO_WM_NAVIGATE, LUMO_WM_WRITE},
                                           NestingCase{LUMO_WM_NAVIGATE, LUMO_WM_NAVIGATE}));

// A plug-in thread reads the page while a request waits for the engine: its read, handed to
// the UI thread, is answered inside that wait, but the write the thread posts next still waits
// until the running request has ended.
TEST(EventWindow, AWritePostedAfterADocumentReadDoesNotStartInsideTheRunningRequest) {
  test::FakePlatform platform;
  WaitingBrowser browser(platform);
  browser.title = "The page";
  RecordingTarget target;
  target.browser = &browser;
  CApplicationStatusAccess status;
  status.AttachBrowser(&browser);
  CPluginEventWindow window([] { return std::string("D:\\t\\Component"); });
  window.SetEventTarget([&]() -> IPluginEventTarget* { return &target; });
  lumo_event_window* handle = window.PluginHandle();
  static const char* first = "first";
  static const char* second = "second";
  std::optional<std::string> read;
  browser.whileWaiting = [&](const std::string& what) {
    if (what != "W first") return;
    // The engine wait: the UI loop keeps running until the plug-in thread is through.
    platform.loop.RunWhile([&] {
      read = status.HostTitle();
      handle->post(handle, LUMO_WM_WRITE, reinterpret_cast<uintptr_t>(second), 0);
    });
  };
  handle->post(handle, LUMO_WM_WRITE, reinterpret_cast<uintptr_t>(first), 0);
  platform.loop.RunPending();
  EXPECT_EQ(read, std::optional<std::string>("The page"));
  EXPECT_EQ(browser.log,
            (std::vector<std::string>{"W first begins", "W first ends", "W second begins", "W second ends"}));
}

// A window that a request opens (a NEWWIN: page runs a nested main window) is where the
// reader works: requests posted meanwhile run there instead of waiting for it to close.
TEST(EventWindow, RequestsGoOnInsideAWindowThatARequestOpened) {
  test::FakePlatform platform;
  RecordingTarget target;
  class OpeningBrowser : public test::RecordingBrowser {
   public:
    using CWebBrowser2::Navigate;
    void Navigate(const std::string& url, bool) override {
      log.push_back("open " + url);
      CDialog dialog("CMainBrowserDlg", {100, 100}, nullptr);
      opened(dialog);
      dialog.DoModal();
      log.push_back("closed");
    }
    std::function<void(CDialog&)> opened;
  } browser;
  target.browser = &browser;
  CPluginEventWindow window([] { return std::string("D:\\t\\Component"); });
  window.SetEventTarget([&]() -> IPluginEventTarget* { return &target; });
  lumo_event_window* handle = window.PluginHandle();
  lumo_navigate_request request{"", LUMO_NAVIGATE_PLAIN};
  lumo_url_record url{"a.htm", 0};
  static const char* text = "in the window";
  browser.opened = [&](CDialog& dialog) {
    handle->post(handle, LUMO_WM_WRITE, reinterpret_cast<uintptr_t>(text), 0);
    platform.loop.Post([&dialog] { dialog.EndDialog(IDOK); });
  };
  handle->post(handle, LUMO_WM_NAVIGATE, reinterpret_cast<uintptr_t>(&request), reinterpret_cast<intptr_t>(&url));
  platform.loop.RunPending();
  EXPECT_EQ(browser.log, (std::vector<std::string>{"open D:\\t\\a.htm", "W in the window", "closed"}));
}

// The queue keeps its bound: a write waiting right behind a write is replaced by it (a write
// replaces the document), a navigation is never merged, and a full queue refuses a post.
TEST(EventWindow, TheQueueMergesConsecutiveWritesAndRefusesWhenFull) {
  test::FakePlatform platform;
  RecordingTarget target;
  CPluginEventWindow window([] { return std::string("D:\\t\\Component"); });
  window.SetEventTarget([&]() -> IPluginEventTarget* { return &target; });
  window.SetQueueLimit(3);
  lumo_event_window* handle = window.PluginHandle();
  lumo_navigate_request request{"", LUMO_NAVIGATE_PLAIN};
  lumo_url_record pages[] = {{"a.htm", 0}, {"b.htm", 0}, {"c.htm", 0}};
  auto write = [&](const char* text) {
    return handle->post(handle, LUMO_WM_WRITE, reinterpret_cast<uintptr_t>(text), 0);
  };
  auto navigate = [&](int i) {
    return handle->post(handle, LUMO_WM_NAVIGATE, reinterpret_cast<uintptr_t>(&request),
                        reinterpret_cast<intptr_t>(&pages[i]));
  };
  EXPECT_EQ(write("1"), 1);
  EXPECT_EQ(navigate(0), 1);
  EXPECT_EQ(write("2"), 1);
  EXPECT_EQ(write("3"), 1);   // replaces "2"
  EXPECT_EQ(navigate(1), 0);  // three are waiting
  EXPECT_EQ(write("4"), 1);   // replaces "3": a merge needs no room
  CPluginEventWindow::QueueStats stats = window.Stats();
  EXPECT_EQ(stats.pending, 3u);
  EXPECT_EQ(stats.coalesced, 2u);
  EXPECT_EQ(stats.refused, 1u);
  platform.loop.RunPending();
  EXPECT_EQ(target.recording.log, (std::vector<std::string>{"W 1", "N D:\\t\\a.htm", "W 4"}));
  // Room again once the queue has been handled.
  EXPECT_EQ(navigate(2), 1);
  platform.loop.RunPending();
  EXPECT_EQ(target.recording.log.back(), "N D:\\t\\c.htm");
  EXPECT_EQ(window.Stats().peak, 3u);
}

// The dispatcher's MTDW: link asks on behalf of its page: the navigation carries that page's
// rights. What a plug-in posts itself has the title's rights. Both keep posting order.
TEST_F(HostNavigateRequest, ARequestForAPageCarriesThatPagesRights) {
  lumo_navigate_request request{"", LUMO_NAVIGATE_PLAIN};
  lumo_url_record url{"PLUGIN.HTM", 0};
  EXPECT_TRUE(CPluginEventWindow::PostNavigateForPage(host.EventWindow(), "WEB.HTM", false));
  EXPECT_TRUE(CPluginEventWindow::Post(host.EventWindow(), LUMO_WM_NAVIGATE, reinterpret_cast<uintptr_t>(&request),
                                       reinterpret_cast<intptr_t>(&url)));
  std::string page = "TITLE.HTM";
  EXPECT_TRUE(CPluginEventWindow::PostNavigateForPage(host.EventWindow(), page, true));
  page = "CHANGED.HTM";  // the text was copied
  EXPECT_FALSE(CPluginEventWindow::PostNavigateForPage(HWND{0}, "NOWHERE.HTM", true));
  platform.loop.RunPending();
  std::string folder = title.Title().string() + "\\";
  for (char& c : folder)
    if (c == '/') c = '\\';
  EXPECT_EQ(target.recording.log,
            (std::vector<std::string>{"N(web) " + folder + "WEB.HTM", "N " + folder + "PLUGIN.HTM",
                                      "N " + folder + "TITLE.HTM"}));
}

}  // namespace
}  // namespace lumo
