#include "webkit_browser.h"

#include <algorithm>

#include "content/title_address.h"
#include "controls/engine_recovery.h"
#include "controls/script_boxes.h"
#include "early_view.h"
#include "flash_scheme.h"
#include "framework/file_system.h"
#include "framework/platform.h"
#include "framework/text.h"
#include "framework/trace.h"
#include "gtk_dialogs.h"
#include "gtk_stage.h"
#include "gtk_window_host.h"
#include "ie_compat.h"
#include "js_values.h"
#include "page_media.h"
#include "script_world.h"
#include "title_media.h"
#include "title_scheme.h"
#include "windows/modal_dialog.h"

namespace lumo {

namespace {

// The world of the page hook, its two message handlers and the calls of CallFunction that do not
// ask for the main world. Script variables set here are hidden from the page's own scripts, while
// the DOM is shared.
constexpr const char* kWorld = kScriptWorld;
// Both names are also written out in kPageHook and in the signal details the constructor connects
// to ("script-message-received::lumoNav"), so a change here must be made in all three places or
// the messages stop arriving.
constexpr const char kNavHandler[] = "lumoNav";
constexpr const char kScriptHandler[] = "lumoScript";

// Installed in every frame at document start, in the isolated world. Link clicks report the
// href as written (decide-policy only sees the resolved address, scheme lower-cased); forms
// report their body; javascript: links are held back and run only when the shell agrees.
// Every report says whether the frame's own document is a page of the title (decide-policy
// tells nothing of the frame a navigation comes from), and each frame reports itself when
// its document starts, so a page that holds a frame from the web is known as such.
constexpr const char kPageHook[] = R"JS(
(function () {
  if (window.__lumoHooked) return;
  window.__lumoHooked = true;
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers) return;
  // A frame of about:blank or about:srcdoc has the origin of the document that made it.
  var title = location.protocol === 'lumo-title:' ||
      (location.protocol === 'about:' && /^lumo-title:/.test(String(self.origin)));
  handlers.lumoNav.postMessage({ kind: 'frame', title: title, top: window === window.top });
  // The engine tells of the top document's load only: a frame reports its own.
  if (window !== window.top) {
    window.addEventListener('load', function () {
      handlers.lumoNav.postMessage({ kind: 'loaded', url: location.href });
    });
  }
  var pendingScript = null;
  function linkOf(e) {
    var path = e.composedPath ? e.composedPath() : [e.target];
    for (var i = 0; i < path.length; i++) {
      var n = path[i];
      if (n && n.nodeType === 1 && (n.localName === 'a' || n.localName === 'area') && n.hasAttribute('href'))
        return n;
    }
    return null;
  }
  function decode(code) {
    try { return decodeURIComponent(code); } catch (err) { return code; }
  }
  function runInPage(raw) {
    var code = decode(raw.replace(/^\s*javascript:/i, ''));
    var s = document.createElement('script');
    s.textContent = code;
    (document.head || document.documentElement || document).appendChild(s);
    s.remove();
  }
  window.addEventListener('click', function (e) {
    pendingScript = null;
    var a = linkOf(e);
    if (!a) {
      // A click elsewhere may make the page's own script navigate: the shell learns which
      // frame the reader's gesture was in.
      if (e.isTrusted) handlers.lumoNav.postMessage({ kind: 'gesture', title: title });
      return;
    }
    var raw = a.getAttribute('href');
    if (/^\s*javascript:/i.test(raw)) { pendingScript = { raw: raw, resolved: a.href }; return; }
    handlers.lumoNav.postMessage({ kind: 'link', raw: raw, resolved: a.href, title: title });
  }, true);
  window.addEventListener('click', function (e) {
    var p = pendingScript;
    pendingScript = null;
    if (!p || e.defaultPrevented) return;
    e.preventDefault();
    handlers.lumoScript.postMessage({ raw: p.raw, resolved: p.resolved, title: title }).then(function (run) {
      if (run) runInPage(p.raw);
    }, function () {});
  }, false);
  window.addEventListener('submit', function (e) {
    var f = e.target;
    if (!f || (f.method || '').toLowerCase() !== 'post') return;
    var body = '';
    try { body = new URLSearchParams(new FormData(f)).toString(); } catch (err) {}
    handlers.lumoNav.postMessage({ kind: 'form', action: f.action, body: body, title: title });
  }, true);
})();
)JS";

// Built on the first call and kept for the life of the process. MakeView hands the same object to
// the views it builds, so changing a setting later would change it for all of them at once.
WebKitSettings* SharedSettings() {
  static WebKitSettings* settings = [] {
    WebKitSettings* s = webkit_settings_new();
    // Applies to pages that declare no charset of their own.
    webkit_settings_set_default_charset(s, "GBK");
    webkit_settings_set_allow_file_access_from_file_urls(s, TRUE);
    // Lets window.open work without a user gesture, so that such calls get as far as OnCreate,
    // where the policy is asked.
    webkit_settings_set_javascript_can_open_windows_automatically(s, TRUE);
    webkit_settings_set_enable_developer_extras(s, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    // Looked up once, when the settings are first built; setting the variable later has no effect.
    if (g_getenv("LUMO_WEB_CONSOLE")) webkit_settings_set_enable_write_console_messages_to_stdout(s, TRUE);
    return s;
  }();
  return settings;
}

// What the engine reports of a navigation, in the policy's terms.
EngineNavigation ReadNavigation(WebKitNavigationAction* action, bool newWindow) {
  EngineNavigation nav;
  // The same monotonic clock, in microseconds, that stamps page reports and requested loads, so
  // the policy can compare the times of all three.
  nav.atUs = g_get_monotonic_time();
  nav.newWindow = newWindow;
  // Without an action the address stays empty, and just the time and the new-window flag are
  // filled in.
  if (!action) return nav;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  nav.uri = uri ? uri : "";
  nav.redirect = webkit_navigation_action_is_redirect(action);
  nav.userGesture = webkit_navigation_action_is_user_gesture(action);
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: nav.type = EngineNavigation::Type::kLinkClicked; break;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: nav.type = EngineNavigation::Type::kFormSubmitted; break;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: nav.type = EngineNavigation::Type::kBackForward; break;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: nav.type = EngineNavigation::Type::kReload; break;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: nav.type = EngineNavigation::Type::kFormResubmitted; break;
    default: nav.type = EngineNavigation::Type::kOther; break;
  }
  return nav;
}

