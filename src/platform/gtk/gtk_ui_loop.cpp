/*
 * Tasks posted from any thread become one-shot sources that run when GLib's default context is
 * iterated.
 */
#include "gtk_ui_loop.h"

#include <glib.h>

namespace lumo {

namespace {

gboolean RunTask(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void DeleteTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

GtkUiLoop::GtkUiLoop() : uiThread_(std::this_thread::get_id()) {}

void GtkUiLoop::Post(std::function<void()> task) {
  if (!task) return;
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority, where steady GTK events and redraws could hold tasks
  // back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, RunTask, new std::function<void()>(std::move(task)), DeleteTask);
  g_source_set_static_name(source, "lumo posted task");
  // Attaching takes the context's lock and wakes it up when called from another thread.
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

// Each pass may sleep until a source is ready, so a condition changed on another thread is noticed
// only after Wakeup or Post.
void GtkUiLoop::RunUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

void GtkUiLoop::Wakeup() { g_main_context_wakeup(nullptr); }

}  // namespace lumo
