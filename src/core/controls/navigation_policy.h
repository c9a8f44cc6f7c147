// What a browser control decides about the navigations its engine reports, apart from the
// engine: which ones raise BeforeNavigate2 and with what request (the address as the page
// wrote it, the post data, the rights of the page that asked), which ones the engine loads
// without asking (the load of a Navigate() call, reloads, the blank documents frames start
// with), what window.open asks for, and which loads complete a document.
//
// An engine tells little of where a navigation comes from, so a script injected into every
// frame reports each link click, form, click elsewhere and frame start (PageReport); the
// policy keeps those reports for a short while and matches them to the engine's navigations.
// A port reads its engine's objects into these plain structs, calls the policy and carries out
// its answers. Times are microseconds of a monotonic clock, passed in by the caller.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "controls/web_browser.h"

namespace lumo {

// One report of the page hook.
struct PageReport {
  enum class Kind {
    kLink,         // a link clicked: `raw` as written, `resolved` as the engine will ask for it
    kForm,         // a POST form submitted: `action`, `body`
    kGesture,      // the reader clicked outside a link
    kFrame,        // a frame's (or the top) document started; `top` for the top one
    kFrameLoaded,  // a frame's document fired its load: `url`
    kOther,
  } kind = Kind::kOther;
  std::string raw;
  std::string resolved;
  std::string action;
  std::string body;
  std::string url;
  bool title = false;  // the reporting frame's own document is a page of the title
  bool top = false;
  std::int64_t atUs = 0;
};

// One navigation the engine asks about (or window.open asks for).
struct EngineNavigation {
  enum class Type { kLinkClicked, kFormSubmitted, kBackForward, kReload, kFormResubmitted, kOther };
  std::string uri;  // the engine's address (its scheme lower-cased)
  Type type = Type::kOther;
  bool redirect = false;
  bool userGesture = false;
  bool newWindow = false;  // the engine asks for a window of its own (target="_blank")
  std::int64_t atUs = 0;
};

// The answer to one EngineNavigation.
struct NavigationDecision {
  enum class Action {
    // Let the engine load it, with the policies any page of its address has (a title page
    // plays media on its own, reloaded or not); BeforeNavigate2 is not raised (it was raised
    // by Navigate(), or the navigation is not one of the title).
    kUse,
    // Refuse it at once, then raise BeforeNavigate2 with the request: the engine's answer is
    // "no" whatever the handler says (a new window, a command link, a file: address loaded
    // through the title scheme instead), and nothing stays pending in the web process while
    // the handler runs a popup of the same process. When the handler does not cancel,
    // `loadWhenAllowed` (if set) is loaded as if by Navigate().
    kRefuseThenRaise,
    // Hold the engine's decision while BeforeNavigate2 runs (the handler may run modal windows)
    // and then let it load unless the handler cancelled. Call HoldBegins()/HoldEnds() around it.
    kHoldAndRaise,
  } action = Action::kUse;
  std::optional<std::string> loadWhenAllowed;
  // The request to raise; its postData points into this decision, which must outlive its use.
  NavigationRequest Request() const;

  NavigationRequest request;
  std::optional<std::vector<unsigned char>> postBody;
};

// What Navigate(url, fromTitlePage) does once BeforeNavigate2 has let it through.
struct NavigateCall {
  enum class Then { kNothing, kLoad, kRunScript, kRefuseScript } then = Then::kNothing;
  NavigationRequest request;  // raised first, always
  std::string engineUri;      // kLoad
  std::string script;         // kRunScript: the code of the javascript: address, decoded
};

class CNavigationPolicy {
 public:
  // How long a click or form report waits for its navigation, how long Navigate()'s load is
  // expected, and how long after a click outside a link a navigation counts as following it.
  static constexpr std::int64_t kClickLifetimeUs = 3'000'000;
  static constexpr std::int64_t kExpectedLifetimeUs = 10'000'000;
  static constexpr std::int64_t kGestureLifetimeUs = 1'000'000;
  static constexpr std::size_t kClicksKept = 8;