// The strings are those posted as `kind` by kPageHook. Anything else, including the "" of a
// message without a kind, becomes kOther.
PageReport::Kind ReportKind(const std::string& kind) {
  if (kind == "link") return PageReport::Kind::kLink;
  if (kind == "form") return PageReport::Kind::kForm;
  if (kind == "gesture") return PageReport::Kind::kGesture;
  if (kind == "frame") return PageReport::Kind::kFrame;
  if (kind == "loaded") return PageReport::Kind::kFrameLoaded;
  return PageReport::Kind::kOther;
}

// GVariant strings and script sources must be UTF-8. Invalid bytes are replaced by U+FFFD instead
// of the text being rejected: "a", byte FF, "b" (3 bytes) becomes "a", U+FFFD, "b" (5 bytes).
// Valid text is returned unchanged.
std::string ValidUtf8(const std::string& s) {
  if (IsValidUtf8(s)) return s;
  gchar* fixed = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
  std::string out = fixed;
  g_free(fixed);
  return out;
}

// The state of one script call. The reply may come after the waiting caller gave up, so it
// lives on the heap and is shared by the caller and the reply handler.
struct ScriptWait {
  // Set when the call has ended in any way, a script error included; `value` tells whether there
  // was a result.
  bool done = false;
  bool timedOut = false;
  // Empty when the script threw or returned null or undefined. An empty string is a result and is
  // kept as "".
  std::optional<std::string> value;
};

// A page function's value as text: nullopt for null, undefined and errors.
std::optional<std::string> FinishScript(GObject* source, GAsyncResult* result) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  std::optional<std::string> text;
  if (value) {
    if (!jsc_value_is_null(value) && !jsc_value_is_undefined(value)) {
      if (jsc_value_is_boolean(value)) {
        text = jsc_value_to_boolean(value) ? "true" : "false";
      } else {
        gchar* s = jsc_value_to_string(value);
        text = s ? s : "";
        g_free(s);
      }
    }
    g_object_unref(value);
  }
  if (error) g_error_free(error);
  return text;
}

void OnScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
  auto* holder = static_cast<std::shared_ptr<ScriptWait>*>(data);
  ScriptWait& wait = **holder;
  wait.value = FinishScript(source, result);
  wait.done = true;
  delete holder;
}

struct LaterScript {
  std::weak_ptr<bool> alive;
  std::function<void(const std::optional<std::string>&)> done;
};

void OnLaterScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<LaterScript> call(static_cast<LaterScript*>(data));
  std::optional<std::string> value = FinishScript(source, result);
  if (call->alive.expired() || !*call->alive.lock()) return;
  if (call->done) call->done(value);
}

// A page function's arguments, all strings (made valid UTF-8), as the engine takes them.
GVariant* FunctionArguments(const std::vector<std::pair<std::string, std::string>>& args) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [name, text] : args)
    g_variant_builder_add(&builder, "{sv}", name.c_str(), g_variant_new_string(ValidUtf8(text).c_str()));
  return g_variant_builder_end(&builder);
}

// Returning G_SOURCE_REMOVE destroys the source, and its destroy notify then frees the holder, so
// nothing is deleted here.
gboolean OnScriptTimeout(gpointer data) {
  (*static_cast<std::shared_ptr<ScriptWait>*>(data))->timedOut = true;
  return G_SOURCE_REMOVE;
}

}  // namespace

