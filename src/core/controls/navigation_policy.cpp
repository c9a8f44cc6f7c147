#include "controls/navigation_policy.h"

#include <algorithm>

#include "content/title_address.h"
#include "framework/text.h"
#include "framework/trace.h"

namespace lumo {

namespace {

// The engine percent-encodes what a page or the shell wrote as it is.
bool SameAddress(const std::string& a, const std::string& b) {
  if (a == b) return true;
  return PercentDecode(a) == PercentDecode(b);
}

bool SameAddressIgnoringFragment(const std::string& a, const std::string& b) {
  auto cut = [](const std::string& s) { return s.substr(0, s.find('#')); };
  return SameAddress(a, b) || SameAddress(cut(a), cut(b));
}

}  // namespace

NavigationRequest NavigationDecision::Request() const {
  NavigationRequest r = request;
  r.postData = postBody ? &*postBody : nullptr;
  return r;
}

std::optional<std::string> CNavigationPolicy::PageReported(const PageReport& report) {
  switch (report.kind) {
    case PageReport::Kind::kLink:
      clicks_.push_back({report.raw, report.resolved, report.atUs, report.title});
      while (clicks_.size() > kClicksKept) clicks_.pop_front();
      break;
    case PageReport::Kind::kForm:
      form_ = FormPost{report.action, std::vector<unsigned char>(report.body.begin(), report.body.end()), report.atUs,
                       report.title};
      break;
    case PageReport::Kind::kGesture:
      gestureSeen_ = true;
      gestureAtUs_ = report.atUs;
      gestureInTitle_ = report.title;
      break;
    case PageReport::Kind::kFrameLoaded: {
      // A frame loaded on its own (a link followed inside it). While the top document loads,
      // its own completion comes once every frame has loaded.
      if (topLoading_) break;
      std::string url = ShellUrlFromEngineUri(report.url);
      Trace::Emit("browser.frame_loaded", {{"url", url}});
      return url;
    }
    case PageReport::Kind::kFrame:
      if (report.title) break;
      if (!webFrameSeen_ && !report.top) Trace::Emit("browser.web_frame", {});
      webFrameSeen_ = true;
      break;
    case PageReport::Kind::kOther: break;
  }
  return std::nullopt;
}

std::optional<CNavigationPolicy::LinkClick> CNavigationPolicy::TakeClick(const std::string& uri, std::int64_t nowUs) {
  while (!clicks_.empty() && nowUs - clicks_.front().atUs > kClickLifetimeUs) clicks_.pop_front();
  for (auto it = clicks_.rbegin(); it != clicks_.rend(); ++it) {
    if (SameAddress(it->resolved, uri)) {
      LinkClick click = *it;
      clicks_.erase(std::next(it).base());
      return click;
    }
  }
  return std::nullopt;
}

bool CNavigationPolicy::UnattributedRights(const EngineNavigation& nav) const {
  if (!IsTitlePageAddress(committedUri_)) return false;
  // A redirect is the word of the server that answered, not of the page.
  if (nav.redirect) return false;
  if (!webFrameSeen_) return true;
  // With a frame of the web in the page, only a navigation that follows the reader's own
  // click in a frame of the title is the title's.
  return nav.userGesture && gestureSeen_ && gestureInTitle_ && nav.atUs - gestureAtUs_ < kGestureLifetimeUs;
}

NavigationDecision CNavigationPolicy::Decide(const EngineNavigation& nav) {
  NavigationDecision d;
  const std::string scheme = AddressScheme(nav.uri);

  // The load of a Navigate() call: its event was raised there.
  if (!nav.newWindow && !expectedUri_.empty()) {
    bool fresh = nav.atUs - expectedAtUs_ < kExpectedLifetimeUs;
    if (fresh && SameAddress(nav.uri, expectedUri_)) {
      expectedUri_.clear();
      d.action = NavigationDecision::Action::kUse;
      return d;
    }
    if (!fresh) expectedUri_.clear();
  }

  std::optional<LinkClick> click = TakeClick(nav.uri, nav.atUs);
  // Reloads, and the blank documents that frames start with, are not navigations of the title.
  if (!click &&
      (nav.type == EngineNavigation::Type::kReload ||
       (nav.type == EngineNavigation::Type::kOther && (scheme == "about" || scheme == "data" || scheme == "blob")))) {
    d.action = NavigationDecision::Action::kUse;
    return d;
  }

  d.request.url = ShellUrlOfNavigation(nav.uri, click ? std::optional<std::string>(click->raw) : std::nullopt);
  d.request.fromTitlePage = click ? click->title : UnattributedRights(nav);
  d.request.newWindow = nav.newWindow;
  if (nav.type == EngineNavigation::Type::kFormSubmitted || nav.type == EngineNavigation::Type::kFormResubmitted) {
    // The engine's request carries no method; the page hook reports POST forms only.
    if (form_ && nav.atUs - form_->atUs < kClickLifetimeUs && SameAddressIgnoringFragment(form_->action, nav.uri)) {
      d.postBody = std::move(form_->body);
      d.request.fromTitlePage = form_->title;
    }
  }
  // A form report serves the navigation right after it, or none.
  form_.reset();

  // New windows are never opened, command links never reach the network and file: addresses
  // are loaded through the title scheme: the engine's answer is "no" whatever the handler says.
  bool engineLoads = !nav.newWindow && IsLoadableScheme(scheme) && scheme != "file";
  if (!engineLoads) {
    d.action = NavigationDecision::Action::kRefuseThenRaise;
    if (scheme == "file" && !nav.newWindow) d.loadWhenAllowed = EngineUriForFileUrl(nav.uri);
    return d;
  }
  d.action = NavigationDecision::Action::kHoldAndRaise;
  return d;
}

NavigateCall CNavigationPolicy::Navigate(const std::string& url, bool fromTitlePage) {
  NavigateTarget target = ClassifyNavigate(url);
  NavigateCall call;
  call.request.url = target.shellUrl;
  call.request.fromTitlePage = fromTitlePage;
  if (target.kind == NavigateTarget::kScript) {
    // Script run in the shown document has that document's rights: only a requester with
    // title rights may have it run.
    if (!fromTitlePage) {
      call.then = NavigateCall::Then::kRefuseScript;
    } else {
      call.then = NavigateCall::Then::kRunScript;
      std::string code = Trim(url);
      call.script = PercentDecode(code.substr(std::min(code.size(), sizeof("javascript:") - 1)));
    }
  } else if (target.kind == NavigateTarget::kLoad) {
    call.then = NavigateCall::Then::kLoad;
    call.engineUri = target.engineUri;
  }
  return call;
}

std::optional<std::string> CNavigationPolicy::LoadRequested(const std::string& engineUri, std::int64_t nowUs) {
  expectedUri_ = engineUri;
  expectedAtUs_ = nowUs;
  if (holdDepth_ > 0) {
    deferredLoad_ = engineUri;
    return std::nullopt;
  }
  return engineUri;
}

std::optional<std::string> CNavigationPolicy::HoldEnds() {
  if (holdDepth_ > 0) --holdDepth_;
  if (holdDepth_ > 0 || !deferredLoad_) return std::nullopt;
  std::optional<std::string> next = std::move(deferredLoad_);
  deferredLoad_.reset();
  return next;
}

NavigationRequest CNavigationPolicy::ScriptLinkRequest(const std::string& raw, bool title) {
  NavigationRequest request;
  request.url = raw;
  request.fromTitlePage = title;
  return request;
}

std::optional<NavigationRequest> CNavigationPolicy::WindowOpenRequest(const EngineNavigation& nav) const {
  // window.open() without an address (a window the script writes into) is not opened.
  if (nav.uri.empty() || AddressScheme(nav.uri) == "about") return std::nullopt;
  NavigationRequest request;
  request.url = ShellUrlOfNavigation(nav.uri, std::nullopt);
  request.fromTitlePage = UnattributedRights(nav);
  request.newWindow = true;
  return request;
}

Rect CNavigationPolicy::NewWindowRect(int x, int y, int width, int height) {
  const bool placed = x > 0 || y > 0;
  return {placed ? x : -1, placed ? y : -1, width > 0 ? width : -1, height > 0 ? height : -1};
}

std::string CNavigationPolicy::LoadCommitted(const std::string& engineUri) {
  topLoading_ = true;
  committedUri_ = engineUri;
  // The frames of the new document report themselves as they start; reports of the old
  // document's clicks and gestures are void.
  webFrameSeen_ = false;
  clicks_.clear();
  gestureSeen_ = false;
  gestureAtUs_ = 0;
  return ShellUrlFromEngineUri(committedUri_);
}

std::optional<std::string> CNavigationPolicy::LoadFinished(const std::string& engineUri) {
  topLoading_ = false;
  // A load that failed before anything was shown ends without an address; the error page
  // that follows finishes with the address and is the document that completes.
  if (engineUri.empty()) return std::nullopt;
  std::string url = ShellUrlFromEngineUri(engineUri);
  Trace::Emit("browser.load_finished", {{"url", url}});
  return url;
}

}  // namespace lumo