  // A report of the page hook. Answers the address of a frame document that completes
  // (kFrameLoaded while the top document is not loading: its own completion comes once every
  // frame has loaded), in the shell's form; nullopt otherwise.
  std::optional<std::string> PageReported(const PageReport& report);

  // The engine asks whether to follow `nav`.
  NavigationDecision Decide(const EngineNavigation& nav);

  // Navigate(url, fromTitlePage): what to raise and what to do once it is let through. A
  // javascript: address has the shown document's rights, so only a requester with title
  // rights may have it run. Call LoadRequested() before loading `engineUri`.
  static NavigateCall Navigate(const std::string& url, bool fromTitlePage);
  // A load of the shell's own (Navigate(), or a decision's loadWhenAllowed) is about to be
  // asked of the engine: the engine's navigation for it will not raise BeforeNavigate2 again.
  // Answers the address to load now, or nullopt while a held decision is on the stack: the
  // load then waits until HoldEnds() hands it back, so deciding the outer navigation cannot
  // cancel it.
  std::optional<std::string> LoadRequested(const std::string& engineUri, std::int64_t nowUs);
  void HoldBegins() { ++holdDepth_; }
  // Answers the load that waited for the last held decision to end, if any.
  std::optional<std::string> HoldEnds();

  // A javascript: link clicked (held back by the page hook until the shell agrees): the
  // request to raise; the script runs when it is not cancelled.
  static NavigationRequest ScriptLinkRequest(const std::string& raw, bool title);

  // window.open(): the request to raise for the new window (its address in the shell's form,
  // the shown document's rights), or nullopt when no window is opened (no address, or
  // about:, a window the script means to write into).
  std::optional<NavigationRequest> WindowOpenRequest(const EngineNavigation& nav) const;
  // The size and place window.open's features asked for, from the engine's geometry: zeros
  // (features that said nothing) become -1 (centred, of the default size).
  static Rect NewWindowRect(int x, int y, int width, int height);

  // The top document's load: started, committed (the engine's address of the new document;
  // answers the address NavigateComplete2 reports) and finished (answers the address
  // DocumentComplete reports; nullopt for a load that failed before anything was shown, whose
  // error page completes instead).
  void LoadStarted() { topLoading_ = true; }
  std::string LoadCommitted(const std::string& engineUri);
  std::optional<std::string> LoadFinished(const std::string& engineUri);

  // The engine's address of the shown document ("" before the first commit).
  const std::string& CommittedUri() const { return committedUri_; }
  bool TopLoading() const { return topLoading_; }

  // Rights of a navigation that no click or form report accounts for (scripts, timers,
  // redirects, window.open): title rights only while the shown document is a page of the
  // title and no frame from the web could have raised it (or it follows the reader's click in
  // a frame of the title within kGestureLifetimeUs). A view that has shown nothing, and any
  // other document, has none.
  bool UnattributedRights(const EngineNavigation& nav) const;

 private:
  struct LinkClick {
    std::string raw;
    std::string resolved;
    std::int64_t atUs = 0;
    bool title = false;
  };
  struct FormPost {
    std::string action;
    std::vector<unsigned char> body;
    std::int64_t atUs = 0;
    bool title = false;
  };
  std::optional<LinkClick> TakeClick(const std::string& uri, std::int64_t nowUs);

  bool topLoading_ = false;
  std::string committedUri_;
  std::deque<LinkClick> clicks_;
  std::optional<FormPost> form_;
  // A frame whose document is not a page of the title has started in the shown page.
  bool webFrameSeen_ = false;
  // The reader's last click outside a link: when, and whether in a frame of the title.
  std::int64_t gestureAtUs_ = 0;
  bool gestureInTitle_ = false;
  bool gestureSeen_ = false;
  // A load started by the shell: its BeforeNavigate2 was raised already.
  std::string expectedUri_;
  std::int64_t expectedAtUs_ = 0;
  int holdDepth_ = 0;
  std::optional<std::string> deferredLoad_;
};

}  // namespace lumo
