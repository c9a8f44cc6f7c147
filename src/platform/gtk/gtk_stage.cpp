#include "gtk_stage.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/trace.h"
#include "gtk_window_host.h"

namespace lumo {

namespace {

std::unique_ptr<GtkStage>& ActiveStage() {
  static std::unique_ptr<GtkStage> stage;
  return stage;
}

// The monitor the stage window is on (the primary one before it is shown).
GdkRectangle MonitorArea(GtkWindow* window) {
  GdkRectangle area{0, 0, kStageSize.width, kStageSize.height};
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return area;
  GdkMonitor* monitor = nullptr;
  // A window has no GdkWindow until it is realized, so an early call falls through to the primary
  // monitor, then to the first one. With no monitor at all the stage's own size at 0, 0 stands in.
  if (GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr)
    monitor = gdk_display_get_monitor_at_window(display, gdk);
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_geometry(monitor, &area);
  return area;
}

}  // namespace

GtkStage* GtkStage::Active() { return ActiveStage().get(); }

bool GtkStage::Begin(GtkWindowHost* root, Size stage, bool windowed) {
  if (!root) return false;
  // A second call reports success but changes nothing: its root, size and mode are ignored.
  if (ActiveStage()) return true;
  root->BecomeStageRoot();
  ActiveStage().reset(new GtkStage(root, stage, windowed));
  return true;
}

void GtkStage::End() { ActiveStage().reset(); }

GtkStage::GtkStage(GtkWindowHost* root, Size stage, bool windowed) : root_(root), stage_(stage), windowed_(windowed) {
  // The handler carries this stage as its data. The root host's destructor disconnects it by that
  // pointer, so it has to do so before End clears the stage.
  g_signal_connect(root_->LayoutWidget(), "size-allocate", G_CALLBACK(OnSizeAllocate), this);
  ApplyWindowState();
}

GtkWindow* GtkStage::Window() const { return root_->Window(); }

GtkLayout* GtkStage::Container() const { return GTK_LAYOUT(root_->LayoutWidget()); }

void GtkStage::ApplyWindowState() {
  GtkWindow* window = Window();
  GdkRectangle monitor = MonitorArea(window);
  if (windowed_) {
    gtk_window_unfullscreen(window);
    gtk_window_set_decorated(window, TRUE);
    // A comfortable first size: the stage fitted into four fifths of the monitor.
    StageFit fit = FitStage({monitor.width * 4 / 5, monitor.height * 4 / 5}, stage_);
    // On a 1920 x 1080 monitor the fit is given 1536 x 864. If it yields 1152 x 864, the window
    // goes to 384, 108, plus the monitor's own offset.
    gtk_window_resize(window, std::max(1, fit.stage.width), std::max(1, fit.stage.height));
    gtk_window_move(window, monitor.x + (monitor.width - fit.stage.width) / 2,
                    monitor.y + (monitor.height - fit.stage.height) / 2);
  } else {
    gtk_window_set_decorated(window, FALSE);
    // Without a window manager full screen does nothing: the window covers the monitor itself.
    gtk_window_move(window, monitor.x, monitor.y);
    gtk_window_resize(window, monitor.width, monitor.height);
    gtk_window_fullscreen(window);
  }
  Trace::Emit("stage", {{"op", "mode"}, {"windowed", windowed_}, {"width", monitor.width}, {"height", monitor.height}});
}

void GtkStage::ToggleFullScreen() {
  windowed_ = !windowed_;
  ApplyWindowState();
}

void GtkStage::OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  static_cast<GtkStage*>(data)->Relayout(allocation->width, allocation->height);
}

void GtkStage::Relayout(int width, int height) {
  // GTK also allocates when nothing changed size; stopping here spares every child a new placement
  // and zoom.
  if (width == area_.width && height == area_.height) return;
  area_ = {width, height};
  fit_ = FitStage(area_, stage_);
  Trace::Emit("stage", {{"op", "fit"},
                        {"scale", std::to_string(fit_.scale)},
                        {"rect", fit_.stage},
                        {"width", width},
                        {"height", height}});
  for (GtkWindowHost* child : children_) child->ApplyStagePlacement();
}

void GtkStage::AddChild(GtkWindowHost* child) {
  // A child host places itself right after this call, so it needs a usable fit even before the
  // first allocation. Should that allocation bring the same size, Relayout has nothing left to do.
  if (fit_.stage.width == 0) {
    // Not allocated yet: the size the window asked for.
    int w = 0, h = 0;
    gtk_window_get_size(Window(), &w, &h);
    area_ = {w, h};
    fit_ = FitStage(area_, stage_);
  }
  children_.push_back(child);
}

