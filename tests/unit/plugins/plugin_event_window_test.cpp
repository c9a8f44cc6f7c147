#include "plugins/plugin_event_window.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "framework/file_system.h"
#include "plugin_test_support.h"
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
  EXPECT_EQ(handle->post(handle, LUMO_WM_NAVIGATE, reinterpret_cast<uintptr_t>(&request),
                         reinterpret_cast<intptr_t>(&url)), 1);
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
  CWnd::PostMessage(host.EventWindow(), WM_USER + 1, reinterpret_cast<WPARAM>(text.c_str()), 0);
  CWnd::PostMessage(host.EventWindow(), WM_USER + 1, reinterpret_cast<WPARAM>(empty.c_str()), 0);
  platform.loop.RunPending();
  EXPECT_EQ(target.recording.log, (std::vector<std::string>{"W <b>答案</b>", "W "}));

  // No document: nothing is written.
  target.recording.hasDocument = false;
  CWnd::PostMessage(host.EventWindow(), WM_USER + 1, reinterpret_cast<WPARAM>(text.c_str()), 0);
  platform.loop.RunPending();
  EXPECT_EQ(target.recording.log.size(), 2u);
}

// The dispatcher's own navigate request (its MTDW: link) uses the same records.
TEST(NavigateRequest, TheDispatcherPostsToTheEventWindowHandle) {
  test::FakePlatform platform;
  RecordingTarget target;
  CPluginManager host;
  host.SetEventTarget([&]() -> IPluginEventTarget* { return &target; });
  test::TitleWithComponents title;
  host.LoadRegistry(title.BasePath());
  lumo_navigate_request request{"Quorvane", 1};
  lumo_url_record url{"CHAPTER1/PAGE.HTM", 0};
  CWnd::PostMessage(host.EventWindow(), WM_USER, reinterpret_cast<WPARAM>(&request), reinterpret_cast<LPARAM>(&url));
  platform.loop.RunPending();
  std::string expected = title.Title().string() + "\\CHAPTER1\\PAGE.HTM";
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_EQ(target.recording.log, std::vector<std::string>{"N " + expected});
}

}  // namespace
}  // namespace lumo
