// The GTK platform against real windows and WebKitGTK views (run under Xvfb): a title folder
// with mixed-case names, pages loaded through the title scheme, link clicks, javascript:
// links, re-entrant navigation, the document operations and the input filter.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../doubles/temp_dir.h"
#include "framework/text.h"
#include "framework/window.h"
#include "gtk_dialogs.h"
#include "gtk_platform.h"
#include "gtk_window_host.h"
#include "platform_test_support.h"
#include "title_scheme.h"
#include "webkit_browser.h"

namespace lumo {
namespace {

using test::Pump;
using test::Settle;
using test::WriteFile;

namespace fs = std::filesystem;

// The load event fires after the style sheet and the image have been fetched or have failed, so
// the text written into the probe reports both at once. A picture that did not load has a
// naturalWidth of 0, and a page whose script never ran still says "wait".
const char kProbeScript[] =
    "<script>window.addEventListener('load', function () {"
    " var p = document.getElementById('probe');"
    " p.textContent = getComputedStyle(p).color + '|' + document.getElementById('pic').naturalWidth; });"
    "</script>";

// A title folder whose names on disk differ in case from the names the pages use.
const fs::path& Title() {
  // Made once for the whole program, removed when it ends.
  static test::TempDir folder;
  // The first call runs this lambda and later calls return the same path, so all tests share one
  // tree, and what one test writes there stays for the others. The folder is constructed before
  // this variable, so it is destroyed after it. TempDir takes its name from whichever test is
  // running at that first call.
  static fs::path root = [] {
    fs::path dir = folder.Path();
    fs::path pages = dir / "Pages";
    // The page asks for "style.css" and "IMG/dot.png" while the disk holds "Style.CSS" and
    // "Img/Dot.PNG". On a case-sensitive file system the probe can only succeed when every part of
    // a path is matched without regard to case.
    WriteFile(pages / "Index.HTM",
              std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Index</title>"
                          "<link rel=\"stylesheet\" href=\"style.css\"></head><body><p id=\"probe\">wait</p>"
                          "<img id=\"pic\" src=\"IMG/dot.png\">") +
                  kProbeScript + "</body></html>");
    // The references climb one level with "..", so they resolve only if the page's base is
    // Pages/Sub. With Pages as the base they would point into the root of the title, which has no
    // style sheet.
    WriteFile(pages / "Sub" / "Deep.htm",
              std::string("<html><head><title>Deep</title><link rel=\"stylesheet\" href=\"../STYLE.css\"></head>"
                          "<body><p id=\"probe\">wait</p><img id=\"pic\" src=\"../img/DOT.png\">") +
                  kProbeScript + "</body></html>");
    WriteFile(pages / "Style.CSS", "#probe { color: rgb(1, 2, 3); }");
    // The width of 3 is the number WaitProbe expects after the bar. A new pixbuf has undefined
    // contents, hence the fill; its value is read as RGBA, so this is opaque red.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2);
    gdk_pixbuf_fill(pixbuf, 0xff0000ff);
    // gdk_pixbuf_save does not create folders, so this one has to exist before the picture is
    // saved.
    fs::create_directories(pages / "Img");
    gdk_pixbuf_save(pixbuf, (pages / "Img" / "Dot.PNG").c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    // The bytes are GBK and the page declares no charset, so its title reads correctly only if the
    // encoding is worked out from the bytes themselves.
    WriteFile(pages / "Gbk.htm", Utf8ToGbk("<html><head><title>中文标题</title></head><body>中文</body></html>"));
    // The ids are the handles the tests click by. The popup link is pinned to the top left corner
    // so that a real mouse click can hit it at fixed coordinates, and showmpg leaves its argument
    // in "out" so that a test can tell which call ran.
    WriteFile(
        pages / "Links.htm",
        "<html><head><meta charset=\"utf-8\"><title>Links</title>"
        "<script>function showmpg(n) { document.getElementById('out').textContent = 'played' + n; }</script>"
        "</head><body>"
        "<a id=\"popup\" href=\"POPUP:400.300.Notes\\A.htm\" style=\"position:absolute;left:0;top:0\">popup</a><br>"
        "<a id=\"js\" href=\"javascript:showmpg(1)\">video</a>"
        "<a id=\"plain\" href=\"index.htm\">index</a>"
        "<a id=\"deep\" href=\"sub\\Deep.htm\">deep</a>"
        "<a id=\"cn\" href=\"NEWWIN:500.400.10.20.笔记.htm\">cn</a>"
        "<a id=\"blank\" href=\"CHANGE:English.htm\" target=\"_blank\">new window</a>"
        "<form id=\"form\" method=\"post\" action=\"Index.htm\"><input name=\"q\" value=\"a b\">"
        "<input type=\"hidden\" name=\"k\" value=\"中\"></form>"
        "<div id=\"out\"></div><div name=\"byname\">old</div>"
        "<iframe id=\"frame\" src=\"FRAME.htm\"></iframe>"
        "</body></html>");
    // The name holds a space and Chinese characters, so its address has to survive escaping on the
    // way into the engine and unescaping on the way back.
    WriteFile(pages / "笔记 A.htm", "<html><head><meta charset=\"utf-8\"><title>笔记</title></head></html>");
    // A title-bar frame with the music indicator above a frame of text.
    WriteFile(pages / "Frames.htm",
              "<html><head><title>Frames</title></head><frameset rows=\"50,*\">"
              "<frame src=\"BAR.htm\"><frame src=\"text.htm\"></frameset></html>");
    WriteFile(pages / "Bar.htm", "<html><body><div id=\"top1\"><b>Music</b></div></body></html>");
    WriteFile(pages / "Text.htm",
              "<html><body><p id=\"t\">words</p><a id=\"next\" href=\"Text2.htm\">next</a>"
              "</body></html>");
    WriteFile(pages / "Text2.htm", "<html><body><p>more words</p></body></html>");
    WriteFile(pages / "Frame.htm",
              "<html><body><a id=\"fjs\" href=\"javascript:parent.showmpg(2)\">f</a></body></html>");
    return dir;
  }();
  return root;
}

// Builds the address the events are expected to report: the names as they are on disk, with spaces
// and Chinese characters left unescaped. The caller has to give the exact case, as in
// Real("Pages/Index.HTM").
std::string Real(const std::string& relative) { return "file://" + (Title() / relative).string(); }

// Runs xdotool with `args`; true when it succeeded.
bool Xdotool(const std::vector<std::string>& args) {
  // The array borrows the characters of `args`, which outlives the call below, and must end with a
  // null pointer. The casts only satisfy GLib's non-const signature.
  std::vector<gchar*> argv{const_cast<gchar*>("xdotool")};
  for (const auto& a : args) argv.push_back(const_cast<gchar*>(a.c_str()));
  argv.push_back(nullptr);
  gint status = -1;
  // A false result here means the program could not be started, for example because it is not on
  // the PATH; a program that ran and failed is told by its exit status below. The call blocks
  // without running the main loop, so the input it causes is handled only at the next Pump or
  // Settle.
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                    nullptr))
    return false;
  return g_spawn_check_wait_status(status, nullptr);
}

