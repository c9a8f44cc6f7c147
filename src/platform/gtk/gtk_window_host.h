// One borderless top-level GtkWindow per CWnd. The browser control sits in a GtkLayout, which
// asks for no size of its own, so the control can lie at (-2, -2) and be larger than the window.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

#include "framework/platform.h"
#include "framework/window.h"

namespace lumo {

// The virtual key code of a GDK key value (0 for keys the shell has no code for).
unsigned VirtualKeyFromGdk(guint keyval);

class GtkWindowHost : public IWindowHost {
 public:
  GtkWindowHost(CWnd& window, const WindowSpec& spec);
  ~GtkWindowHost() override;

  void SetWindowPos(const Rect& rect) override;
  Rect GetWindowRect() const override { return rect_; }
  void SetWindowText(const std::string& caption) override;
  void SetTopmost(bool topmost) override;
  void ShowAndRaise() override;
  void PlaceControl(const Rect& rect) override;

  // Puts the browser's widget into the window (one control per window) and routes its
  // right-button presses through the window's message filter.
  void AttachControl(GtkWidget* control);
  void DetachControl(GtkWidget* control);

  GtkWindow* Window() const { return GTK_WINDOW(window_); }
  CWnd& Owner() const { return wnd_; }

 private:
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer self);
  void ApplyControlRect();

  CWnd& wnd_;
  GtkWidget* window_ = nullptr;
  GtkWidget* layout_ = nullptr;
  GtkWidget* control_ = nullptr;
  Rect rect_;
  Rect controlRect_;
  bool controlPlaced_ = false;  // until PlaceControl, the control fills the window
  bool rightPressDropped_ = false;
  // The last key press handed to the filter: WebKit gives a key that the page did not use
  // back to the toplevel, and that second delivery must not be filtered again.
  struct {
    guint32 time = 0;
    guint keyval = 0;
    guint16 keycode = 0;
    gint64 at = 0;
    bool valid = false;
  } lastKey_;
};

}  // namespace lumo
