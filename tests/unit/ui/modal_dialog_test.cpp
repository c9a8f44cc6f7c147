// showModalDialog's window: the features text sizes and places it, the request's form body
// carries the page's fields, and a run shows the dialog's page in a view of its own process
// (not related to any other), with the opener's rights, and answers the value its page set.
// A modeless dialog is the same window shown without a run: above its opener, modeless, and
// gone when its page closes it, on Escape, or when its opener's window goes.
#include "windows/modal_dialog.h"

#include "popup_test_fixture.h"

namespace lumo::test {
namespace {

struct FeaturesCase {
  const char* text;
  int width, height, left, top;
  bool center;
};

TEST(DialogFeatures, ReadsSizesPlacesAndCentringAsIeDid) {
  const FeaturesCase cases[] = {
      {"", 400, 300, -1, -1, true},
      {"dialogWidth:300px; dialogHeight:200px; dialogLeft:100px; dialogTop:80px; center:no", 300, 200, 100, 80, false},
      {"DIALOGWIDTH=20em,dialogheight=15em", 320, 240, -1, -1, true},
      {"dialogWidth: 12pt ;dialogHeight:1in", 16, 96, -1, -1, true},
      {"dialogWidth:2.54cm;dialogHeight:250", 96, 250, -1, -1, true},
      {"dialogWidth:wide; dialogHeight:-5px; dialogLeft:0; dialogTop:0px", 400, 300, 0, 0, true},
      {"center:yes;resizable:no;status:no;scroll:no;help:no", 400, 300, -1, -1, true},
      {"center:0", 400, 300, -1, -1, false},
      {"dialogWidth", 400, 300, -1, -1, true},
  };
  for (const FeaturesCase& c : cases) {
    DialogFeatures f = ParseDialogFeatures(c.text);
    EXPECT_EQ(f.width, c.width) << c.text;
    EXPECT_EQ(f.height, c.height) << c.text;
    EXPECT_EQ(f.left, c.left) << c.text;
    EXPECT_EQ(f.top, c.top) << c.text;
    EXPECT_EQ(f.center, c.center) << c.text;
  }
}

TEST(ModalDialogRequest, ReadsTheFormFieldsThePageSends) {
  ModalDialogRequest r = ParseModalDialogRequest(
      "url=lumo-title%3A%2F%2F%2Ft%2Fd.htm&args=%7B%22a%22%3A%22x+y%2Bz%22%7D&features=dialogWidth%3A300px"
      "&opener=lumo-title%3A%2F%2F%2Ft%2Fo.htm&extra=1");
  EXPECT_EQ(r.url, "lumo-title:///t/d.htm");
  EXPECT_EQ(r.arguments, "{\"a\":\"x y+z\"}");
  EXPECT_EQ(r.features, "dialogWidth:300px");
  EXPECT_EQ(r.opener, "lumo-title:///t/o.htm");
  // No arguments are JSON null; a field named like the end of another is not taken for it.
  EXPECT_EQ(ParseModalDialogRequest("url=a").arguments, "null");
  EXPECT_EQ(FormField("xvalue=1&value=2", "value"), "2");
  EXPECT_EQ(FormField("value", "value"), "");
}

using ModalDialogTest = PopupTest;

TEST_F(ModalDialogTest, RunShowsThePageInAViewOfItsOwnAndAnswersTheValueSetInIt) {
  ModalDialogRequest request;
  request.url = "file:///title/ie/dialog.htm";
  request.arguments = "{\"n\":3}";
  request.features = "dialogWidth:300px; dialogHeight:200px; dialogLeft:100px; dialogTop:80px";
  request.fromTitlePage = false;
  CModalDialog dialog(request);
  bool ran = false;
  platform.loop.Post([&] {
    ran = true;
    ASSERT_EQ(CModalDialog::Running().size(), 1u);
    EXPECT_EQ(CModalDialog::ForBrowser(dialog.Browser()), &dialog);
    EXPECT_EQ(CModalDialog::ForBrowser(main.browser.get()), nullptr);
    auto& browser = *static_cast<FakeBrowser*>(dialog.Browser());
    // Related to no view: the opener's web process waits while this one loads.
    EXPECT_EQ(browser.related, nullptr);
    ASSERT_EQ(browser.navigations.size(), 1u);
    EXPECT_EQ(browser.navigations[0], request.url);
    EXPECT_FALSE(browser.navigationRights[0]);
    const Rect r = platform.HostOf(const_cast<CPopupBrowserDlg&>(dialog.Window()))->rect;
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, 80);
    EXPECT_EQ(r.width, 300);
    EXPECT_EQ(dialog.Arguments(), "{\"n\":3}");
    dialog.SetReturnValue("{\"answer\":1}");
    // window.close() in the dialog's page.
    browser.events.OnWindowClosing(browser);
  });
  EXPECT_EQ(dialog.Run(), "{\"answer\":1}");
  EXPECT_TRUE(ran);
  EXPECT_TRUE(CModalDialog::Running().empty());
  EXPECT_TRUE(Traced("compat.dialog", "\"op\":\"open\""));
  EXPECT_TRUE(Traced("compat.dialog", "\"value\":\"{\\\"answer\\\":1}\""));
}

TEST_F(ModalDialogTest, ADialogClosedWithoutAValueAnswersNothing) {
  ModalDialogRequest request;
  request.url = "file:///title/ie/dialog.htm";
  CModalDialog dialog(request);
  platform.loop.Post([&] {
    auto& browser = *static_cast<FakeBrowser*>(dialog.Browser());
    // Centred where no place is asked for.
    const Rect r = platform.HostOf(const_cast<CPopupBrowserDlg&>(dialog.Window()))->rect;
    EXPECT_EQ(r.x, (1024 - r.width) / 2);
    browser.events.OnWindowClosing(browser);
  });
  EXPECT_EQ(dialog.Run(), "");
}

// Runs the tasks the loop has queued (the end of a modeless window is reported from there).
void Settle(FakePlatform& platform) { platform.loop.RunPending(); }

TEST_F(ModalDialogTest, AModelessDialogIsShownBesideItsOpenerUntilItEnds) {
  enum class End { kPageCloses, kEscape, kOpenerGoes };
  const End ends[] = {End::kPageCloses, End::kEscape, End::kOpenerGoes};
  for (End end : ends) {
    SCOPED_TRACE(static_cast<int>(end));
    CDialog opener("Opener", {1024, 744}, nullptr);
    platform.loop.Post([&] {
      ModalDialogRequest request;
      request.url = "file:///title/ie/dialog.htm";
      request.arguments = "{\"greeting\":\"modeless\"}";
      request.features = "dialogWidth:20em; dialogHeight:15em";
      // Shown at once: the call returns with the dialog up and the opener still running.
      ASSERT_TRUE(CModalDialog::OpenModeless(request, &opener));
      ASSERT_EQ(CModalDialog::Running().size(), 1u);
      CModalDialog& dialog = *CModalDialog::Running()[0];
      EXPECT_EQ(dialog.Arguments(), request.arguments);
      EXPECT_FALSE(dialog.Request().modal);
      auto& window = const_cast<CPopupBrowserDlg&>(dialog.Window());
      FakeWindowHost* host = platform.HostOf(window);
      ASSERT_NE(host, nullptr);
      EXPECT_FALSE(host->spec.modal);
      EXPECT_EQ(host->spec.owner, &opener);
      EXPECT_TRUE(host->shown);
      EXPECT_EQ(host->rect.width, 320);
      EXPECT_EQ(CDialog::ActiveDialog(), &opener);
      EXPECT_EQ(CDialog::ModalDepth(), 1);
      EXPECT_EQ(Windows().ModelessCount(), 1);
      auto& browser = *static_cast<FakeBrowser*>(dialog.Browser());
      EXPECT_EQ(browser.related, nullptr);
      ASSERT_EQ(browser.navigations.size(), 1u);
      EXPECT_EQ(browser.navigations[0], request.url);
      if (end == End::kPageCloses) browser.events.OnWindowClosing(browser);
      if (end == End::kEscape) EXPECT_TRUE(host->PressKey(VK_ESCAPE));
      if (end != End::kOpenerGoes) {
        // Ended inside its own handlers, it goes from the loop, not from under them.
        EXPECT_EQ(CModalDialog::Running().size(), 1u);
        Settle(platform);
        EXPECT_TRUE(CModalDialog::Running().empty());
        EXPECT_EQ(platform.HostOf(window), nullptr);
      }
      opener.EndDialog(IDOK);
    });
    EXPECT_EQ(opener.DoModal(), IDOK);
    EXPECT_TRUE(CModalDialog::Running().empty());
    EXPECT_EQ(Windows().ModelessCount(), 0);
    Settle(platform);
    EXPECT_TRUE(Traced("compat.dialog", "\"op\":\"close\""));
  }
}

TEST_F(ModalDialogTest, ModelessDialogsBeyondTheCapAreRefused) {
  CDialog opener("Opener", {1024, 744}, nullptr);
  platform.loop.Post([&] {
    ModalDialogRequest request;
    request.url = "file:///title/ie/dialog.htm";
    for (int i = 0; i < CWindowStack::kMaxModelessWindows; ++i)
      EXPECT_TRUE(CModalDialog::OpenModeless(request, &opener));
    EXPECT_FALSE(CModalDialog::OpenModeless(request, &opener));
    EXPECT_EQ(Windows().ModelessCount(), CWindowStack::kMaxModelessWindows);
    opener.EndDialog(IDOK);
  });
  opener.DoModal();
  EXPECT_EQ(Windows().ModelessCount(), 0);
  EXPECT_TRUE(CModalDialog::Running().empty());
  EXPECT_TRUE(Traced("compat.dialog", "\"op\":\"refused\""));
}

}  // namespace
}  // namespace lumo::test