namespace {

// A view the engine made for window.open, waiting for the window that will show it: the next
// browser made (the popup that the new-window request opens) takes it, so the page keeps its
// window.opener. Until then it loads nothing.
WebKitBrowser::ViewParts& WaitingWindowView() {
  // A single slot that owns the view placed in it. Whoever takes the parts must also empty the
  // slot, since copying ViewParts adds no reference.
  static WebKitBrowser::ViewParts parts;
  return parts;
}

// Returning TRUE ends the signal, so the ignored navigation does not reach the engine's default
// handling. Responses are left to that default.
gboolean HoldNavigation(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The browsers alive now, in the order they were made.
std::vector<WebKitBrowser*>& LiveBrowsers() {
  static std::vector<WebKitBrowser*> live;
  return live;
}

// The recovery waiting to run once every view of an ended web process has said so.
guint& RecoveryPending() {
  static guint source = 0;
  return source;
}

// What window.open asked for, until the engine says the new view is ready.
struct PendingWindow {
  // Expires or turns false when the opener goes away, which can happen between the window.open
  // call and the posted request.
  std::weak_ptr<bool> alive;
  // Not owned; may be used only after `alive` has been checked.
  WebKitBrowser* opener;
  WebKitBrowser::ViewParts parts;
  NavigationRequest request;
};

}  // namespace

WebKitBrowser::ViewParts WebKitBrowser::MakeView(WebKitWebView* relatedView) {
  WebKitWebContext* context = webkit_web_context_get_default();
  RegisterTitleScheme(context);
  RegisterFlashScheme(context);
  RegisterDialogScheme(context);
  SetEngineLanguages(context);

  ViewParts parts;
  parts.content = webkit_user_content_manager_new();
  // The page hook first; the markup hint before all that read it, the watcher before the helpers
  // that register with it.
  PageScripts scripts;
  scripts.AddToShellWorld(kPageHook);
  AddMarkupHint(scripts);
  AddLegacyWatch(scripts);
  PageMediaHook::AddScripts(parts.content, kWorld, scripts);
  webkit_user_content_manager_register_script_message_handler_in_world(parts.content, kNavHandler, kWorld);
  webkit_user_content_manager_register_script_message_handler_with_reply(parts.content, kScriptHandler, kWorld);
  AddStageScripts(scripts);
  AddTitleMediaHook(parts.content, kWorld, scripts);
  AddFlashLoader(parts.content, scripts);
  AddIeCompat(parts.content, scripts);
  scripts.InstallInto(parts.content);

  GtkWidget* widget;
  if (relatedView) {
    // Same web process as the opener: a popup is up in a few milliseconds.
    widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", relatedView, "user-content-manager",
                                     parts.content, "settings", SharedSettings(), nullptr));
  } else {
    widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                     parts.content, "settings", SharedSettings(), nullptr));
  }
  parts.view = WEBKIT_WEB_VIEW(g_object_ref_sink(widget));
  return parts;
}

// Works on empty parts as well, and clears them, so a second call does nothing. The widget is
// destroyed while our reference still holds the object, and released after that.
void WebKitBrowser::DestroyView(ViewParts& parts) {
  if (parts.view) {
    gtk_widget_destroy(GTK_WIDGET(parts.view));
    g_object_unref(parts.view);
  }
  if (parts.content) g_object_unref(parts.content);
  parts = ViewParts{};
}

// Passes ownership to the caller and orders a replacement. The parts may be empty when no spare is
// ready yet; the constructor then makes a view itself. Being asked marks this browser as one that
// opens popups, so later page loads keep a spare ready too.
WebKitBrowser::ViewParts WebKitBrowser::TakeSpareView() {
  opensPopups_ = true;
  ViewParts parts = spare_;
  spare_ = ViewParts{};
  ScheduleSpareView();
  return parts;
}

// Does nothing while a spare exists or a timer is pending, so repeated calls lead to one view at
// most.
void WebKitBrowser::ScheduleSpareView() {
  if (spare_.view || spareTimer_ || !viewAlive_) return;
  // Once the page or popup just shown has had its turn (a popup's page loads in a few tens of
  // milliseconds).
  spareTimer_ = g_timeout_add(100, MakeSpareView, this);
}

gboolean WebKitBrowser::MakeSpareView(gpointer data) {
  auto* self = static_cast<WebKitBrowser*>(data);
  // The source ends with this call, so its id is cleared now; otherwise the destructor would try
  // to remove a source that no longer exists, and ScheduleSpareView would think one was still
  // pending.
  self->spareTimer_ = 0;
  // Checked again because the view may have been destroyed during the 100 ms wait.
  if (!self->spare_.view && self->viewAlive_) self->spare_ = MakeView(self->view_);
  return G_SOURCE_REMOVE;
}

WebKitBrowser::WebKitBrowser(GtkWindowHost* host, IWebBrowserEvents& events, WebKitBrowser* related)
    : alive_(std::make_shared<bool>(true)), host_(host), events_(events) {
  WebKitWebView* relatedView = related ? related->View() : nullptr;
  ViewParts parts;
  if (relatedView && WaitingWindowView().view) {
    // The view the engine made for window.open: this browser is the window that shows it.
    parts = WaitingWindowView();
    WaitingWindowView() = ViewParts{};
    g_signal_handlers_disconnect_by_func(parts.view, reinterpret_cast<gpointer>(HoldNavigation), nullptr);
  } else if (relatedView) {
    parts = related->TakeSpareView();
  }
  // The main window takes the view whose blank load started the web process at start-up.
  if (!parts.view && !relatedView) parts = TakeEarlyView();
  if (!parts.view) parts = MakeView(relatedView);
  // A window of its own (the main window) is where popups come from.
  opensPopups_ = relatedView == nullptr;
  view_ = parts.view;
  content_ = parts.content;
  viewAlive_ = true;

  g_signal_connect(content_, "script-message-received::lumoNav", G_CALLBACK(OnNavMessage), this);
  g_signal_connect(content_, "script-message-with-reply-received::lumoScript", G_CALLBACK(OnScriptLink), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnProcessTerminated), this);
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(OnResponsiveChanged), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(OnInput), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(OnInput), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(view_, "close", G_CALLBACK(OnClose), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(view_, "destroy", G_CALLBACK(OnDestroy), this);
  pageMedia_ = std::make_unique<PageMediaHook>(content_, view_);

  if (host_) host_->AttachControl(GTK_WIDGET(view_));
  LiveBrowsers().push_back(this);
}

