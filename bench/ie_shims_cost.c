/* What the IE compatibility script costs a page that needs none of it: a WebKitWebView loads a
 * plain title-like page (served through a custom scheme named like the title's, so the script
 * does its work) again and again, with and without the script at document start, and reports
 * the median time from load_uri to load-finished of each, and the median time the script itself
 * ran in the page (performance.now() taken by user scripts just before and after it).
 *
 *   cc -O2 bench/ie_shims_cost.c -o /tmp/ie_shims_cost $(pkg-config --cflags --libs webkit2gtk-4.1)
 *   xvfb-run -a /tmp/ie_shims_cost src/platform/gtk/compat/ie_shims.js [runs]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title>plain</title>"
    "<style>body{margin:0;font:16px sans-serif}a{display:block;width:200px;height:60px}</style></head><body>"
    "<a href='next.htm'>next</a><p>A page without legacy content.</p><div id='top1'><b>Music</b></div>"
    "<script>var n = 0; for (var i = 0; i < 10; i++) n += i;</script></body></html>";

static GMainLoop* loop;
static gint64 started;
static double elapsed;
static double script_ms;

static void Serve(WebKitURISchemeRequest* request, gpointer data) {
  GInputStream* s = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, NULL);
  webkit_uri_scheme_request_finish(request, s, sizeof kPage - 1, "text/html; charset=utf-8");
  g_object_unref(s);
}

static void OnScript(GObject* view, GAsyncResult* result, gpointer data) {
  JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, NULL);
  script_ms = v ? jsc_value_to_double(v) : -1;
  if (v) g_object_unref(v);
  g_main_loop_quit(loop);
}

static void OnLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  elapsed = (g_get_monotonic_time() - started) / 1000.0;
  const char* js = "(window.__t1 || 0) - (window.__t0 || 0)";
  webkit_web_view_evaluate_javascript(view, js, -1, NULL, NULL, NULL, OnScript, NULL);
}

static int Compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

static double Median(double* v, int n) {
  qsort(v, n, sizeof *v, Compare);
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static void Add(WebKitUserContentManager* content, const char* source) {
  WebKitUserScript* s = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(content, s);
  webkit_user_script_unref(s);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s ie_shims.js [runs]\n", argv[0]);
    return 2;
  }
  gchar* shims = NULL;
  if (!g_file_get_contents(argv[1], &shims, NULL, NULL)) return 2;
  int runs = argc > 2 ? atoi(argv[2]) : 40;
  gtk_init(&argc, &argv);
  loop = g_main_loop_new(NULL, FALSE);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "lumo-title", Serve, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_local(webkit_web_context_get_security_manager(context), "lumo-title");

  WebKitUserContentManager* with = webkit_user_content_manager_new();
  Add(with, "window.__t0 = performance.now();");
  Add(with, shims);
  Add(with, "window.__t1 = performance.now();");
  WebKitUserContentManager* without = webkit_user_content_manager_new();

  double load[2][1000], script[1000];
  int n = runs > 1000 ? 1000 : runs;
  WebKitWebView* views[2];
  for (int k = 0; k < 2; k++) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    views[k] = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", k ? without : with, NULL));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(views[k]));
    gtk_widget_show_all(window);
    g_signal_connect(views[k], "load-changed", G_CALLBACK(OnLoad), NULL);
  }
  /* The two views take turns, each in a web process of its own; three uncounted rounds first. */
  for (int i = -3; i < n; i++) {
    for (int k = 0; k < 2; k++) {
      gchar* uri = g_strdup_printf("lumo-title:///title/page%d.htm", i + 10);
      started = g_get_monotonic_time();
      webkit_web_view_load_uri(views[k], uri);
      g_main_loop_run(loop);
      g_free(uri);
      if (i < 0) continue;
      load[k][i] = elapsed;
      if (k == 0) script[i] = script_ms;
    }
  }
  printf("loads: %d each\n", n);
  printf("load, with the IE script:    median %.2f ms\n", Median(load[0], n));
  printf("load, without it:            median %.2f ms\n", Median(load[1], n));
  /* performance.now() counts whole milliseconds here: the mean of many pages is finer. */
  double sum = 0;
  for (int i = 0; i < n; i++) sum += script[i];
  printf("the script's own run a page: mean %.2f ms\n", sum / n);
  g_free(shims);
  return 0;
}
