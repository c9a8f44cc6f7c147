/* The floor of the program figures: the least a program can do with WebKitGTK. One
 * full-screen undecorated GTK window holding one WebKitWebView that loads the URI given on
 * the command line; nothing else. The figures of bench/program_figures.py are ratios
 * against it.
 *
 *   cc -O2 -o floor floor.c $(pkg-config --cflags --libs webkit2gtk-4.1)
 *   floor URI
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    g_printerr("usage: %s URI\n", argv[0]);
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  GdkRectangle screen = {0, 0, 1024, 768};
  gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
  gtk_window_move(GTK_WINDOW(window), screen.x, screen.y);
  gtk_window_set_default_size(GTK_WINDOW(window), screen.width, screen.height);
  gtk_window_fullscreen(GTK_WINDOW(window));
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