WebKitBrowser::~WebKitBrowser() {
  *alive_ = false;
  std::erase(LiveBrowsers(), this);
  StopUnansweredTimer();
  pageMedia_.reset();
  if (spareTimer_) g_source_remove(spareTimer_);
  DestroyView(spare_);
  g_signal_handlers_disconnect_by_data(content_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (viewAlive_) {
    if (host_) host_->DetachControl(GTK_WIDGET(view_));
    webkit_web_view_stop_loading(view_);
    gtk_widget_destroy(GTK_WIDGET(view_));
  }
  g_object_unref(view_);
  g_object_unref(content_);
}

// Returns false when the handler destroyed this browser. The local copy of the pointer keeps the
// flag readable then. After false, the caller must leave without touching a member.
bool WebKitBrowser::Raise(const NavigationRequest& request, bool& cancel) {
  std::shared_ptr<bool> alive = alive_;
  events_.OnBeforeNavigate2(*this, request, cancel);
  return *alive;
}

// The event is raised before the policy's verdict is carried out, so the shell hears of a
// javascript: address even when it is then refused for lack of title rights. A handler that
// cancels, or destroys the browser, stops everything after it.
void WebKitBrowser::Navigate(const std::string& url, bool fromTitlePage) {
  Trace::Emit("browser.navigate", {{"url", url}, {"title_page", fromTitlePage}});
  NavigateCall call = CNavigationPolicy::Navigate(url, fromTitlePage);
  bool cancel = false;
  if (!Raise(call.request, cancel) || cancel) return;
  if (call.then == NavigateCall::Then::kRefuseScript) {
    Trace::Emit("browser.refused", {{"url", url}, {"reason", "javascript: without title rights"}});
  } else if (call.then == NavigateCall::Then::kRunScript) {
    RunScriptInPage(call.script);
  } else if (call.then == NavigateCall::Then::kLoad) {
    LoadEngineUri(call.engineUri);
  }
}

// The policy may answer with nothing, and then no load starts here. DecideNavigation starts the
// address that HoldEnds gives back, so a load requested by a handler during a hold can follow
// later.
void WebKitBrowser::LoadEngineUri(const std::string& uri) {
  if (!viewAlive_) return;
  if (std::optional<std::string> now = policy_.LoadRequested(uri, g_get_monotonic_time())) StartLoad(*now);
}

void WebKitBrowser::StartLoad(const std::string& uri) { webkit_web_view_load_uri(view_, uri.c_str()); }

// Runs in the page's main world, unlike most calls here, so the script sees the page's own
// functions and variables. No callback is given: the result and any error are dropped.
void WebKitBrowser::RunScriptInPage(const std::string& script) {
  if (!viewAlive_) return;
  std::string code = ValidUtf8(script);
  webkit_web_view_evaluate_javascript(view_, code.c_str(), static_cast<gssize>(code.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

// TRUE promises the engine that the decision is dealt with, so DecideNavigation has to use or
// ignore it on all its paths. Responses go to the engine's default.
gboolean WebKitBrowser::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  static_cast<WebKitBrowser*>(data)->DecideNavigation(decision, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
  return TRUE;
}

// Three courses: use the navigation without telling the shell; refuse it, ask the shell and load
// afresh if allowed; or keep the decision open while the shell is asked. A new-window action takes
// the same route, with the flag set in the navigation.
void WebKitBrowser::DecideNavigation(WebKitPolicyDecision* decision, bool newWindow) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  EngineNavigation nav = ReadNavigation(action, newWindow);
  NavigationDecision d = policy_.Decide(nav);
  if (d.action == NavigationDecision::Action::kUse) {
    // With the policies of its address: a title page reloaded by its script still plays media
    // on its own.
    UseNavigation(decision, nav.uri);
    return;
  }
  NavigationRequest request = d.Request();

  if (d.action == NavigationDecision::Action::kRefuseThenRaise) {
    // Settled before the handler runs, so no decision stays open during it. When the shell agrees,
    // the address is loaded as a new request through LoadEngineUri.
    webkit_policy_decision_ignore(decision);
    bool cancel = false;
    if (!Raise(request, cancel)) return;
    if (!cancel && d.loadWhenAllowed) LoadEngineUri(*d.loadWhenAllowed);
    return;
  }

  // The handler may run modal windows (nested loops) before it returns; the decision must
  // outlive them.
  g_object_ref(decision);
  // HoldEnds must follow once the handler returns, except when the browser was destroyed, since
  // `policy_` has then gone with it.
  policy_.HoldBegins();
  bool cancel = false;
  bool alive = Raise(request, cancel);
  // Only locals may be used here. The decision is still valid through the reference taken above
  // and is settled before that is dropped.
  if (!alive) {
    webkit_policy_decision_ignore(decision);
    g_object_unref(decision);
    return;
  }
  std::optional<std::string> deferred = policy_.HoldEnds();
  if (cancel) {
    webkit_policy_decision_ignore(decision);
  } else {
    UseNavigation(decision, nav.uri);
  }
  g_object_unref(decision);
  // Comes after the open decision is settled. The handler may have destroyed the widget without
  // destroying the browser, hence the second check.
  if (deferred && viewAlive_) StartLoad(*deferred);
}

void WebKitBrowser::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebKitBrowser*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    self->policy_.LoadStarted();
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    std::string url = self->policy_.LoadCommitted(uri ? uri : "");
    self->hasDocument_ = true;
    // A page loaded again after its process ended keeps its place among the pages shown.
    if (!self->reloadingAfterEnd_) self->shownUs_ = g_get_monotonic_time();
    self->reloadingAfterEnd_ = false;
    self->boxes_.PageShown();
    if (self->pageMedia_) self->pageMedia_->TopDocumentCommitted();
    self->events_.OnNavigateComplete2(*self, url);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    const char* uri = webkit_web_view_get_uri(view);
    std::optional<std::string> url = self->policy_.LoadFinished(uri ? uri : "");
    if (!url) return;
    std::shared_ptr<bool> alive = self->alive_;
    self->events_.OnDocumentComplete(*self, *url);
    // A window that others open popups from keeps a view ready for the next one.
    if (*alive && self->opensPopups_) self->ScheduleSpareView();
  }
}

// Returning null denies window.open. Otherwise the engine gets a view related to the opener's, but
// the shell is not asked until OnReadyToShow, when the window's geometry is known.
GtkWidget* WebKitBrowser::OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<WebKitBrowser*>(data);
  std::optional<NavigationRequest> request = self->policy_.WindowOpenRequest(ReadNavigation(action, true));
  if (!request || !self->viewAlive_) return nullptr;
  auto* pending = new PendingWindow{self->alive_, self, MakeView(self->view_), *request};
  // Connected before the view is handed to the engine, so its first navigation is already held
  // back.
  g_signal_connect(pending->parts.view, "decide-policy", G_CALLBACK(HoldNavigation), nullptr);
  // The size and place the features asked for are known once the engine has set them.
  g_signal_connect(pending->parts.view, "ready-to-show", G_CALLBACK(OnReadyToShow), pending);
  return GTK_WIDGET(pending->parts.view);
}

