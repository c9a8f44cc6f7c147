/*
 * Checks the state of the shell that plug-ins read through a C table of functions. Stored values
 * (address, title and post data) come from the last SetCurrentResource and can be read on other
 * threads while they are replaced. Document values are read live from the attached browser on the
 * UI thread: another thread hands the read over and waits, and gets null if no answer comes within
 * the timeout. Before any page, a stored text is empty, whereas a document text is null.
 */
#include "plugins/application_status_access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>

#include "fake_platform.h"

namespace lumo {
namespace {

// The layout C plug-ins are compiled against.
static_assert(sizeof(lumo_status_access_vtable) == 13 * sizeof(void*));
// Compiled plug-ins reach the fields by offset, not by name; with 8-byte pointers zero lies at 8
// and installDirectory at 16. Moving a field would make them read the wrong one with no error.
static_assert(offsetof(lumo_status_access, vtable) == 0);
static_assert(offsetof(lumo_status_access, zero) == sizeof(void*));
static_assert(offsetof(lumo_status_access, installDirectory) == 2 * sizeof(void*));
static_assert(offsetof(lumo_navigate_request, text) == 0 && offsetof(lumo_navigate_request, kind) == sizeof(void*));
static_assert(offsetof(lumo_url_record, url) == 0 && offsetof(lumo_url_record, reserved) == sizeof(void*));

using TextSlot = const char* (*)(lumo_status_access*);

// Reads slot `index` (a text slot) the way a C plug-in does.
const char* CallSlot(lumo_status_access* iface, int index) {
  // Treats the table as an array of function pointers, counted from 0. It fits only slots that
  // return text: those for post data and Destroy have other signatures.
  return reinterpret_cast<const TextSlot*>(iface->vtable)[index](iface);
}

class StatusAccessTest : public ::testing::Test {
 protected:
  // A browser showing a page, as the main window attaches it.
  test::FakeBrowser& ShowPage() {
    host_ = std::make_unique<test::FakeWindowHost>(dummyWindow_, WindowSpec{});
    browser_ = std::make_unique<test::FakeBrowser>(*host_, events_, nullptr);
    browser_->hasDocument = true;
    browser_->title = "Chapter One";
    browser_->body = "<p>Hello</p>";
    browser_->selection = "Hel";
    status.AttachBrowser(browser_.get());
    return *browser_;
  }

  struct NoEvents : IWebBrowserEvents {
    void OnBeforeNavigate2(CWebBrowser2&, const NavigationRequest&, bool&) override {}
  };

  test::FakePlatform platform;
  CApplicationStatusAccess status;
  // Declared after status, since members are initialised in the order they are declared.
  lumo_status_access* iface = status.Interface();