// A real window with one browser that is also the sink of that browser's events. Each event is
// appended to a list, and the tests compare the lists or wait for them to grow; `onBefore` lets a
// test cancel a navigation or act from inside the event.
class TestWindow : public CWnd, public IWebBrowserEvents {
 public:
  explicit TestWindow(Rect rect = {0, 0, 640, 480}, CWnd* owner = nullptr, bool show = true) {
    WindowSpec spec;
    spec.owner = owner;
    spec.className = "TestWindow";
    spec.size = {rect.width, rect.height};
    // The host has to exist before anything else here, because both the placement and
    // CreateBrowser work on it.
    CreateHost(spec);
    Host()->SetWindowPos(rect);
    browser = Platform().CreateBrowser(*Host(), *this, nullptr);
    // The control is made larger than the window and starts outside its corner. For 640 by 480 it
    // is {-2, -2, 660, 502}, which reaches 18 past the right edge and 20 past the bottom.
    Host()->PlaceControl({-2, -2, rect.width + 20, rect.height + 22});
    if (show) Host()->ShowAndRaise();
  }
  ~TestWindow() override {
    // The order of a dialog: the window goes first, its browser member later.
    DestroyHost();
    // `browser` is the first member declared and would be destroyed last, after the lists its
    // events are written to. Resetting it here ends it while they still exist.
    browser.reset();
  }

  // The request is stored before the handler runs, so it is found in `requests` even when
  // cancelled, and a navigation started by the handler is listed after it. The stored copy must
  // not be used to read post data, which is valid only during the event.
  void OnBeforeNavigate2(CWebBrowser2&, const NavigationRequest& request, bool& cancel) override {
    requests.push_back(request);
    if (onBefore) onBefore(request, cancel);
  }
  void OnNavigateComplete2(CWebBrowser2&, const std::string& url) override { committed.push_back(url); }
  void OnDocumentComplete(CWebBrowser2&, const std::string& url) override { completed.push_back(url); }
  // The message is recorded whether or not it is then dropped, so `messages` shows what reached
  // the filter and not what the page received.
  bool PreTranslateMessage(const Msg& msg) override {
    messages.push_back(msg);
    return dropInput;
  }
  // Notes the message and does nothing more, so a close request leaves the window open.
  LRESULT WindowProc(unsigned message, WPARAM, LPARAM) override {
    procMessages.push_back(message);
    return 0;
  }