void WebKitBrowser::OnReadyToShow(WebKitWebView* view, gpointer data) {
  std::unique_ptr<PendingWindow> pending(static_cast<PendingWindow*>(data));
  // `data` is freed when the request has been handled, so the handler must not run a second time
  // with it.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(OnReadyToShow), data);
  GdkRectangle g{0, 0, 0, 0};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &g);
  pending->request.newWindowRect = CNavigationPolicy::NewWindowRect(g.x, g.y, g.width, g.height);
  PendingWindow* task = pending.release();
  // Raising the request may open windows, so it waits until this signal has returned. From here
  // the task owns the pending request and frees it when it runs.
  auto run = [task] {
    std::unique_ptr<PendingWindow> owned(task);
    ViewParts& waiting = WaitingWindowView();
    // Clears out a view still waiting from an earlier request before the new one takes the slot.
    DestroyView(waiting);
    waiting = owned->parts;
    if (!owned->alive.expired() && *owned->alive.lock()) {
      // The answer in `cancel` is not read. What counts is whether a new browser emptied the slot
      // during Raise: if it did, the pointers below differ and the view is kept.
      bool cancel = false;
      owned->opener->Raise(owned->request, cancel);
    }
    // Nothing took it: no window was opened for the request.
    if (WaitingWindowView().view == owned->parts.view) DestroyView(WaitingWindowView());
  };
  if (HasPlatform()) {
    Platform().Loop().Post(run);
  } else {
    // Without a platform there is no loop to post to, so both the view and the request are
    // released at once.
    DestroyView(task->parts);
    delete task;
  }
}

gboolean WebKitBrowser::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  Trace::Emit("browser.load_failed",
              {{"url", ShellUrlFromEngineUri(uri ? uri : "")}, {"error", error ? error->message : ""}});
  return FALSE;  // the engine shows its error page
}

void WebKitBrowser::OnProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<WebKitBrowser*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory"
                    : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API   ? "stopped"
                                                                       : "crashed";
  Trace::Emit("browser.crashed", {{"url", uri ? uri : ""}, {"reason", why}});
  // The spare view lived in the same process; the next page made makes another.
  DestroyView(self->spare_);
  self->probing_ = false;
  self->scriptDialog_ = false;
  self->StopUnansweredTimer();
  self->endedUri_ = uri ? uri : "";
  // Every view of the process is told in turn: the recovery decides on all of them at once.
  if (!RecoveryPending()) RecoveryPending() = g_idle_add(RecoverEndedViews, nullptr);
}

gboolean WebKitBrowser::RecoverEndedViews(gpointer) {
  RecoveryPending() = 0;
  std::vector<WebKitBrowser*> ended;
  std::vector<EnginePage> pages;
  for (WebKitBrowser* b : LiveBrowsers()) {
    if (!b->endedUri_) continue;
    ended.push_back(b);
    pages.push_back({*b->endedUri_, b->shownUs_});
    b->endedUri_.reset();
  }
  std::vector<PageRecovery> answers = EngineRecovery().ProcessEnded(pages, g_get_monotonic_time());
  std::optional<std::string> givenUp;  // the first page given up, named to the reader
  for (size_t i = 0; i < ended.size(); ++i) {
    WebKitBrowser* b = ended[i];
    if (answers[i] == PageRecovery::kNone || !b->viewAlive_) continue;
    const bool reload = answers[i] == PageRecovery::kReload;
    Trace::Emit("browser.recovered", {{"url", pages[i].url}, {"then", reload ? "reload" : "give up"}});
    if (reload) {
      b->reloadingAfterEnd_ = true;
      webkit_web_view_reload(b->view_);
      continue;
    }
    if (!givenUp) givenUp = FileUrlToLocalPath(ShellUrlFromEngineUri(pages[i].url));
    b->StartLoad("about:blank");
    // A popup closes; a main or exit window stays, empty, for the reader to leave.
    std::weak_ptr<bool> alive = b->alive_;
    if (HasPlatform())
      Platform().Loop().Post([b, alive] {
        if (!alive.expired() && *alive.lock()) b->events_.OnWindowClosing(*b);
      });
  }
  if (givenUp && HasPlatform()) {
    std::string text = PageGivenUpMessage(*givenUp);
    Platform().Loop().Post([text] { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); });
  }
  return G_SOURCE_REMOVE;
}