void GtkStage::RemoveChild(GtkWindowHost* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
  // The closing host has already let go of its control, so the focus passes to the topmost child
  // still shown. When only the root is left, no focus is set here.
  if (GtkWindowHost* top = KeyTarget(); top && top != root_) top->FocusControl();
}

GtkStage::~GtkStage() {
  for (GtkWidget* view : spareViews_) g_object_unref(view);
}

GtkWidget* GtkStage::PutChildView() {
  GtkWidget* view = gtk_layout_new(nullptr, nullptr);
  // Turns the floating reference into an owned one, apart from the one the layout takes. It lets a
  // host or the spare list hold the view.
  g_object_ref_sink(view);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "#lumo-black { background-color: #000000; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  // Child-invisible before it has a parent: shown and put, it is not mapped.
  gtk_widget_set_child_visible(view, FALSE);
  gtk_widget_set_size_request(view, 1, 1);
  gtk_widget_show(view);
  gtk_layout_put(Container(), view, 0, 0);
  return view;
}

GtkWidget* GtkStage::TakeChildView(bool black) {
  GtkWidget* view;
  // The first popup creates two views and the second takes the spare; a third opened while both
  // are in use creates two more.
  if (!spareViews_.empty()) {
    view = spareViews_.back();
    spareViews_.pop_back();
  } else {
    // The stage is redrawn for this one anyway: a spare goes in with it, for the next popup.
    view = PutChildView();
    spareViews_.push_back(PutChildView());
  }
  // The view's style rule matches only the black name, so renaming a reused view is enough to
  // switch its background.
  const char* name = black ? "lumo-black" : "lumo-view";
  if (g_strcmp0(gtk_widget_get_name(view), name) != 0) gtk_widget_set_name(view, name);
  return view;
}

void GtkStage::MapChildView(GtkWidget* view) {
  // Allocated before it is mapped, as the layout would at the next frame: a view mapped at its
  // last place and moved afterwards repaints both rectangles and the stage between them.
  GdkRectangle allocation{0, 0, 1, 1};
  gtk_container_child_get(GTK_CONTAINER(gtk_widget_get_parent(view)), view, "x", &allocation.x, "y", &allocation.y,
                          nullptr);
  GtkRequisition size;
  gtk_widget_get_preferred_size(view, &size, nullptr);
  allocation.width = std::max(1, size.width);
  allocation.height = std::max(1, size.height);
  gtk_widget_size_allocate(view, &allocation);
  gtk_widget_set_child_visible(view, TRUE);
}

void GtkStage::KeepChildView(GtkWidget* view) {
  gtk_widget_set_child_visible(view, FALSE);
  spareViews_.push_back(view);
}

GtkWindowHost* GtkStage::KeyTarget() const {
  GtkWindowHost* last = nullptr;
  for (auto it = children_.rbegin(); it != children_.rend() && !last; ++it)
    if ((*it)->Shown()) last = *it;
  // A modeless child and the view it is over take keys by focus, as top-level windows do: the
  // one clicked last has them. A modal child above the focus holds the keys itself.
  GtkWidget* focus = gtk_window_get_focus(Window());
  for (auto it = children_.rbegin(); it != children_.rend() && focus; ++it) {
    if (!(*it)->Shown()) continue;
    if (gtk_widget_is_ancestor(focus, (*it)->LayoutWidget())) return *it;
    if ((*it)->HoldsGrab()) return *it;
  }
  return last ? last : root_;
}

GtkWindowHost* GtkStage::GrabHolder() const {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if ((*it)->Shown() && (*it)->HoldsGrab()) return *it;
  return nullptr;
}

void AddStageScripts(PageScripts& scripts) {
  GtkStage* stage = GtkStage::Active();
  if (!stage) return;
  const Size size = stage->StageSize();
  char script[640];
  std::snprintf(script, sizeof script,
                "(function () {\n"
                "  var sizes = { width: %d, height: %d, availWidth: %d, availHeight: %d };\n"
                "  Object.keys(sizes).forEach(function (name) {\n"
                "    try {\n"
                "      Object.defineProperty(Screen.prototype, name,\n"
                "          { get: function () { return sizes[name]; }, configurable: true });\n"
                "    } catch (e) {}\n"
                "  });\n"
                "})();\n",
                size.width, size.height, size.width, size.height);
  scripts.AddToPage(script);
}

}  // namespace lumo