  // This cast and the one below are unchecked: they hold only while the process's platform is the
  // GTK one.
  WebKitBrowser& Web() { return static_cast<WebKitBrowser&>(*browser); }
  GtkWindowHost& GtkHost() { return *static_cast<GtkWindowHost*>(Host()); }

  // The count is taken before Navigate, so a completion raised during the call counts too. Any
  // completion satisfies the wait, whatever its address; a navigation that completes nothing makes
  // this false once Pump gives up.
  bool Load(const std::string& url) {
    size_t before = completed.size();
    browser->Navigate(url);
    return Pump([&] { return completed.size() > before; });
  }
  // The id travels as an argument of the script and is not pasted into its text, so it needs no
  // quoting. Callers wait for the resulting request separately.
  void Click(const std::string& id) {
    Web().CallFunction("document.getElementById(id).click(); return true;", {{"id", id}}, true);
  }
  // Searches the whole history, so an earlier request with the same address satisfies it at once.
  // A test that expects an address a second time has to clear `requests` first.
  bool WaitRequest(const std::string& url) {
    return Pump(
        [&] { return std::any_of(requests.begin(), requests.end(), [&](const auto& r) { return r.url == url; }); });
  }
  // The probe element of a page whose style sheet and image loaded: "rgb(1, 2, 3)|3".
  bool WaitProbe() {
    return Pump([&] { return browser->GetElementInnerHtml("probe").value_or("") == "rgb(1, 2, 3)|3"; });
  }

  std::unique_ptr<CWebBrowser2> browser;
  std::vector<NavigationRequest> requests;
  std::vector<std::string> committed;
  std::vector<std::string> completed;
  std::vector<Msg> messages;
  std::vector<unsigned> procMessages;
  std::function<void(const NavigationRequest&, bool&)> onBefore;
  bool dropInput = false;
};

TEST(TitleUrls, MapBetweenEngineAndShellForms) {
  fs::path page = Title() / "Pages" / "Index.HTM";
  // The first three cases lead to the name on disk, keeping a fragment and reading %5C as a folder
  // separator. A path with no match keeps its own spelling but still gets forward slashes, and
  // addresses of other schemes come back untouched.
  struct Case {
    std::string engine;
    std::string shell;
  } cases[] = {
      {TitleUriForPath((Title() / "PAGES/index.htm").string()), "file://" + page.string()},
      {TitleUriForPath((Title() / "pages/INDEX.HTM").string()) + "#part", "file://" + page.string() + "#part"},
      {"lumo-title://" + (Title() / "Pages").string() + "%5Cindex.htm", "file://" + page.string()},
      {"lumo-title:///no/such/dir%5Cfile.htm", "file:///no/such/dir/file.htm"},
      {"http://example.com/A.htm", "http://example.com/A.htm"},
      {"popup:400.300.x.htm", "popup:400.300.x.htm"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellUrlFromEngineUri(c.engine), c.shell) << c.engine;
  // The slash and the letters stay, the space becomes %20, and the Chinese character becomes its
  // three UTF-8 bytes, each escaped. Going the other way, the host "localhost" and the query are
  // dropped.
  EXPECT_EQ(TitleUriForPath("/a b/笔.htm"), "lumo-title:///a%20b/%E7%AC%94.htm");
  EXPECT_EQ(LocalPathFromUri("file://localhost/tmp/a%20b.htm?x"), "/tmp/a b.htm");
  // Leading blanks are skipped and the scheme is lowered. A single drive letter is no scheme, nor
  // is a colon that comes after a slash.
  EXPECT_EQ(AddressScheme("  POPUP:1.2.a.htm"), "popup");
  EXPECT_EQ(AddressScheme("C:\\dir\\a.htm"), "");
  EXPECT_EQ(AddressScheme("/tmp/a:b.htm"), "");
  EXPECT_FALSE(IsLoadableScheme("popup"));
  EXPECT_TRUE(IsLoadableScheme("lumo-title"));
}

TEST(TitleUrls, HtmlCharsetAndBase) {
  struct Case {
    std::string html;
    std::string type;
  } cases[] = {
      {"<html><title>abc</title></html>", "text/html; charset=UTF-8"},
      {"<html><title>中文</title></html>", "text/html; charset=UTF-8"},
      {Utf8ToGbk("<html><title>中文</title></html>"), "text/html; charset=GBK"},
      {Utf8ToGbk("<html><head><META CHARSET=gb2312><title>中文</title>"), "text/html"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=big5\">", "text/html"},
  };
  // Without a declared charset, bytes that are valid UTF-8, plain ASCII included, are labelled
  // UTF-8 and others GBK. A page that declares one gets the bare type, so that its own declaration
  // decides.
  for (const auto& c : cases) EXPECT_EQ(PrepareHtml(c.html, "/t/a.htm", "/t/a.htm").contentType, c.type) << c.html;

  // A base is inserted when the path asked for differs from the real one, here by its backslash:
  // inside the head if there is one, otherwise after the doctype. With equal paths, as in the last
  // check, the bytes are unchanged.
  EXPECT_EQ(PrepareHtml("<HTML><Head lang=x><title>t</title>", "/t\\a.htm", "/t/a.htm").bytes,
            "<HTML><Head lang=x><base href=\"lumo-title:///t/a.htm\"><title>t</title>");
  EXPECT_EQ(PrepareHtml("<!DOCTYPE html><p>x", "/t\\a.htm", "/t/a.htm").bytes,
            "<!DOCTYPE html><base href=\"lumo-title:///t/a.htm\"><p>x");
  EXPECT_EQ(PrepareHtml("<header>x", "/t/a.htm", "/t/a.htm").bytes, "<header>x");
}

// Letters map to their capital whichever case was typed, both Enter keys give one code, and a key
// without a counterpart gives 0.
TEST(Keys, GdkKeysMapToVirtualKeys) {
  struct Case {
    guint keyval;
    unsigned vk;
  } cases[] = {{GDK_KEY_Return, VK_RETURN},
               {GDK_KEY_KP_Enter, VK_RETURN},
               {GDK_KEY_Escape, VK_ESCAPE},
               {GDK_KEY_Left, VK_LEFT},
               {GDK_KEY_Up, VK_UP},
               {GDK_KEY_Right, VK_RIGHT},
               {GDK_KEY_Down, VK_DOWN},
               {GDK_KEY_F5, VK_F5},
               {GDK_KEY_a, 'A'},
               {GDK_KEY_Q, 'Q'},
               {GDK_KEY_7, '7'},
               {GDK_KEY_dead_acute, 0}};
  for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromGdk(c.keyval), c.vk) << c.keyval;
}