// Whether the page answers is known two ways: the engine reports a process that leaves its
// messages unanswered for a while (it asks only now and then, as when a view starts a load),
// and the shell asks the page itself whenever the reader presses a button or a key in it.
// Either starts the count to CEngineRecovery::kUnansweredUs; an answer ends it.
void WebKitBrowser::OnResponsiveChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* self = static_cast<WebKitBrowser*>(data);
  const bool answering = webkit_web_view_get_is_web_process_responsive(view);
  const char* uri = webkit_web_view_get_uri(view);
  Trace::Emit("browser.answering", {{"url", uri ? uri : ""}, {"answering", answering}});
  self->WatchAnswer();
}

gboolean WebKitBrowser::OnInput(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebKitBrowser*>(data);
  if (self->probing_ || self->scriptDialog_ || !self->viewAlive_ || !self->hasDocument_) return FALSE;
  self->probing_ = true;
  self->WatchAnswer();
  self->Probe();
  return FALSE;
}

// A page's alert, confirm and prompt boxes (and the question before a page that asks for it is
// left) are the shell's own message boxes, titled with the caption of the page's window. The
// engine's own boxes are drawn inside the view, cut off by a small popup, and titled with the
// page's address in the shell's scheme. While a box shows, the page's process waits for the
// answer and answers nothing else: no page is stopped then.
gboolean WebKitBrowser::OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<WebKitBrowser*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const char* uri = webkit_web_view_get_uri(view);
  if (!self->boxes_.Show(g_get_monotonic_time())) {
    // Closed, or cancelled: a confirm answers false, a prompt null, a page asking to be left is.
    Trace::Emit("browser.box_skipped", {{"url", uri ? uri : ""}});
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  const char* message = webkit_script_dialog_get_message(dialog);
  const std::string text = message ? message : "";
  GtkWindow* window = self->host_ ? self->host_->Window() : nullptr;
  const char* title = window ? gtk_window_get_title(window) : nullptr;
  const std::string caption = title && *title ? title : "lumo";
  CWnd* owner = self->host_ ? &self->host_->Owner() : nullptr;

  self->probing_ = false;
  self->scriptDialog_ = true;
  self->WatchAnswer();
  std::shared_ptr<bool> alive = self->alive_;
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: MessageBoxA(owner, text, caption, MB_OK | MB_ICONEXCLAMATION); break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(
          dialog, MessageBoxA(owner, text, caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(
          dialog, MessageBoxA(owner, LeavePageQuestion(text), caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
      const char* value = webkit_script_dialog_prompt_get_default_text(dialog);
      if (std::optional<std::string> typed = ShowGtkPrompt(owner, text, value ? value : "", caption))
        webkit_script_dialog_prompt_set_text(dialog, typed->c_str());
      break;
    }
  }
  if (*alive) {
    self->scriptDialog_ = false;
    self->boxes_.Answered(g_get_monotonic_time());
    self->WatchAnswer();
  }
  return TRUE;
}

void WebKitBrowser::Probe() {
  struct Call {
    std::weak_ptr<bool> alive;
    WebKitBrowser* browser;
  };
  auto done = [](GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
      g_object_unref(value);
    if (call->alive.expired() || !*call->alive.lock()) return;
    call->browser->probing_ = false;
    call->browser->WatchAnswer();
  };
  webkit_web_view_evaluate_javascript(view_, "0", -1, kWorld, nullptr, nullptr, done, new Call{alive_, this});
}

void WebKitBrowser::WatchAnswer() {
  const bool unanswered = viewAlive_ && (probing_ || !webkit_web_view_get_is_web_process_responsive(view_));
  if (!unanswered) {
    StopUnansweredTimer();
  } else if (!unansweredTimer_) {
    unansweredTimer_ =
        g_timeout_add(static_cast<guint>(CEngineRecovery::kUnansweredUs / 1000), OnUnansweredTooLong, this);
  }
}

gboolean WebKitBrowser::OnUnansweredTooLong(gpointer data) {
  auto* self = static_cast<WebKitBrowser*>(data);
  // A page that opened a modal dialog waits, unanswering, until the dialog ends; the dialog's
  // own page runs in a process of its own and is watched as any other. A page's alert box
  // keeps every page of its process waiting (which pages share it is not known here).
  if (!CModalDialog::Running().empty() && !CModalDialog::ForBrowser(self)) return G_SOURCE_CONTINUE;
  if (std::any_of(LiveBrowsers().begin(), LiveBrowsers().end(), [](WebKitBrowser* b) { return b->scriptDialog_; }))
    return G_SOURCE_CONTINUE;
  self->unansweredTimer_ = 0;
  const char* uri = webkit_web_view_get_uri(self->view_);
  Trace::Emit("browser.stopping", {{"url", uri ? uri : ""}, {"reason", "not answering"}});
  webkit_web_view_terminate_web_process(self->view_);
  return G_SOURCE_REMOVE;
}

void WebKitBrowser::StopUnansweredTimer() {
  if (unansweredTimer_) g_source_remove(unansweredTimer_);
  unansweredTimer_ = 0;
}

// Both tests in the task are needed: the flag is gone once the browser is, but a Raise still on
// the stack can keep it in existence with the value false.
void WebKitBrowser::OnClose(WebKitWebView*, gpointer data) {
  auto* self = static_cast<WebKitBrowser*>(data);
  std::weak_ptr<bool> alive = self->alive_;
  // window.close(): the window ends once the signal has returned.
  if (HasPlatform())
    Platform().Loop().Post([self, alive] {
      if (!alive.expired() && *alive.lock()) self->events_.OnWindowClosing(*self);
    });
}

// TRUE suppresses the engine's own context menu.
gboolean WebKitBrowser::OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

// Reached when something other than our destructor destroys the widget, such as its window
// closing. The object itself survives through our reference; the flags turn later loads and script
// calls into no-ops and make the destructor skip the widget.
void WebKitBrowser::OnDestroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebKitBrowser*>(data);
  self->viewAlive_ = false;
  self->hasDocument_ = false;
}

void WebKitBrowser::OnNavMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<WebKitBrowser*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  PageReport report;
  report.kind = ReportKind(JsStringProperty(value, "kind"));
  report.raw = JsStringProperty(value, "raw");
  report.resolved = JsStringProperty(value, "resolved");
  report.action = JsStringProperty(value, "action");
  report.body = JsStringProperty(value, "body");
  report.url = JsStringProperty(value, "url");
  report.title = JsBoolProperty(value, "title");
  report.top = JsBoolProperty(value, "top");
  report.atUs = g_get_monotonic_time();
  std::optional<std::string> completed = self->policy_.PageReported(report);
  if (!completed) return;
  std::weak_ptr<bool> alive = self->alive_;
  if (HasPlatform())
    Platform().Loop().Post([self, alive, url = *completed] {
      if (alive.expired() || !*alive.lock()) return;
      self->events_.OnDocumentComplete(*self, url);
    });
}

