#include "gtk_window_host.h"

#include <gdk/gdkkeysyms.h>
#include <webkit2/webkit2.h>

#include <cmath>

#include "gtk_stage.h"
#include "shell/shell_keys.h"

namespace lumo {

unsigned VirtualKeyFromGdk(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: return VK_RETURN;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return VK_LEFT;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return VK_UP;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return VK_RIGHT;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return VK_DOWN;
    case GDK_KEY_BackSpace: return 0x08;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return 0x09;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return 0x10;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return 0x11;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R: return 0x12;
    case GDK_KEY_Pause: return 0x13;
    case GDK_KEY_space: return 0x20;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: return 0x21;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return 0x22;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return 0x23;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return 0x24;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert: return 0x2D;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return 0x2E;
    default: break;
  }
  switch (keyval) {
    case GDK_KEY_Print: return VK_SNAPSHOT;
    case GDK_KEY_KP_Add: return VK_ADD;
    case GDK_KEY_KP_Subtract: return VK_SUBTRACT;
    case GDK_KEY_equal:
    case GDK_KEY_plus: return VK_OEM_PLUS;
    case GDK_KEY_minus:
    case GDK_KEY_underscore: return VK_OEM_MINUS;
    case GDK_KEY_AudioMute: return VK_VOLUME_MUTE;
    case GDK_KEY_AudioLowerVolume: return VK_VOLUME_DOWN;
    case GDK_KEY_AudioRaiseVolume: return VK_VOLUME_UP;
    default: break;
  }
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return 0x70 + (keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return keyval;
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return keyval;
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 0x60 + (keyval - GDK_KEY_KP_0);
  return 0;
}

std::string& GtkWindowHost::TitleCaption() {
  static std::string caption;
  return caption;
}

std::vector<GtkWindowHost*>& GtkWindowHost::Live() {
  static std::vector<GtkWindowHost*> hosts;
  return hosts;
}

GtkWindowHost::GtkWindowHost(CWnd& window, const WindowSpec& spec) : wnd_(window) {
  Live().push_back(this);
  rect_ = {0, 0, spec.size.width > 0 ? spec.size.width : 1, spec.size.height > 0 ? spec.size.height : 1};
  controlRect_ = {0, 0, rect_.width, rect_.height};
  modal_ = spec.modal;

  if (GtkStage* stage = GtkStage::Active()) {
    // A child view over the windows below it, inside the stage window; the stage window's key
    // handler hands it the keys while it is the one shown last.
    stageChild_ = true;
    keptView_ = true;
    layout_ = stage->TakeChildView(spec.black);
    stage->AddChild(this);
    ApplyStageRect();
    // The views below hold grabs on themselves, which only a grab on this view lifts: inside
    // the stage a modeless window is shown modal, or it would take no input at all, unless it
    // goes inside the view that holds the grab (when shown).
    modal_ = true;
    modeless_ = !spec.modal;
    if (modeless_ && spec.owner) ownerHost_ = dynamic_cast<GtkWindowHost*>(spec.owner->Host());
    return;
  }

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  gtk_window_set_title(GTK_WINDOW(window_), TitleCaption().empty() ? "lumo" : TitleCaption().c_str());
  gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
  gtk_window_move(GTK_WINDOW(window_), rect_.x, rect_.y);
  gtk_window_resize(GTK_WINDOW(window_), rect_.width, rect_.height);

  if (spec.black) {
    gtk_widget_set_name(window_, "lumo-black");
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "#lumo-black, #lumo-black layout { background-color: #000000; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
  }

  if (spec.owner) {
    if (auto* ownerHost = dynamic_cast<GtkWindowHost*>(spec.owner->Host()))
      gtk_window_set_transient_for(GTK_WINDOW(window_), ownerHost->Window());
  }
  // A modal GtkWindow takes a GTK grab when it is shown: GTK then hands pointer and key events
  // meant for any other window of the process (WebKit views included) to this one instead, so
  // the windows below neither follow links nor see keys. Windows share the default window
  // group, so the grab covers them all whatever the owner. Hiding or destroying the window
  // drops its grab, and the grab of the modal window below it applies again.
  if (spec.modal) {
    gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
  } else {
    // A modeless window: a group of its own, which the grab of the modal window it stays
    // above (its opener's) does not cover, so both take input.
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, GTK_WINDOW(window_));
    g_object_unref(group);
  }

