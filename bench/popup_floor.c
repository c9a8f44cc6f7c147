/* The floor of the popup figure: the least a program can do with WebKitGTK to open a popup
 * from a link. One undecorated window shows the start page; a view related to it (sharing its
 * web process) is made ahead, 100 ms after each page loads. A click on a "popup:" link is
 * refused in decide-policy, and at that moment the spare view starts loading the popup page
 * and is shown in a new undecorated 400x304 window (the window mapped before the view, as lumo
 * does). The popup page's own "quit:" closes it. Prints "popup MS" (decision to the popup's
 * load-finished) for each popup, and "loaded" once the start page has loaded.
 *
 *   cc -O2 -o popup_floor popup_floor.c $(pkg-config --cflags --libs webkit2gtk-4.1)
 *   popup_floor START_URI POPUP_URI
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static WebKitWebView* mainView;
static WebKitWebView* spare;
static GtkWidget* popup;
static gint64 clicked;
static const char* popupUri;

static const char* NavigationUri(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

static gboolean MakeSpare(gpointer data) {
  if (!spare) spare = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_related_view(mainView)));
  return G_SOURCE_REMOVE;
}

static gboolean ClosePopup(gpointer data) {
  if (popup) gtk_widget_destroy(popup);
  popup = NULL;
  return G_SOURCE_REMOVE;
}

static gboolean OnPopupPolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !g_str_has_prefix(NavigationUri(decision), "quit:"))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  g_idle_add(ClosePopup, NULL);
  return TRUE;
}

static void OnPopupLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("popup %.1f\n", (g_get_monotonic_time() - clicked) / 1000.0);
  fflush(stdout);
  g_timeout_add(100, MakeSpare, NULL);
}

static gboolean OnMainPolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                             gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !g_str_has_prefix(NavigationUri(decision), "popup:"))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  clicked = g_get_monotonic_time();
  MakeSpare(NULL);
  WebKitWebView* shown = spare;
  spare = NULL;
  g_signal_connect(shown, "load-changed", G_CALLBACK(OnPopupLoad), NULL);
  g_signal_connect(shown, "decide-policy", G_CALLBACK(OnPopupPolicy), NULL);
  webkit_web_view_load_uri(shown, popupUri);
  popup = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(popup), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(popup), 400, 304);
  gtk_window_move(GTK_WINDOW(popup), 312, 232);
  gtk_container_add(GTK_CONTAINER(popup), GTK_WIDGET(shown));
  g_object_unref(shown);
  gtk_widget_show(popup);
  gtk_widget_show(GTK_WIDGET(shown));
  return TRUE;
}

static void OnMainLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("loaded\n");
  fflush(stdout);
  g_timeout_add(100, MakeSpare, NULL);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 3) {
    g_printerr("usage: %s START_URI POPUP_URI\n", argv[0]);
    return 2;
  }
  popupUri = argv[2];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  mainView = WEBKIT_WEB_VIEW(webkit_web_view_new());
  g_signal_connect(mainView, "decide-policy", G_CALLBACK(OnMainPolicy), NULL);
  g_signal_connect(mainView, "load-changed", G_CALLBACK(OnMainLoad), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(mainView));
  webkit_web_view_load_uri(mainView, argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