gboolean WebKitBrowser::OnScriptLink(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer data) {
  auto* self = static_cast<WebKitBrowser*>(data);
  NavigationRequest request =
      CNavigationPolicy::ScriptLinkRequest(JsStringProperty(value, "raw"), JsBoolProperty(value, "title"));
  JSCContext* context = jsc_value_get_context(value);
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  bool cancel = false;
  bool alive = self->Raise(request, cancel);
  JSCValue* answer = jsc_value_new_boolean(context, alive && !cancel);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_object_unref(context);
  webkit_script_message_reply_unref(reply);
  return TRUE;
}

std::optional<std::string> WebKitBrowser::CallFunction(const std::string& body,
                                                       const std::vector<std::pair<std::string, std::string>>& args,
                                                       bool mainWorld, int timeoutMs) {
  if (!viewAlive_ || !hasDocument_) return std::nullopt;
  GVariant* arguments = FunctionArguments(args);

  auto wait = std::make_shared<ScriptWait>();
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), static_cast<gssize>(body.size()), arguments,
                                                 mainWorld ? nullptr : kWorld, nullptr, nullptr, OnScriptDone,
                                                 new std::shared_ptr<ScriptWait>(wait));
  GSource* timer = g_timeout_source_new(static_cast<guint>(timeoutMs));
  g_source_set_callback(timer, OnScriptTimeout, new std::shared_ptr<ScriptWait>(wait),
                        [](gpointer p) { delete static_cast<std::shared_ptr<ScriptWait>*>(p); });
  g_source_attach(timer, g_main_context_default());
  while (!wait->done && !wait->timedOut) g_main_context_iteration(nullptr, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  if (!wait->done) return std::nullopt;
  return wait->value;
}

void WebKitBrowser::CallFunctionLater(const std::string& body,
                                      const std::vector<std::pair<std::string, std::string>>& args,
                                      std::function<void(const std::optional<std::string>&)> done) {
  if (!viewAlive_ || !hasDocument_) {
    if (done) done(std::nullopt);
    return;
  }
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), static_cast<gssize>(body.size()),
                                                 FunctionArguments(args), kWorld, nullptr, nullptr, OnLaterScriptDone,
                                                 new LaterScript{alive_, std::move(done)});
}

namespace {

// The documents of the shown page: the top one first, then its frames depth-first in
// document order (a title puts its music indicator in a title-bar frame, its text in another).
// Frames of another origin cannot be read and are left out.
constexpr const char kDocuments[] =
    "var docs = [];"
    "(function walk(w) {"
    "  var d = null;"
    "  try { d = w.document; if (d) d.documentElement; } catch (err) { return; }"
    "  if (!d) return;"
    "  docs.push(d);"
    "  for (var i = 0; i < w.frames.length; i++) walk(w.frames[i]);"
    "})(window);";

// `e`: the first element with the id or name `key` in any document of the page.
constexpr const char kFindElement[] =
    "var e = null;"
    "for (var i = 0; i < docs.length && !e; i++) {"
    "  e = docs[i].getElementById(key);"
    "  if (!e) { var l = docs[i].getElementsByName(key); e = l.length ? l[0] : null; }"
    "}";

// `b`: the first body of the page that holds the text (a frameset has none of its own).
constexpr const char kFindBody[] =
    "var b = null;"
    "for (var i = 0; i < docs.length && !b; i++) {"
    "  var x = docs[i].body;"
    "  if (x && x.localName === 'body') b = x;"
    "}";

// The order matters: `find` reads the `docs` that kDocuments builds, and `body` reads the `e` or
// `b` that `find` sets. `find` is "" when the body works on `docs` directly. With kFindElement the
// caller must pass an argument named `key`.
std::string InDocuments(const char* find, const char* body) { return std::string(kDocuments) + find + body; }

// No value counts as false, so a setter reports a missing element, a script error and a timeout
// alike.
bool IsTrue(const std::optional<std::string>& v) { return v && *v == "true"; }

}  // namespace