  // The key filter is connected before any control is added, so it sees keys first.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);

  layout_ = gtk_layout_new(nullptr, nullptr);
  if (spec.black) {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "layout { background-color: #000000; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(layout_), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
  }
  gtk_container_add(GTK_CONTAINER(window_), layout_);
}

GtkWindowHost::~GtkWindowHost() {
  std::erase(Live(), this);
  if (control_) DetachControl(control_);
  for (GtkWindowHost* host : Live()) {
    if (host->ownerHost_ == this) host->ownerHost_ = nullptr;
    if (host->nestedIn_ == this) host->Unnest();
  }
  if (stageChild_) {
    Unnest();
    if (grabbed_) gtk_grab_remove(layout_);
    GtkStage* stage = GtkStage::Active();
    if (stage) stage->RemoveChild(this);
    if (stage && keptView_) {
      stage->KeepChildView(layout_);  // its reference goes with it
    } else {
      gtk_widget_destroy(layout_);
      g_object_unref(layout_);
    }
    return;
  }
  if (stageRoot_) {
    g_signal_handlers_disconnect_by_data(layout_, GtkStage::Active());
    GtkStage::End();
  }
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

GtkWindow* GtkWindowHost::Window() const {
  if (stageChild_)
    if (GtkStage* stage = GtkStage::Active()) return stage->Window();
  return window_ ? GTK_WINDOW(window_) : nullptr;
}

void GtkWindowHost::MoveIntoStage() {
  GtkStage* stage = GtkStage::Active();
  if (!stage || stageChild_ || stageRoot_) return;
  const bool shown = gtk_widget_get_visible(window_);
  g_object_ref(layout_);  // the child view's own reference from here on
  gtk_container_remove(GTK_CONTAINER(window_), layout_);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);  // its modal grab goes with it
  g_object_unref(window_);
  window_ = nullptr;
  stageChild_ = true;
  stage->AddChild(this);
  const Rect area = StageToArea(stage->Fit(), rect_);
  gtk_layout_put(stage->Container(), layout_, area.x, area.y);
  ApplyStagePlacement();
  if (shown) ShowAndRaise();
}

void GtkWindowHost::ApplyStageRect() {
  GtkStage* stage = GtkStage::Active();
  if (!stage) return;
  Rect area = StageToArea(stage->Fit(), rect_);
  GtkLayout* parent = stage->Container();
  if (nestedIn_) {
    const Rect outer = StageToArea(stage->Fit(), nestedIn_->rect_);
    area.x -= outer.x;
    area.y -= outer.y;
    parent = GTK_LAYOUT(nestedIn_->layout_);
  }
  gtk_layout_move(parent, layout_, area.x, area.y);
  gtk_widget_set_size_request(layout_, std::max(1, area.width), std::max(1, area.height));
}

void GtkWindowHost::NestIn(GtkWindowHost* owner) {
  if (nestedIn_ || !owner) return;
  g_object_ref(layout_);
  gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(layout_)), layout_);
  gtk_layout_put(GTK_LAYOUT(owner->layout_), layout_, 0, 0);
  g_object_unref(layout_);
  // A new parent makes it child-visible again: a kept view maps when it is shown (MapChildView).
  if (keptView_) gtk_widget_set_child_visible(layout_, FALSE);
  nestedIn_ = owner;
  ApplyStageRect();
}

void GtkWindowHost::Unnest() {
  GtkStage* stage = GtkStage::Active();
  if (!nestedIn_ || !stage) return;
  nestedIn_ = nullptr;
  g_object_ref(layout_);
  gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(layout_)), layout_);
  gtk_layout_put(stage->Container(), layout_, 0, 0);
  g_object_unref(layout_);
  ApplyStageRect();
}

void GtkWindowHost::ApplyStagePlacement() {
  ApplyStageRect();
  ApplyControlRect();
}

namespace {

void DropInvalidation(GdkWindow*, cairo_region_t* region) { cairo_region_subtract(region, region); }

}  // namespace