 private:
  CWnd dummyWindow_;
  NoEvents events_;
  std::unique_ptr<test::FakeWindowHost> host_;
  std::unique_ptr<test::FakeBrowser> browser_;
};

TEST_F(StatusAccessTest, BeforeAnyPage) {
  EXPECT_EQ(iface->zero, 0);
  EXPECT_EQ(iface->installDirectory, nullptr);
  EXPECT_STREQ(iface->vtable->CurrentUrl(iface), "");
  EXPECT_STREQ(iface->vtable->CurrentTitle(iface), "");
  EXPECT_STREQ(iface->vtable->HostUrl(iface), "");
  EXPECT_EQ(iface->vtable->CurrentPostData(iface), nullptr);
  EXPECT_EQ(iface->vtable->HostPostData(iface), nullptr);
  // Without a browser every document slot answers null.
  for (int slot : {3, 4, 5, 8, 9, 10, 11}) EXPECT_EQ(CallSlot(iface, slot), nullptr) << slot;
  // The destructor entry does nothing to the host's object.
  iface->vtable->Destroy(iface);
  EXPECT_STREQ(iface->vtable->CurrentUrl(iface), "");
}

TEST_F(StatusAccessTest, AfterAPageWasRecorded) {
  status.SetCurrentResource("第一章", "chapter1\\c_01.htm", nullptr);
  EXPECT_STREQ(iface->vtable->CurrentUrl(iface), "chapter1\\c_01.htm");
  EXPECT_STREQ(iface->vtable->HostUrl(iface), "chapter1\\c_01.htm");
  EXPECT_STREQ(iface->vtable->CurrentTitle(iface), "第一章");
  EXPECT_EQ(iface->vtable->CurrentPostData(iface), nullptr);
  EXPECT_EQ(status.CurrentUrl(), "chapter1\\c_01.htm");
  EXPECT_EQ(status.CurrentTitle(), "第一章");

  const std::vector<unsigned char> form{'a', '=', '1'};
  status.SetCurrentResource("Form", "form.htm", &form);
  const lumo_post_data* post = iface->vtable->CurrentPostData(iface);
  ASSERT_NE(post, nullptr);
  // The bytes come with a length and need not end in NUL, so the string is built from both.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(post->bytes), post->length), "a=1");
  // A page without a form clears the post data of the page before.
  status.SetCurrentResource("Next", "next.htm", nullptr);
  EXPECT_EQ(iface->vtable->HostPostData(iface), nullptr);
}

TEST_F(StatusAccessTest, DocumentSlotsReadTheAttachedBrowser) {
  test::FakeBrowser& browser = ShowPage();
  EXPECT_STREQ(iface->vtable->HostTitle(iface), "Chapter One");
  EXPECT_STREQ(iface->vtable->HostHtmlString(iface), "<body><p>Hello</p></body>");
  EXPECT_STREQ(iface->vtable->CurrentHtmlString(iface), "<body><p>Hello</p></body>");
  EXPECT_STREQ(iface->vtable->HostPlainText(iface), "<p>Hello</p>");
  EXPECT_STREQ(iface->vtable->HostSelectText(iface), "Hel");
  EXPECT_STREQ(iface->vtable->CurrentSelectText(iface), "Hel");
  // The title slot answers the stored title, not the document's.
  EXPECT_STREQ(iface->vtable->CurrentTitle(iface), "");

  browser.hasDocument = false;
  for (int slot : {3, 4, 5, 8, 9, 10, 11}) EXPECT_EQ(CallSlot(iface, slot), nullptr) << slot;
  status.AttachBrowser(nullptr);
  // The document is back, so the null below can only come from detaching the browser.
  browser.hasDocument = true;
  EXPECT_EQ(iface->vtable->HostTitle(iface), nullptr);
}

TEST_F(StatusAccessTest, AnAnswerStaysValidUntilTheThreadsNextQuery) {
  status.SetCurrentResource("Old title", "old.htm", nullptr);
  const char* title = iface->vtable->CurrentTitle(iface);
  status.SetCurrentResource("New title", "new.htm", nullptr);
  EXPECT_STREQ(title, "Old title");
  // This query ends the promised life of the first answer, so title must not be read after it.
  EXPECT_STREQ(iface->vtable->CurrentTitle(iface), "New title");
}

TEST_F(StatusAccessTest, InstallDirectory) {
  status.SetInstallDirectory("/discs/title");
  const char* first = iface->installDirectory;
  EXPECT_STREQ(first, "/discs/title");
  status.SetInstallDirectory("/other");
  EXPECT_STREQ(iface->installDirectory, "/other");
  EXPECT_STREQ(first, "/discs/title");  // a plug-in may still hold the old pointer
}

// A document read from a plug-in thread runs on the UI thread, which answers it while running
// its loop.
TEST_F(StatusAccessTest, DocumentReadsFromAnotherThreadRunOnTheUiThread) {
  struct ThreadCheckingBrowser : test::FakeBrowser {
    using FakeBrowser::FakeBrowser;
    std::optional<std::string> GetTitle() override {
      readOn = std::this_thread::get_id();
      return FakeBrowser::GetTitle();
    }
    std::thread::id readOn;
  };
  CWnd window;
  test::FakeWindowHost host(window, WindowSpec{});
  NoEvents events;
  ThreadCheckingBrowser browser(host, events, nullptr);
  browser.hasDocument = true;
  browser.title = "Shown";
  status.AttachBrowser(&browser);

  std::string answer;
  platform.loop.RunWhile([&] {
    // Copied on the plug-in thread, as an answer lasts only until that thread's next query; null
    // is replaced because a std::string cannot be built from it.
    const char* title = iface->vtable->HostTitle(iface);
    answer = title ? title : "(null)";
  });
  EXPECT_EQ(answer, "Shown");
  EXPECT_EQ(browser.readOn, std::this_thread::get_id());
}

TEST_F(StatusAccessTest, APluginThreadGivesUpWhenTheUiThreadDoesNotAnswer) {
  // On the heap so that it can be destroyed while its read is still waiting for the UI loop.
  auto status2 = std::make_unique<CApplicationStatusAccess>();
  ShowPage();
  status2->AttachBrowser(status.AttachedBrowser());
  status2->SetUiReadTimeout(std::chrono::milliseconds(50));
  lumo_status_access* iface2 = status2->Interface();
  // A start value other than null, so that a call never made does not pass for a timed-out one.
  const char* answer = "not called";
  std::thread plugin([&] { answer = iface2->vtable->HostHtmlString(iface2); });
  plugin.join();  // the UI loop never ran
  EXPECT_EQ(answer, nullptr);
  // The late read finds the object gone and does nothing.
  status2.reset();
  platform.loop.RunPending();
}

TEST_F(StatusAccessTest, StoredValuesAreReadWhileTheUiThreadReplacesThem) {
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        // Copied into strings at once, since the second query may end the first answer's life.
        std::string url = iface->vtable->CurrentUrl(iface);
        std::string title = iface->vtable->CurrentTitle(iface);
        // Two lengths make a torn read visible as a cut or mixed name. Address and title are
        // checked apart, because a replacement may fall between the two queries; empty is what
        // they hold before the first.
        if (!(url.empty() || url == "page_a.htm" || url == "page_b_with_a_longer_name.htm")) ++bad;
        if (!(title.empty() || title == "A" || title == "B title")) ++bad;
      }
    });
  }
  for (int i = 0; i < 20000; ++i) {
    if (i % 2)
      status.SetCurrentResource("A", "page_a.htm", nullptr);
    else
      status.SetCurrentResource("B title", "page_b_with_a_longer_name.htm", nullptr);
  }
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace lumo