TEST(UiLoop, KeepsPostingOrderAcrossThreadsAndNestedRuns) {
  std::vector<int> order;
  std::atomic<bool> posted{false};
  // The first task waits inside itself until three entries exist. Only the two tasks posted after
  // it are sure to supply them, so the loop must go on taking tasks while one is still running.
  Platform().Loop().Post([&] {
    order.push_back(0);
    // A nested run inside a task still runs the later tasks, in order.
    Pump([&] { return order.size() >= 3; }, 3000);
  });
  Platform().Loop().Post([&] { order.push_back(1); });
  Platform().Loop().Post([&] { order.push_back(2); });
  std::thread worker([&] {
    // `i` is captured by value because the task runs after the loop has moved on. `order` needs no
    // lock, since the worker only posts and the tasks themselves run on the UI thread.
    for (int i = 3; i < 50; ++i) Platform().Loop().Post([&order, i] { order.push_back(i); });
    posted = true;
    // The last task may already have run before `posted` was set, leaving nothing in the queue to
    // make the waiting loop look at its condition again.
    Platform().Loop().Wakeup();
  });
  EXPECT_TRUE(Pump([&] { return posted && order.size() == 50; }));
  worker.join();
  for (int i = 0; i < static_cast<int>(order.size()); ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(Platform().Loop().IsUiThread());
}

TEST(Browser, LoadsWrongCasePathWithBackslashesAndItsSubresources) {
  TestWindow w;
  std::string path = Title().string() + "\\PAGES\\index.htm";
  ASSERT_TRUE(w.Load(path));
  ASSERT_EQ(w.requests.size(), 1u);  // one BeforeNavigate2 per Navigate
  EXPECT_EQ(w.requests[0].url, Real("Pages/Index.HTM"));
  EXPECT_TRUE(w.requests[0].fromTitlePage);
  EXPECT_TRUE(w.WaitProbe());
  EXPECT_EQ(w.browser->LocationUrl(), Real("Pages/Index.HTM"));
  EXPECT_EQ(w.completed.back(), Real("Pages/Index.HTM"));
  EXPECT_EQ(w.committed.back(), Real("Pages/Index.HTM"));
  EXPECT_EQ(w.browser->GetTitle(), "Index");
}

TEST(Browser, GbkPageWithoutCharsetHasChineseTitle) {
  TestWindow w;
  ASSERT_TRUE(w.Load((Title() / "PAGES/笔记 a.HTM").string()));
  ASSERT_EQ(w.requests.size(), 1u);
  EXPECT_EQ(w.requests[0].url, Real("Pages/笔记 A.htm"));
  EXPECT_EQ(w.browser->GetTitle(), "笔记");
  EXPECT_EQ(w.browser->LocationUrl(), Real("Pages/笔记 A.htm"));

  // The same loading through a file: address with the wrong case, this time for the page stored as
  // GBK.
  ASSERT_TRUE(w.Load("file://" + (Title() / "pages/GBK.HTM").string()));
  EXPECT_EQ(w.browser->GetTitle(), "中文标题");
  EXPECT_EQ(w.requests.back().url, Real("Pages/Gbk.htm"));
}

TEST(Browser, MissingFileShowsAnErrorAndCommandLinksNeverLoad) {
  TestWindow w;
  ASSERT_TRUE(w.Load((Title() / "Pages/Index.HTM").string()));
  size_t loads = w.completed.size();
  w.browser->Navigate("QUIT:");
  ASSERT_EQ(w.requests.back().url, "QUIT:");
  // That nothing loads cannot be waited for, so the test allows a fixed time in which a wrong load
  // would show in the count.
  Settle(300);
  EXPECT_EQ(w.completed.size(), loads);
  EXPECT_EQ(w.browser->LocationUrl(), Real("Pages/Index.HTM"));

  ASSERT_TRUE(w.Load((Title() / "Pages/Nothing.htm").string()));
  // The folder and the name are joined separately because only the folder exists. The load still
  // counts as complete, since the error page completes like any other.
  EXPECT_EQ(w.requests.back().url, Real("Pages") + "/Nothing.htm");
}

TEST(Browser, LinkClicksReportTheHrefAsWritten) {
  TestWindow w;
  w.onBefore = [](const NavigationRequest& r, bool& cancel) {
    if (StartsWithNoCase(r.url, "POPUP:") || StartsWithNoCase(r.url, "NEWWIN:")) cancel = true;
  };
  ASSERT_TRUE(w.Load((Title() / "Pages/Links.htm").string()));
  ASSERT_TRUE(Pump([&] { return w.completed.size() >= 1; }));
  size_t loads = w.completed.size();

  w.Click("popup");
  ASSERT_TRUE(w.WaitRequest("POPUP:400.300.Notes\\A.htm"));
  EXPECT_TRUE(w.requests.back().fromTitlePage);
  w.Click("cn");
  EXPECT_TRUE(w.WaitRequest("NEWWIN:500.400.10.20.笔记.htm"));
  Settle(300);
  EXPECT_EQ(w.completed.size(), loads);  // cancelled: nothing loads
  EXPECT_EQ(w.browser->LocationUrl(), Real("Pages/Links.htm"));

  // An ordinary link arrives as the real file, and its page loads.
  w.Click("plain");
  ASSERT_TRUE(w.WaitRequest(Real("Pages/Index.HTM")));
  EXPECT_TRUE(w.WaitProbe());
}

TEST(Browser, NewWindowLinksAndFormsAreReportedAsNavigationsOfTheView) {
  TestWindow w;
  ASSERT_TRUE(w.Load((Title() / "Pages/Links.htm").string()));
  size_t loads = w.completed.size();
  w.Click("blank");
  ASSERT_TRUE(w.WaitRequest("CHANGE:English.htm"));
  Settle(200);
  EXPECT_EQ(w.completed.size(), loads);  // no window, nothing loaded

  // The post data lives as long as the event.
  std::optional<std::string> body;
  // The body is copied inside the event. In it the space becomes a plus sign and the hidden
  // field's character becomes its escaped UTF-8 bytes, E4 B8 AD.
  w.onBefore = [&](const NavigationRequest& r, bool&) {
    if (r.postData) body = std::string(r.postData->begin(), r.postData->end());
  };
  w.Web().CallFunction("document.getElementById('form').requestSubmit(); return 1;", {}, true);
  ASSERT_TRUE(w.WaitRequest(Real("Pages/Index.HTM")));
  EXPECT_EQ(body, "q=a+b&k=%E4%B8%AD");
}

TEST(Browser, BackslashLinkLoadsSubresourcesOfItsFolder) {
  TestWindow w;
  ASSERT_TRUE(w.Load((Title() / "Pages/Links.htm").string()));
  w.Click("deep");
  ASSERT_TRUE(w.WaitRequest(Real("Pages/Sub/Deep.htm")));
  // Links.htm has no probe element, so this cannot be satisfied by the page being left. It shows
  // that "../STYLE.css" was resolved from Pages/Sub although the link was written with a
  // backslash.
  EXPECT_TRUE(w.WaitProbe());
}

TEST(Browser, JavascriptLinksRunOnlyWhenNotCancelled) {
  TestWindow w;
  bool cancelScripts = true;
  // The flag is captured by reference, so changing it later switches the same handler from
  // refusing scripts to letting them run.
  w.onBefore = [&](const NavigationRequest& r, bool& cancel) {
    if (StartsWithNoCase(r.url, "javascript:")) cancel = cancelScripts;
  };
  ASSERT_TRUE(w.Load((Title() / "Pages/Links.htm").string()));
  w.Click("js");
  ASSERT_TRUE(w.WaitRequest("javascript:showmpg(1)"));
  Settle(200);
  EXPECT_EQ(w.browser->GetElementInnerHtml("out"), "");

  cancelScripts = false;
  // The same address is expected again, and WaitRequest would otherwise find the first click's
  // entry at once.
  w.requests.clear();
  w.Click("js");
  ASSERT_TRUE(w.WaitRequest("javascript:showmpg(1)"));
  EXPECT_TRUE(Pump([&] { return w.browser->GetElementInnerHtml("out") == "played1"; }));

  w.browser->Navigate("javascript:showmpg(3)");
  EXPECT_TRUE(Pump([&] { return w.browser->GetElementInnerHtml("out") == "played3"; }));

  // A javascript: link inside a frame runs in that frame.
  w.Web().CallFunction("document.getElementById('frame').contentDocument.getElementById('fjs').click(); return 1;", {},
                       true);
  ASSERT_TRUE(w.WaitRequest("javascript:parent.showmpg(2)"));
  EXPECT_TRUE(Pump([&] { return w.browser->GetElementInnerHtml("out") == "played2"; }));
}

TEST(Browser, NavigateFromInsideTheHandlerAfterANestedRun) {
  TestWindow w;
  ASSERT_TRUE(w.Load((Title() / "Pages/Links.htm").string()));
  w.onBefore = [&](const NavigationRequest& r, bool& cancel) {
    // The Navigate call below raises this handler again, for the index page. Returning early for
    // other addresses lets that one load and keeps the handler from calling itself without end.
    if (!StartsWithNoCase(r.url, "POPUP:")) return;
    cancel = true;
    // As a popup does: a modal run inside the handler, then the page is handed back.
    Settle(200);
    EXPECT_TRUE(w.browser->HasDocument());
    EXPECT_EQ(w.browser->GetTitle(), "Links");  // document operations work inside decide-policy
    w.browser->Navigate((Title() / "pages/index.htm").string());
  };
  w.Click("popup");
  ASSERT_TRUE(w.WaitRequest(Real("Pages/Index.HTM")));
  EXPECT_TRUE(w.WaitProbe());
  EXPECT_EQ(w.browser->LocationUrl(), Real("Pages/Index.HTM"));
}

TEST(Browser, DocumentOperations) {
  TestWindow w;
  ASSERT_TRUE(w.Load((Title() / "Pages/Links.htm").string()));
  // The text mixes Chinese, both kinds of quotes and a backslash followed by "n", which must stay
  // two characters: none of it may be altered on its way through the script.
  EXPECT_TRUE(w.browser->SetElementInnerHtml("out", "<b>粗</b> \"q\" 'a'\\n"));
  EXPECT_EQ(w.browser->GetElementInnerHtml("out"), "<b>粗</b> \"q\" 'a'\\n");
  EXPECT_EQ(w.browser->GetElementInnerHtml("byname"), "old");  // by name when no id matches
  EXPECT_TRUE(w.browser->SetElementInnerHtml("byname", "new"));
  EXPECT_EQ(w.browser->GetElementInnerHtml("byname"), "new");
  EXPECT_EQ(w.browser->GetElementInnerHtml("missing"), std::nullopt);
  EXPECT_FALSE(w.browser->SetElementInnerHtml("missing", "x"));
  EXPECT_NE(w.browser->GetPlainText().value_or("").find("popup"), std::string::npos);
  EXPECT_NE(w.browser->GetBodyOuterHtml().value_or("").find("<body>"), std::string::npos);
  EXPECT_EQ(w.browser->GetSelectedText(), "");

  EXPECT_TRUE(w.browser->Write("<html><body><p id=\"w\">written</p></body></html>"));
  EXPECT_EQ(w.browser->GetElementInnerHtml("w"), "written");
  // Write replaces the whole document, so the old elements are gone, while the address of the page
  // stays the same.
  EXPECT_EQ(w.browser->GetElementInnerHtml("out"), std::nullopt);
  EXPECT_EQ(w.browser->LocationUrl(), Real("Pages/Links.htm"));
  EXPECT_TRUE(w.browser->SetBodyInnerHtml("<i id=\"i\">b</i>"));
  EXPECT_EQ(w.browser->GetBodyInnerHtml(), "<i id=\"i\">b</i>");
}

TEST(Browser, DocumentOperationsReachIntoFrames) {
  TestWindow w;
  ASSERT_TRUE(w.Load((Title() / "Pages/Frames.htm").string()));
  EXPECT_EQ(w.browser->GetElementInnerHtml("top1"), "<b>Music</b>");
  EXPECT_TRUE(w.browser->SetElementInnerHtml("top1", "<b>Mute</b>"));
  EXPECT_EQ(w.browser->GetElementInnerHtml("top1"), "<b>Mute</b>");
  // Rewritten in one step of the page, answered later; a missing element answers nullopt.
  std::vector<std::optional<std::string>> answers;
  auto keep = [&](const std::optional<std::string>& html) { answers.push_back(html); };
  // The pairs are applied in order, each to the result of the one before: "Mute" becomes "Music
  // 音乐", then "音乐" becomes "静音". A pair with an empty search text changes nothing.
  w.browser->ReplaceInElementHtml("top1", {{"Mute", "Music 音乐"}, {"音乐", "静音"}, {"", "x"}}, keep);
  w.browser->ReplaceInElementHtml("missing", {{"a", "b"}}, keep);
  ASSERT_TRUE(Pump([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[0], "<b>Music 静音</b>");
  EXPECT_EQ(answers[1], std::nullopt);
  EXPECT_EQ(w.browser->GetElementInnerHtml("top1"), "<b>Music 静音</b>");
  EXPECT_TRUE(w.browser->SetElementInnerHtml("top1", "<b>Mute</b>"));
  // The frameset itself is document 0, the bar 1 and the text 2. The script's window.frames counts
  // only the frames, so the text frame is number 1 there.
  ASSERT_EQ(w.browser->DocumentCount(), 3);
  EXPECT_EQ(w.browser->GetDocumentBodyHtml(0), std::nullopt);  // the frameset has no body
  EXPECT_NE(w.browser->GetDocumentBodyHtml(2).value_or("").find("words"), std::string::npos);
  EXPECT_TRUE(w.browser->SetDocumentBodyHtml(2, "<p id=\"t\">new</p><a id=\"next\" href=\"Text2.htm\">n</a>"));
  EXPECT_EQ(w.browser->GetElementInnerHtml("t"), "new");
  EXPECT_NE(w.browser->GetBodyInnerHtml().value_or("").find("top1"), std::string::npos);  // the first body

  // A link followed inside a frame completes that frame's document.
  const size_t before = w.completed.size();
  w.Web().CallFunction("window.frames[1].document.getElementById('next').click(); return true;", {}, true);
  ASSERT_TRUE(Pump([&] { return w.completed.size() > before; }));
  EXPECT_NE(w.completed.back().find("Text2.htm"), std::string::npos) << w.completed.back();
  // The edit made in the bar is still there, so following the link reloaded only the text frame.
  EXPECT_EQ(w.browser->GetElementInnerHtml("top1"), "<b>Mute</b>");
}

TEST(Window, KeysRightClicksAndCloseRequestsReachTheWindow) {
  TestWindow w({10, 20, 400, 300});
  ASSERT_TRUE(w.Load((Title() / "Pages/Links.htm").string()));
  EXPECT_EQ(w.Host()->GetWindowRect(), (Rect{10, 20, 400, 300}));
  GtkWidget* toplevel = GTK_WIDGET(w.GtkHost().Window());
  Settle(300);

  // Real X input through the XTEST extension, as a reader's keyboard and mouse give it.
  w.dropInput = true;
  // The window covers 10 to 410 across and 20 to 320 down, so this puts the pointer inside it.
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", "100", "100"}));
  ASSERT_TRUE(Xdotool({"key", "F5"}));
  EXPECT_TRUE(Pump([&] { return !w.messages.empty(); }, 3000));
  w.dropInput = false;
  ASSERT_TRUE(Xdotool({"key", "x"}));
  // A fixed wait, not a Pump, because the check is that no second copy of the key arrives.
  Settle(500);
  std::vector<WPARAM> keys;
  for (const auto& m : w.messages)
    if (m.message == WM_KEYDOWN) keys.push_back(m.wParam);
  // The page does not use "x", so WebKit hands it back: it is still filtered only once.
  EXPECT_EQ(keys, (std::vector<WPARAM>{VK_F5, 'X'}));

  w.dropInput = true;
  ASSERT_TRUE(Xdotool({"click", "3"}));
  EXPECT_TRUE(Pump([&] {
    return std::any_of(w.messages.begin(), w.messages.end(), [](const Msg& m) { return m.message == WM_RBUTTONDOWN; });
  }));

  // Two right clicks 80 milliseconds apart are close enough for GDK to report a double click.
  ASSERT_TRUE(Xdotool({"click", "--repeat", "2", "--delay", "80", "3"}));
  EXPECT_TRUE(Pump([&] {
    return std::any_of(w.messages.begin(), w.messages.end(),
                       [](const Msg& m) { return m.message == WM_RBUTTONDBLCLK; });
  }));

  GdkWindow* gdk = gtk_widget_get_window(toplevel);
  GdkEvent* close = gdk_event_new(GDK_DELETE);
  // Freeing the event also releases its window, so the event has to be given a reference of its
  // own.
  close->any.window = GDK_WINDOW(g_object_ref(gdk));
  gtk_main_do_event(close);
  gdk_event_free(close);
  EXPECT_EQ(w.procMessages, (std::vector<unsigned>{WM_CLOSE}));
  EXPECT_TRUE(gtk_widget_get_visible(toplevel));  // the window decides; it is not closed
}

TEST(Browser, PopupOpenedFromAClickLoadsInsideTheHandler) {
  TestWindow w;
  ASSERT_TRUE(w.Load((Title() / "Pages/Links.htm").string()));
  std::vector<std::string> popupTitles;
  w.onBefore = [&](const NavigationRequest& r, bool& cancel) {
    if (!StartsWithNoCase(r.url, "POPUP:")) return;
    cancel = true;
    // What a popup window does: window, browser sharing the opener's process, navigate, show,
    // and a modal run until its page is there.
    TestWindow popup({100, 100, 300, 200}, &w, false);
    // The constructor has already made a browser with no relation to another. It is removed before
    // its replacement is made, this time with the opener's browser as the related one.
    popup.browser.reset();
    popup.browser = Platform().CreateBrowser(*popup.Host(), popup, w.browser.get());
    popup.browser->Navigate((Title() / "Pages/Gbk.htm").string());
    popup.Host()->ShowAndRaise();
    // The popup's page has to load while the opener's own navigation event is still waiting for
    // its answer. The popup is destroyed when the handler returns.
    ASSERT_TRUE(Pump([&] { return !popup.completed.empty(); }));
    popupTitles.push_back(popup.browser->GetTitle().value_or(""));
  };
  w.Click("popup");  // a script's click
  ASSERT_TRUE(Pump([&] { return popupTitles.size() == 1; }));
  // A reader's click (the link sits in the top left corner).
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", "5", "5", "click", "1"}));
  ASSERT_TRUE(Pump([&] { return popupTitles.size() == 2; }));
  EXPECT_EQ(popupTitles, (std::vector<std::string>{"中文标题", "中文标题"}));
  // Both clicks were cancelled, so the opener still shows its own page.
  EXPECT_EQ(w.browser->LocationUrl(), Real("Pages/Links.htm"));
}

TEST(Dialogs, SaveDialogAddsTheDefaultExtension) {
  // Answers the chooser as a reader would: types a bare name and presses Save.
  fs::path folder = Title() / "Saved";
  fs::create_directories(folder);
  // The timer callback must be a plain C function and so cannot capture; it reaches the test's
  // values through statics, which are set afresh on each run.
  static fs::path target;
  static bool answered;
  target = folder / "copy";
  answered = false;
  // SaveFileDialog does not return until it is answered, so the timer has to be in place before
  // the call; it then fires in the dialog's own loop.
  guint id = g_timeout_add(
      300,
      [](gpointer) -> gboolean {
        GList* windows = gtk_window_list_toplevels();
        for (GList* l = windows; l; l = l->next) {
          if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(l->data), target.c_str());
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(l->data), "copy");
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(l->data), target.parent_path().c_str());
            gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_ACCEPT);
            answered = true;
            break;
          }
        }
        // Only the list belongs to the caller, not the windows in it.
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  SaveFileRequest request{"page.htm", "htm", "Web page (*.htm)", "*.htm", true, ""};
  // The answer is given again on each tick while a chooser is shown: on a busy machine the
  // chooser may still be loading its folder and have no file name for the first one.
  std::optional<std::string> chosen = Platform().SaveFileDialog(request);
  // The callback always asks to continue, so without this it would go on answering choosers opened
  // by later tests.
  g_source_remove(id);
  EXPECT_TRUE(answered);
  EXPECT_EQ(chosen, (folder / "copy.htm").string());

  EXPECT_EQ(WithDefaultExtension("/t/page", "htm"), "/t/page.htm");
  // An existing extension is kept even when it differs from the default. The dot in the folder's
  // name does not count as one, and a default given with its dot does not get a second.
  EXPECT_EQ(WithDefaultExtension("/t.d/page.html", "htm"), "/t.d/page.html");
  EXPECT_EQ(WithDefaultExtension("/t.d/page", ".htm"), "/t.d/page.htm");
}

TEST(Dialogs, MessageBoxAnswersAtOnceWhenAutoDismissed) {
  // The variable stays set for the rest of the process, so tests that run later see it too.
  g_setenv("LUMO_AUTO_DISMISS", "1", TRUE);
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK), IDOK);
}

}  // namespace

namespace test {
// Title() is visible only in this translation unit. This function lets others use the same folder,
// which is created here if no test has asked for it yet.
std::filesystem::path PlatformTestFolder() { return Title(); }
}  // namespace test
}  // namespace lumo