void GtkWindowHost::FocusControl() {
  if (!control_) return;
  GdkWindow* stageWindow = nullptr;
  if (stageChild_)
    if (GtkWindow* window = Window()) stageWindow = gtk_widget_get_window(GTK_WIDGET(window));
  // GTK redraws a widget whole when it gains or loses the focus, for the focus mark it draws
  // around ordinary widgets; a browser view draws none (the engine repaints what the page's
  // focus changes itself). Inside the stage that is the main window's page at the screen's
  // size, once when a popup opens and once when it closes: those repaints are left out.
  if (stageWindow) gdk_window_set_invalidate_handler(stageWindow, DropInvalidation);
  gtk_widget_grab_focus(control_);
  if (stageWindow) gdk_window_set_invalidate_handler(stageWindow, nullptr);
}

void GtkWindowHost::SetWindowPos(const Rect& rect) {
  rect_ = rect;
  if (rect_.width < 1) rect_.width = 1;
  if (rect_.height < 1) rect_.height = 1;
  if (stageChild_) {
    ApplyStageRect();
  } else if (!stageRoot_) {
    // The stage window keeps its own size: the screen, or the reader's window.
    gtk_window_move(GTK_WINDOW(window_), rect_.x, rect_.y);
    gtk_window_resize(GTK_WINDOW(window_), rect_.width, rect_.height);
  }
  if (!controlPlaced_) {
    controlRect_ = {0, 0, rect_.width, rect_.height};
    ApplyControlRect();
  }
}

void GtkWindowHost::SetWindowText(const std::string& caption) {
  // Every window of the title carries its caption; the launcher's is the one that has it.
  TitleCaption() = caption;
  if (!stageChild_) gtk_window_set_title(GTK_WINDOW(window_), caption.c_str());
}

void GtkWindowHost::SetTopmost(bool topmost) {
  // A child view is above the views shown before it anyway.
  if (!stageChild_) gtk_window_set_keep_above(GTK_WINDOW(window_), topmost);
}

void GtkWindowHost::ShowAndRaise() {
  shown_ = true;
  if (stageChild_) {
    // A modeless view over the view that holds the grab goes inside it where it fits, and
    // both take input; elsewhere it is shown modal.
    if (GtkStage* stage = GtkStage::Active(); modeless_ && !nestedIn_ && ownerHost_ && stage) {
      if (stage->GrabHolder() == ownerHost_ && ownerHost_->rect_.Holds(rect_)) {
        NestIn(ownerHost_);
        modal_ = false;
      }
    }
    // The view maps before the browser inside it, as a top-level window does (below).
    if (keptView_) {
      if (GtkStage* stage = GtkStage::Active()) stage->MapChildView(layout_);
    } else {
      gtk_widget_show(layout_);
    }
    if (control_) gtk_widget_show(control_);
    if (GdkWindow* gdk = gtk_widget_get_window(layout_)) gdk_window_raise(gdk);
    // The modal rule of top-level windows, for a view: GTK hands the pointer events of every
    // other widget of the process to the grabbing one, so the views below take no clicks.
    if (modal_ && !grabbed_) {
      gtk_grab_add(layout_);
      grabbed_ = true;
    }
    gtk_window_present(Window());
    FocusControl();
    return;
  }
  // The window maps before the browser inside it: a view mapped together with its new window
  // while another view of the same web process waits in a modal run (a popup opened from a
  // link) stalls for half a second before it starts loading.
  gtk_widget_show(layout_);
  gtk_widget_show(window_);
  if (control_) gtk_widget_show(control_);
  gtk_window_present(GTK_WINDOW(window_));
  if (GdkWindow* gdk = gtk_widget_get_window(window_)) gdk_window_raise(gdk);
  if (control_) gtk_widget_grab_focus(control_);
}

void GtkWindowHost::PlaceControl(const Rect& rect) {
  controlPlaced_ = true;
  controlRect_ = rect;
  ApplyControlRect();
}

