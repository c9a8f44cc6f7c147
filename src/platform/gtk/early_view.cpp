#include "early_view.h"

#include <cstring>

#include "gtk_stage.h"

namespace lumo {

namespace {

constexpr const char kBlank[] = "about:blank";

struct EarlyView {
  WebKitBrowser::ViewParts parts;  // until taken
  WebKitWebView* view = nullptr;   // not owned: the view made, taken or not
  bool started = false;
  // Until a load of another address begins, every event of the view is the blank load's.
  bool holding = false;
  // The blank load has neither finished nor failed (its failure may come after the next
  // load began, when that load cut it short).
  bool blankPending = false;
  // Taken before another page loaded: the view stays unmapped in its window (allocated, so the
  // page is laid out at its size) until the next page commits. Shown, the blank document is
  // painted, and taking in that frame keeps the UI process busy for several milliseconds just
  // when the start page's answer and policy checks are due.
  bool concealed = false;
};

EarlyView& State() {
  static EarlyView state;
  return state;
}

bool Holding(WebKitWebView* view) {
  EarlyView& state = State();
  if (!state.holding) return false;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && *uri && std::strcmp(uri, kBlank) != 0) {
    state.holding = false;
    return false;
  }
  return true;
}

void OnParentSet(GtkWidget* view, GtkWidget*, gpointer) {
  if (State().concealed && gtk_widget_get_parent(view)) gtk_widget_set_child_visible(view, FALSE);
}

void Reveal(WebKitWebView* view) {
  EarlyView& state = State();
  if (!state.concealed) return;
  state.concealed = false;
  GtkWidget* widget = GTK_WIDGET(view);
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnParentSet), nullptr);
  if (!gtk_widget_get_parent(widget)) return;
  gtk_widget_set_child_visible(widget, TRUE);
  // Keys go to the page, as they would have had the view been mapped when its window took focus.
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (GTK_IS_WINDOW(top) && !gtk_window_get_focus(GTK_WINDOW(top))) gtk_widget_grab_focus(widget);
}

void OnProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) { Reveal(view); }

// These handlers are connected before the taker's, so stopping the emission keeps the blank
// load from them.
void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (!Holding(view)) {
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) Reveal(view);
    return;
  }
  if (event == WEBKIT_LOAD_FINISHED) State().blankPending = false;
  g_signal_stop_emission_by_name(view, "load-changed");
}

gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError*, gpointer) {
  // The blank load cut short by the start page's load.
  EarlyView& state = State();
  if (!state.blankPending || !uri || std::strcmp(uri, kBlank) != 0) {
    Reveal(view);  // the page that was to replace the blank one failed
    return FALSE;
  }
  state.blankPending = false;
  return TRUE;
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (!State().holding || type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri || std::strcmp(uri, kBlank) != 0) return FALSE;
  webkit_policy_decision_use(decision);
  return TRUE;
}

// The page hook reports the blank document's frame like any other.
void OnNavMessage(WebKitUserContentManager* content, WebKitJavascriptResult*, gpointer view) {
  if (Holding(WEBKIT_WEB_VIEW(view))) g_signal_stop_emission_by_name(content, "script-message-received::lumoNav");
}

}  // namespace

void StartEarlyView() {
  EarlyView& state = State();
  if (state.started) return;
  state.started = true;
  state.parts = WebKitBrowser::MakeView(nullptr);
  state.holding = state.blankPending = true;
  WebKitWebView* view = state.view = state.parts.view;
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
  g_signal_connect(state.parts.content, "script-message-received::lumoNav", G_CALLBACK(OnNavMessage), view);
  webkit_web_view_load_uri(view, kBlank);
}

WebKitBrowser::ViewParts TakeEarlyView() {
  EarlyView& state = State();
  WebKitBrowser::ViewParts parts = state.parts;
  state.parts = WebKitBrowser::ViewParts{};
  // Scripts added now apply from the next document on: the start page.
  if (parts.content) {
    PageScripts stage;
    AddStageScripts(stage);
    stage.InstallInto(parts.content);
  }
  if (parts.view && state.holding) {
    state.concealed = true;
    g_signal_connect(parts.view, "parent-set", G_CALLBACK(OnParentSet), nullptr);
    g_signal_connect(parts.view, "web-process-terminated", G_CALLBACK(OnProcessTerminated), nullptr);
  }
  return parts;
}

void DiscardEarlyView() {
  EarlyView& state = State();
  if (!state.parts.view) return;
  state.holding = state.blankPending = false;
  state.view = nullptr;
  WebKitBrowser::DestroyView(state.parts);
}

}  // namespace lumo
