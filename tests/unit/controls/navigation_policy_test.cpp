// What a browser control decides about its engine's navigations: which ones raise
// BeforeNavigate2 and with what request, whose rights they carry, which the engine loads
// without asking, what window.open asks for and which loads complete a document.
#include "controls/navigation_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumo {
namespace {

using Action = NavigationDecision::Action;
using Type = EngineNavigation::Type;

// Times are in microseconds, as in `atUs`, so this is one second. The start time of 100 seconds
// keeps default navigations and clicks well apart from the 0 that a report without a time carries.
constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kStart = 100 * kSecond;
constexpr const char kTitlePage[] = "lumo-title:///title/index.htm";

// Only address, type and time are set. The flags `newWindow`, `redirect` and `userGesture` keep
// the defaults of EngineNavigation, so a test that needs one sets it on the returned value before
// handing it to the policy.
EngineNavigation Nav(const std::string& uri, Type type = Type::kOther, std::int64_t at = kStart) {
  EngineNavigation nav;
  nav.uri = uri;
  nav.type = type;
  nav.atUs = at;
  return nav;
}

// A report of `kind` from a frame whose document is (`title`) or is not a title page.
PageReport Report(PageReport::Kind kind, bool title, std::int64_t at = 0) {
  PageReport r;
  r.kind = kind;
  r.title = title;
  r.atUs = at;
  return r;
}

// `resolved` is the address by which a later navigation is matched to this click; `raw` is what
// the page wrote and what the raised request then reports. `title` decides the rights of that
// request, whatever document the view shows.
PageReport Click(const std::string& raw, const std::string& resolved, bool title, std::int64_t at = kStart) {
  PageReport r = Report(PageReport::Kind::kLink, title, at);
  r.raw = raw;
  r.resolved = resolved;
  return r;
}

// `top` separates the view's own document from a frame inside it. The time stays 0, since the
// tests use these reports for what is in the page and not for when it came.
PageReport Frame(bool title, bool top) {
  PageReport r = Report(PageReport::Kind::kFrame, title);
  r.top = top;
  return r;
}

PageReport Gesture(bool title, std::int64_t at) { return Report(PageReport::Kind::kGesture, title, at); }

// `action` is matched with the submission's address, `body` becomes the request's post data, and
// `title` says whose rights the submission carries.
PageReport Form(const std::string& action, const std::string& body, bool title, std::int64_t at = kStart) {
  PageReport r = Report(PageReport::Kind::kForm, title, at);
  r.action = action;
  r.body = body;
  return r;
}

// A policy whose view shows `committed` (nothing when empty).
CNavigationPolicy Showing(const std::string& committed) {
  // The three calls are made in the order of a real load, so the returned policy has a committed
  // document and no load in progress. With an empty address none is made, which leaves a view that
  // has shown nothing.
  CNavigationPolicy policy;
  if (!committed.empty()) {
    policy.LoadStarted();
    policy.LoadCommitted(committed);
    policy.LoadFinished(committed);
  }
  return policy;
}

// Each row runs on a fresh policy that shows a title page, so a row without a click gets title
// rights from that page. Rows with a click take address and rights from the report instead: the
// RUNEXE: link in a web frame is raised as written but without rights.
TEST(NavigationPolicy, WhatIsRaisedAndWhatTheEngineLoads) {
  struct Case {
    const char* name;
    const char* uri;
    Type type;
    bool newWindow;
    const char* clickedRaw;  // a link click reported for `uri`, or null
    bool clickInTitle;
    Action action;
    const char* url;              // the request's address (when raised)
    bool rights;                  // the request's rights (when raised)
    const char* loadWhenAllowed;  // null: none
  } cases[] = {
      {"command link clicked, as written", "popup:400.300.Notes%5Cn1.htm", Type::kLinkClicked, false,
       "POPUP:400.300.Notes\\n1.htm", true, Action::kRefuseThenRaise, "POPUP:400.300.Notes\\n1.htm", true, nullptr},
      {"command link from a script, decoded", "popup:400.300.a%20b.htm", Type::kOther, false, nullptr, false,
       Action::kRefuseThenRaise, "popup:400.300.a b.htm", true, nullptr},
      {"command link clicked in a frame of the web", "runexe:x", Type::kLinkClicked, false, "RUNEXE:x", false,
       Action::kRefuseThenRaise, "RUNEXE:x", false, nullptr},
      {"title page: held, reported as file:", "lumo-title:///title/b.htm", Type::kLinkClicked, false, "b.htm", true,
       Action::kHoldAndRaise, "file:///title/b.htm", true, nullptr},
      {"web page clicked in a frame of the web", "https://example.com/", Type::kLinkClicked, false,
       "https://example.com/", false, Action::kHoldAndRaise, "https://example.com/", false, nullptr},
      {"file: address: refused, loaded through the title scheme", "file:///title/c.htm#part", Type::kOther, false,
       nullptr, false, Action::kRefuseThenRaise, "file:///title/c.htm#part", true, "lumo-title:///title/c.htm#part"},
      {"new window of the web: refused, never loaded", "https://example.com/", Type::kLinkClicked, true,
       "https://example.com/", true, Action::kRefuseThenRaise, "https://example.com/", true, nullptr},
      {"new window of a file: refused, never loaded", "file:///title/c.htm", Type::kLinkClicked, true, nullptr, false,
       Action::kRefuseThenRaise, "file:///title/c.htm", true, nullptr},
      {"reload: the engine's own", kTitlePage, Type::kReload, false, nullptr, false, Action::kUse, "", false, nullptr},
      {"a frame's blank document", "about:blank", Type::kOther, false, nullptr, false, Action::kUse, "", false,
       nullptr},
      {"a data: frame", "data:text/html,x", Type::kOther, false, nullptr, false, Action::kUse, "", false, nullptr},
      {"a blob: frame", "blob:lumo-title://x", Type::kOther, false, nullptr, false, Action::kUse, "", false, nullptr},
      {"about:blank clicked is the reader's", "about:blank", Type::kLinkClicked, false, "about:blank", true,
       Action::kHoldAndRaise, "about:blank", true, nullptr},
      {"a reload clicked is the reader's", kTitlePage, Type::kReload, false, "index.htm", true, Action::kHoldAndRaise,
       "file:///title/index.htm", true, nullptr},
  };
  for (const Case& c : cases) {
    CNavigationPolicy policy = Showing(kTitlePage);
    // The report has to come before Decide, as it does when a reader clicks. Both carry the same
    // time here, so the age of the click plays no part in this test.
    if (c.clickedRaw) policy.PageReported(Click(c.clickedRaw, c.uri, c.clickInTitle));
    EngineNavigation nav = Nav(c.uri, c.type);
    nav.newWindow = c.newWindow;
    NavigationDecision d = policy.Decide(nav);
    EXPECT_EQ(d.action, c.action) << c.name;
    // A navigation left to the engine raises nothing, so there is no request to compare. The empty
    // address and false rights in those rows only fill the columns.
    if (c.action == Action::kUse) continue;
    NavigationRequest r = d.Request();
    EXPECT_EQ(r.url, c.url) << c.name;
    EXPECT_EQ(r.fromTitlePage, c.rights) << c.name;
    EXPECT_EQ(r.newWindow, c.newWindow) << c.name;
    EXPECT_EQ(r.postData, nullptr) << c.name;
    // Both sides fall back to the same text, so an absent address and a null in the table compare
    // equal. Only the file: address opened in the same window expects a load here; a held
    // navigation needs none, as it simply goes on once allowed.
    EXPECT_EQ(d.loadWhenAllowed.value_or("(none)"), c.loadWhenAllowed ? c.loadWhenAllowed : "(none)") << c.name;
  }
}

// Navigations that no report accounts for (scripts, timers, redirects, window.open).
TEST(NavigationPolicy, UnattributedNavigationsHaveTheRightsOfTheShownDocument) {
  // The rows change one condition at a time. A web frame takes the title's rights away, and only
  // three things together bring them back: the engine's gesture flag, a reported click, and that
  // click being recent and in the title.
  struct Case {
    const char* name;
    const char* committed;  // "" for a view that has shown nothing
    bool webFrame;          // a frame whose document is of the web started in the page
    bool redirect;
    bool userGesture;               // the engine says the navigation follows a gesture
    std::optional<bool> gestureIn;  // where the reader last clicked outside a link (title?)
    std::int64_t gestureAge;
    bool rights;
  } cases[] = {
      {"title page", kTitlePage, false, false, false, std::nullopt, 0, true},
      {"nothing shown yet", "", false, false, false, std::nullopt, 0, false},
      {"page of the web", "https://example.com/", false, false, false, std::nullopt, 0, false},
      {"file: page", "file:///title/index.htm", false, false, false, std::nullopt, 0, false},
      {"redirect", kTitlePage, false, true, false, std::nullopt, 0, false},
      {"frame of the web, no gesture", kTitlePage, true, false, false, std::nullopt, 0, false},
      {"frame of the web, click in the title just before", kTitlePage, true, false, true, true, kSecond / 2, true},
      {"frame of the web, click in the title too long before", kTitlePage, true, false, true, true, kSecond, false},
      {"frame of the web, click in the web frame", kTitlePage, true, false, true, false, kSecond / 2, false},
      {"frame of the web, gesture the engine does not vouch for", kTitlePage, true, false, false, true, 0, false},
      {"frame of the web, engine gesture but no click reported", kTitlePage, true, false, true, std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    CNavigationPolicy policy = Showing(c.committed);
    // The top document is reported as a title page in every row, even where the view shows a page
    // of the web. Those rows still expect no rights, so this report alone does not grant them.
    policy.PageReported(Frame(true, true));
    if (c.webFrame) policy.PageReported(Frame(false, false));
    // The navigation happens at 105 seconds. A gesture aged half a second was made at 104.5 and
    // still counts, while one aged a full second was made at 104 and does not.
    const std::int64_t at = kStart + 5 * kSecond;
    if (c.gestureIn) policy.PageReported(Gesture(*c.gestureIn, at - c.gestureAge));
    EngineNavigation nav = Nav("lumo-title:///title/next.htm", Type::kOther, at);
    nav.redirect = c.redirect;
    nav.userGesture = c.userGesture;
    // The same rights must come out of all three ways to ask: directly, through a decision and
    // through window.open. The calls share one policy, so the row that gains rights by a gesture
    // also shows that asking does not use the gesture up.
    EXPECT_EQ(policy.UnattributedRights(nav), c.rights) << c.name;
    EXPECT_EQ(policy.Decide(nav).request.fromTitlePage, c.rights) << c.name;
    std::optional<NavigationRequest> opened = policy.WindowOpenRequest(nav);
    ASSERT_TRUE(opened) << c.name;
    EXPECT_EQ(opened->fromTitlePage, c.rights) << c.name;
  }
}

TEST(NavigationPolicy, ANewDocumentForgetsTheOldOnesFramesGesturesAndClicks) {
  CNavigationPolicy policy = Showing(kTitlePage);
  policy.PageReported(Frame(false, false));
  policy.PageReported(Gesture(true, kStart));
  // This click is given title rights and a spelling in capitals, so if it outlived its document
  // the last check would see POPUP: instead of popup:.
  policy.PageReported(Click("POPUP:1.1.a.htm", "popup:1.1.a.htm", true, kStart));
  policy.LoadStarted();
  EXPECT_EQ(policy.LoadCommitted("lumo-title:///title/two.htm"), "file:///title/two.htm");

  // The web frame of the old page no longer bars title rights; neither does the old gesture
  // give them to a navigation of a new web frame.
  EngineNavigation nav = Nav("lumo-title:///title/x.htm", Type::kOther, kStart + kSecond / 2);
  // The navigation has no gesture flag yet, so a web frame remembered from the old page would make
  // this false.
  EXPECT_TRUE(policy.UnattributedRights(nav));
  policy.PageReported(Frame(false, false));
  // The old title gesture would be only half a second old here, recent enough to give rights if it
  // had been kept. A false result therefore shows that the new document dropped it.
  nav.userGesture = true;
  EXPECT_FALSE(policy.UnattributedRights(nav));
  // The old page's click report is gone: the engine's address is reported, decoded.
  EXPECT_EQ(policy.Decide(Nav("popup:1.1.a.htm", Type::kLinkClicked, kStart + 1)).request.url, "popup:1.1.a.htm");
}

TEST(NavigationPolicy, AClickReportServesOneNavigationWithinItsLifetime) {
  CNavigationPolicy policy = Showing(kTitlePage);
  // The engine percent-encodes what the page wrote.
  policy.PageReported(Click("MIDIPLAY:Music One.mid", "midiplay:Music%20One.mid", false, kStart));
  // This click gives the address with a plain space and the first one with %20. Both must match
  // the same navigation, so addresses are compared without regard to that encoding.
  policy.PageReported(Click("MIDIPLAY:second", "midiplay:Music One.mid", true, kStart + 1));
  // The newest report for the address first, each once, then none.
  EXPECT_EQ(policy.Decide(Nav("midiplay:Music%20One.mid", Type::kLinkClicked, kStart + 2)).request.url,
            "MIDIPLAY:second");
  // The newer report is used up, so the first one answers. It came from a page of the web, and its
  // lack of rights wins over the title page being shown.
  NavigationDecision older = policy.Decide(Nav("midiplay:Music%20One.mid", Type::kLinkClicked, kStart + 3));
  EXPECT_EQ(older.request.url, "MIDIPLAY:Music One.mid");
  EXPECT_FALSE(older.request.fromTitlePage);
  // With both reports spent, the request falls back to the engine's address with %20 decoded to a
  // space.
  EXPECT_EQ(policy.Decide(Nav("midiplay:Music%20One.mid", Type::kLinkClicked, kStart + 4)).request.url,
            "midiplay:Music One.mid");

  // A report older than its lifetime is dropped.
  policy.PageReported(Click("POPUP:late", "popup:late", true, kStart));
  EXPECT_EQ(policy.Decide(Nav("popup:late", Type::kLinkClicked, kStart + CNavigationPolicy::kClickLifetimeUs + 1))
                .request.url,
            "popup:late");
  // The limit is inclusive: a click exactly `kClickLifetimeUs` old still serves, while one a
  // microsecond older did not.
  policy.PageReported(Click("POPUP:late", "popup:late", true, kStart));
  EXPECT_EQ(
      policy.Decide(Nav("popup:late", Type::kLinkClicked, kStart + CNavigationPolicy::kClickLifetimeUs)).request.url,
      "POPUP:late");

  // Only the last eight reports are kept.
  for (int i = 0; i < 9; ++i)
    policy.PageReported(Click("POPUP:" + std::to_string(i), "popup:" + std::to_string(i), true, kStart));
  // Nine reports were made, numbered 0 to 8, so number 0 was pushed out and its navigation shows
  // the engine's lower-case address. Number 1 is the oldest one left.
  EXPECT_EQ(policy.Decide(Nav("popup:0", Type::kLinkClicked, kStart)).request.url, "popup:0");
  EXPECT_EQ(policy.Decide(Nav("popup:1", Type::kLinkClicked, kStart)).request.url, "POPUP:1");
}

// The form is in a page of the web while the view shows a title page, so the rights reveal which
// source was used: false when the report matched, true when the navigation fell back to the shown
// document.
TEST(NavigationPolicy, AFormReportGivesItsSubmissionThePostDataAndTheFormsRights) {
  struct Case {
    const char* name;
    const char* action;
    Type type;
    // A form report is already too old at exactly `kClickLifetimeUs`, whereas a click report of
    // that age still serves.
    std::int64_t age;
    bool posted;
  } cases[] = {
      {"submitted", "mtdw://search", Type::kFormSubmitted, 0, true},
      {"resubmitted", "mtdw://search", Type::kFormResubmitted, 0, true},
      {"fragment aside", "mtdw://search#top", Type::kFormSubmitted, 0, true},
      {"another action", "mtdw://other", Type::kFormSubmitted, 0, false},
      {"too old", "mtdw://search", Type::kFormSubmitted, CNavigationPolicy::kClickLifetimeUs, false},
      {"not a form's navigation", "mtdw://search", Type::kLinkClicked, 0, false},
  };
  for (const Case& c : cases) {
    CNavigationPolicy policy = Showing(kTitlePage);
    policy.PageReported(Form(c.action, "q=a+b&x=%E4", false, kStart));
    NavigationDecision d = policy.Decide(Nav("mtdw://search", c.type, kStart + c.age));
    NavigationRequest r = d.Request();
    // This is an assertion because the posted rows read through the pointer below, which must not
    // happen when it is null.
    ASSERT_EQ(r.postData != nullptr, c.posted) << c.name;
    // The form was in a page of the web: its rights, not the shown document's.
    EXPECT_EQ(r.fromTitlePage, !c.posted) << c.name;
    if (c.posted) {
      // The body arrives byte for byte: the plus sign and %E4 are not decoded on the way.
      EXPECT_EQ(std::string(r.postData->begin(), r.postData->end()), "q=a+b&x=%E4") << c.name;
    }
    // A report serves the navigation right after it, or none.
    EXPECT_EQ(policy.Decide(Nav("mtdw://search", Type::kFormSubmitted, kStart + c.age)).Request().postData, nullptr)
        << c.name;
  }
}

TEST(NavigationPolicy, TheShellsOwnLoadIsNotRaisedAgain) {
  CNavigationPolicy policy = Showing(kTitlePage);
  // With no decision held, the address comes back at once for the caller to load, and the policy
  // remembers it as expected. The engine later asks with a plain space instead of %20, and that
  // must still match.
  ASSERT_EQ(policy.LoadRequested("lumo-title:///title/Chapter%201.htm", kStart), "lumo-title:///title/Chapter%201.htm");
  // Another navigation first leaves the expectation in place.
  EXPECT_EQ(policy.Decide(Nav("https://example.com/", Type::kOther, kStart + 1)).action, Action::kHoldAndRaise);
  // A new window is never the shell's load.
  EngineNavigation inNewWindow = Nav("lumo-title:///title/Chapter 1.htm", Type::kOther, kStart + 2);
  // The address is the expected one and only the new window differs. The refusal must not use up
  // the expectation, since the next navigation in the same window still finds it.
  inNewWindow.newWindow = true;
  EXPECT_EQ(policy.Decide(inNewWindow).action, Action::kRefuseThenRaise);
  EXPECT_EQ(policy.Decide(Nav("lumo-title:///title/Chapter 1.htm", Type::kOther, kStart + 3)).action, Action::kUse);
  // Once.
  EXPECT_EQ(policy.Decide(Nav("lumo-title:///title/Chapter 1.htm", Type::kOther, kStart + 4)).action,
            Action::kHoldAndRaise);

  // An expectation the engine never answered in time is dropped.
  policy.LoadRequested("lumo-title:///title/late.htm", kStart);
  // At exactly this age the expectation no longer holds, so the load is raised like any other
  // navigation to a title page.
  const std::int64_t late = kStart + CNavigationPolicy::kExpectedLifetimeUs;
  EXPECT_EQ(policy.Decide(Nav("https://example.com/", Type::kOther, late)).action, Action::kHoldAndRaise);
  EXPECT_EQ(policy.Decide(Nav("lumo-title:///title/late.htm", Type::kOther, late)).action, Action::kHoldAndRaise);
}

// Holds nest, and a load asked for meanwhile is kept until the outermost one ends. Only the last
// request survives: b.htm replaces a.htm.
TEST(NavigationPolicy, ALoadAskedForWhileADecisionIsHeldWaitsForTheOuterOne) {
  CNavigationPolicy policy = Showing(kTitlePage);
  policy.HoldBegins();
  policy.HoldBegins();
  EXPECT_EQ(policy.LoadRequested("lumo-title:///title/a.htm", kStart), std::nullopt);
  EXPECT_EQ(policy.LoadRequested("lumo-title:///title/b.htm", kStart), std::nullopt);
  EXPECT_EQ(policy.HoldEnds(), std::nullopt);
  EXPECT_EQ(policy.HoldEnds(), "lumo-title:///title/b.htm");
  // One more end than there were beginnings returns nothing, and the load at the end of the test
  // shows that the policy is then not held: c.htm comes back at once.
  EXPECT_EQ(policy.HoldEnds(), std::nullopt);
  // The deferred load is still the shell's own when the engine asks about it.
  EXPECT_EQ(policy.Decide(Nav("lumo-title:///title/b.htm", Type::kOther, kStart + 1)).action, Action::kUse);
  EXPECT_EQ(policy.LoadRequested("lumo-title:///title/c.htm", kStart), "lumo-title:///title/c.htm");
}

// A plain path is reported as file: but loaded through lumo-title:. A command link is only
// reported, so its engine address stays empty. A script runs only with title rights and is
// percent-decoded first, so go(%22a%22) becomes go("a"), while the reported address keeps even its
// leading space.
TEST(NavigationPolicy, NavigateCalls) {
  struct Case {
    const char* url;
    bool rights;
    NavigateCall::Then then;
    const char* reported;
    const char* engineUri;
    const char* script;
  } cases[] = {
      {"/title/Index.htm", true, NavigateCall::Then::kLoad, "file:///title/Index.htm", "lumo-title:///title/Index.htm",
       ""},
      {"https://example.com/", false, NavigateCall::Then::kLoad, "https://example.com/", "https://example.com/", ""},
      {"POPUP:400.300.a.htm", true, NavigateCall::Then::kNothing, "POPUP:400.300.a.htm", "", ""},
      {" javascript:go(%22a%22)", true, NavigateCall::Then::kRunScript, " javascript:go(%22a%22)", "", "go(\"a\")"},
      {"javascript:go()", false, NavigateCall::Then::kRefuseScript, "javascript:go()", "", ""},
  };
  for (const Case& c : cases) {
    NavigateCall call = CNavigationPolicy::Navigate(c.url, c.rights);
    EXPECT_EQ(call.then, c.then) << c.url;
    EXPECT_EQ(call.request.url, c.reported) << c.url;
    EXPECT_EQ(call.request.fromTitlePage, c.rights) << c.url;
    EXPECT_EQ(call.engineUri, c.engineUri) << c.url;
    EXPECT_EQ(call.script, c.script) << c.url;
  }
  // A script link followed in a page is reported unchanged and with the rights passed in; nothing
  // is decoded.
  NavigationRequest link = CNavigationPolicy::ScriptLinkRequest("javascript:go()", false);
  EXPECT_EQ(link.url, "javascript:go()");
  EXPECT_FALSE(link.fromTitlePage);
}

TEST(NavigationPolicy, WindowOpen) {
  CNavigationPolicy policy = Showing(kTitlePage);
  // A window opened without an address or on a blank page yields no request, and the scheme is
  // recognised in any letter case.
  for (const char* unopened : {"", "about:blank", "ABOUT:blank"})
    EXPECT_FALSE(policy.WindowOpenRequest(Nav(unopened))) << unopened;
  std::optional<NavigationRequest> r = policy.WindowOpenRequest(Nav("lumo-title:///title/w.htm"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->url, "file:///title/w.htm");
  EXPECT_TRUE(r->newWindow);
  EXPECT_TRUE(r->fromTitlePage);

  // In the result -1 stands for a value not given. Width and height are judged one by one, and
  // zero or less becomes -1. A position of 0,0 counts as not given, but a single 0 is kept when
  // the other coordinate is set, as in 0,20.
  struct Geometry {
    int x, y, width, height;
    Rect rect;
  } geometries[] = {
      {0, 0, 0, 0, {-1, -1, -1, -1}},    {10, 20, 300, 200, {10, 20, 300, 200}}, {0, 20, 300, 0, {0, 20, 300, -1}},
      {15, 0, 0, 200, {15, 0, -1, 200}}, {-5, -5, -1, -1, {-1, -1, -1, -1}},
  };
  for (const Geometry& g : geometries)
    EXPECT_EQ(CNavigationPolicy::NewWindowRect(g.x, g.y, g.width, g.height), g.rect) << g.x << "," << g.y;
}

TEST(NavigationPolicy, WhatCompletesADocument) {
  CNavigationPolicy policy;
  PageReport frameLoaded;
  frameLoaded.kind = PageReport::Kind::kFrameLoaded;
  frameLoaded.url = "lumo-title:///title/frame.htm";

  policy.LoadStarted();
  // Loading lasts from LoadStarted to LoadFinished. The commit in between does not end it, which
  // is why the frame's report is tried both before and after the commit.
  EXPECT_TRUE(policy.TopLoading());
  // While the top document loads, its frames' loads complete nothing of their own.
  EXPECT_EQ(policy.PageReported(frameLoaded), std::nullopt);
  EXPECT_EQ(policy.LoadCommitted(kTitlePage), "file:///title/index.htm");
  // The policy keeps the engine's own lumo-title: form, while the calls that report a document
  // return its file: form.
  EXPECT_EQ(policy.CommittedUri(), kTitlePage);
  EXPECT_EQ(policy.PageReported(frameLoaded), std::nullopt);
  EXPECT_EQ(policy.LoadFinished(kTitlePage), "file:///title/index.htm");
  EXPECT_FALSE(policy.TopLoading());
  // A link followed inside a frame afterwards completes that frame's document.
  EXPECT_EQ(policy.PageReported(frameLoaded), "file:///title/frame.htm");

  // A load that failed before anything was shown ends without an address.
  policy.LoadStarted();
  // The title page committed earlier must not be reported for this failed load, and the view must
  // stop counting as loading all the same.
  EXPECT_EQ(policy.LoadFinished(""), std::nullopt);
  EXPECT_FALSE(policy.TopLoading());
}

}  // namespace
}  // namespace lumo