void GtkWindowHost::ApplyControlRect() {
  if (!control_) return;
  Rect rect = controlRect_;
  if (GtkStage* stage = stageChild_ ? GtkStage::Active() : nullptr) {
    // Scaled with the stage, relative to the view; the engine's zoom keeps the page laid out
    // in stage pixels, drawn sharp at the screen's.
    StageFit inView = stage->Fit();
    inView.stage.x = inView.stage.y = 0;
    rect = StageToArea(inView, controlRect_);
    if (WEBKIT_IS_WEB_VIEW(control_)) webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(control_), inView.scale);
  }
  gtk_layout_move(GTK_LAYOUT(layout_), control_, rect.x, rect.y);
  gtk_widget_set_size_request(control_, rect.width > 0 ? rect.width : 1, rect.height > 0 ? rect.height : 1);
}

void GtkWindowHost::AttachControl(GtkWidget* control) {
  if (control_) DetachControl(control_);
  control_ = control;
  gtk_layout_put(GTK_LAYOUT(layout_), control_, controlRect_.x, controlRect_.y);
  ApplyControlRect();
  gtk_widget_add_events(control_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(control_, "button-press-event", G_CALLBACK(OnButton), this);
  g_signal_connect(control_, "button-release-event", G_CALLBACK(OnButton), this);
  if (stageChild_ ? shown_ : gtk_widget_get_visible(window_)) {
    gtk_widget_show(control_);
    gtk_widget_grab_focus(control_);
  }
}

void GtkWindowHost::DetachControl(GtkWidget* control) {
  if (!control || control != control_) return;
  g_signal_handlers_disconnect_by_data(control_, this);
  if (gtk_widget_get_parent(control_) == layout_) gtk_container_remove(GTK_CONTAINER(layout_), control_);
  control_ = nullptr;
}

gboolean GtkWindowHost::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<GtkWindowHost*>(data);
  if (HandleShellKey(event)) return TRUE;
  // The stage window's keys go to the view shown last inside it.
  if (self->stageRoot_)
    if (GtkStage* stage = GtkStage::Active()) self = stage->KeyTarget();
  // A key the page did not consume comes back as a copy of the same event.
  gint64 now = g_get_monotonic_time();
  auto& last = self->lastKey_;
  if (last.valid && last.time == event->time && last.keyval == event->keyval &&
      last.keycode == event->hardware_keycode && (event->time != 0 || now - last.at < 500 * 1000)) {
    last.valid = false;
    return FALSE;
  }
  last = {event->time, event->keyval, event->hardware_keycode, now, true};
  unsigned vk = VirtualKeyFromGdk(event->keyval);
  if (vk == 0) return FALSE;
  Msg msg{self->wnd_.GetSafeHwnd(), WM_KEYDOWN, vk, 0};
  // The filter may end the window's modal run or open another window; the host stays alive
  // until the run returns, so `self` remains valid here.
  return self->wnd_.PreTranslateMessage(msg) ? TRUE : FALSE;
}

gboolean GtkWindowHost::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWindowHost*>(data);
  self->wnd_.WindowProc(WM_CLOSE, 0, 0);
  return TRUE;
}

gboolean GtkWindowHost::OnButton(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<GtkWindowHost*>(data);
  if (event->button != 3) return FALSE;
  if (event->type == GDK_BUTTON_RELEASE) {
    // The page never saw the press, so it does not see the release either.
    bool dropped = self->rightPressDropped_;
    self->rightPressDropped_ = false;
    return dropped ? TRUE : FALSE;
  }
  unsigned message;
  if (event->type == GDK_BUTTON_PRESS) {
    message = WM_RBUTTONDOWN;
  } else if (event->type == GDK_2BUTTON_PRESS) {
    message = WM_RBUTTONDBLCLK;
  } else {
    return FALSE;
  }
  double x = event->x, y = event->y;
  if (GtkStage* stage = self->stageChild_ ? GtkStage::Active() : nullptr) {
    // The rules see the page's pixels, not the screen's.
    x /= stage->Fit().scale;
    y /= stage->Fit().scale;
  }
  LPARAM pos = (static_cast<LPARAM>(static_cast<std::uint16_t>(std::lround(y))) << 16) |
               static_cast<std::uint16_t>(std::lround(x));
  Msg msg{self->wnd_.GetSafeHwnd(), message, 0, pos};
  bool drop = self->wnd_.PreTranslateMessage(msg);
  if (drop) self->rightPressDropped_ = true;
  return drop ? TRUE : FALSE;
}

}  // namespace lumo