// Prefers the address the policy recorded at commit. Until there is one, the engine's current
// address stands in, or "" when it has none.
std::string WebKitBrowser::LocationUrl() {
  std::string uri = policy_.CommittedUri();
  if (uri.empty() && viewAlive_) {
    const char* current = webkit_web_view_get_uri(view_);
    uri = current ? current : "";
  }
  return ShellUrlFromEngineUri(uri);
}

bool WebKitBrowser::HasDocument() { return viewAlive_ && hasDocument_; }

// Reads the top document alone, so in a frameset the titles of the frames do not matter.
std::optional<std::string> WebKitBrowser::GetTitle() { return CallFunction("return document.title;", {}); }

// Nothing means no such element, or a failed call; an element that exists but is empty gives "".
std::optional<std::string> WebKitBrowser::GetElementInnerHtml(const std::string& idOrName) {
  return CallFunction(InDocuments(kFindElement, "return e ? e.innerHTML : null;"), {{"key", idOrName}});
}

// True only if the element was found and assigned. As with reading, the first match in document
// order wins, even when later frames have the same id.
bool WebKitBrowser::SetElementInnerHtml(const std::string& idOrName, const std::string& html) {
  return IsTrue(CallFunction(InDocuments(kFindElement, "if (!e) return false; e.innerHTML = html; return true;"),
                             {{"key", idOrName}, {"html", html}}));
}

void WebKitBrowser::ReplaceInElementHtml(const std::string& idOrName, const HtmlReplacements& replacements,
                                         std::function<void(const std::optional<std::string>&)> done) {
  // Read, replaced and written by one call in the page, as the default does through two.
  std::string body = "if (!e) return null; var h = e.innerHTML;";
  std::vector<std::pair<std::string, std::string>> args{{"key", idOrName}};
  for (size_t i = 0; i < replacements.size(); ++i) {
    if (replacements[i].first.empty()) continue;
    const std::string n = std::to_string(i);
    body += "h = h.split(f" + n + ").join(t" + n + ");";
    args.emplace_back("f" + n, replacements[i].first);
    args.emplace_back("t" + n, replacements[i].second);
  }
  body += "e.innerHTML = h; return h;";
  CallFunctionLater(InDocuments(kFindElement, body.c_str()), args, std::move(done));
}

std::optional<std::string> WebKitBrowser::GetBodyInnerHtml() {
  return CallFunction(InDocuments(kFindBody, "return b ? b.innerHTML : null;"), {});
}

bool WebKitBrowser::SetBodyInnerHtml(const std::string& html) {
  return IsTrue(
      CallFunction(InDocuments(kFindBody, "if (!b) return false; b.innerHTML = html; return true;"), {{"html", html}}));
}

std::optional<std::string> WebKitBrowser::GetBodyOuterHtml() {
  return CallFunction(InDocuments(kFindBody, "return b ? b.outerHTML : null;"), {});
}

// When no document has a body of its own, the root element of the top document is used, so a bare
// frameset still gives an answer.
std::optional<std::string> WebKitBrowser::GetPlainText() {
  return CallFunction(InDocuments(kFindBody, "b = b || document.documentElement; return b ? b.innerText : null;"), {});
}

// The first document with a non-empty selection wins. No selection gives "", whereas a failed call
// gives no value.
std::optional<std::string> WebKitBrowser::GetSelectedText() {
  // The reader's selection, in whichever frame it is.
  return CallFunction(InDocuments("",
                                  "for (var i = 0; i < docs.length; i++) {"
                                  "  var s = docs[i].defaultView && docs[i].defaultView.getSelection();"
                                  "  if (s && s.toString()) return s.toString();"
                                  "}"
                                  "return '';"),
                      {});
}

// The count travels as text because results are returned as strings. A failed call gives 0. Frames
// that cannot be read are not counted, so the number can be lower than the page's frames plus one.
int WebKitBrowser::DocumentCount() {
  std::optional<std::string> count = CallFunction(InDocuments("", "return String(docs.length);"), {});
  return count ? std::atoi(count->c_str()) : 0;
}

// `index` follows the order DocumentCount counts in: with 3 documents, 0 is the top one and 3
// gives nothing. The list is built anew on each call, so an index may mean another document once
// frames have been added or removed.
std::optional<std::string> WebKitBrowser::GetDocumentBodyHtml(int index) {
  return CallFunction(InDocuments("",
                                  "var b = docs[Number(index)] && docs[Number(index)].body;"
                                  "return b && b.localName === 'body' ? b.innerHTML : null;"),
                      {{"index", std::to_string(index)}});
}

// Uses the same numbering. An index out of range or a frameset document returns false and changes
// nothing.
bool WebKitBrowser::SetDocumentBodyHtml(int index, const std::string& html) {
  return IsTrue(CallFunction(InDocuments("",
                                         "var b = docs[Number(index)] && docs[Number(index)].body;"
                                         "if (!b || b.localName !== 'body') return false;"
                                         "b.innerHTML = html; return true;"),
                             {{"index", std::to_string(index)}, {"html", html}}));
}

// Replaces the top document, with its frames, by `text`. False means the script could not be run
// to its end or no document was there yet.
bool WebKitBrowser::Write(const std::string& text) {
  return IsTrue(
      CallFunction("document.open(); document.write(text); document.close(); return true;", {{"text", text}}));
}

}  // namespace lumo
