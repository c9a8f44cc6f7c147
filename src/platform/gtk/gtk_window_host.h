// One borderless top-level GtkWindow per CWnd. The browser control sits in a GtkLayout, which
// asks for no size of its own, so the control can lie at (-2, -2) and be larger than the window.
// While the stage is shown (gtk_stage.h) a window made after it is no top-level of its own but
// that GtkLayout alone, a child view inside the stage window at its stage place, scaled.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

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

  // The top-level window (for a child view of the stage, the stage window).
  GtkWindow* Window() const;
  CWnd& Owner() const { return wnd_; }
  GtkWidget* LayoutWidget() const { return layout_; }

  // A child view of the stage: whether it has been shown; puts it and its control where the
  // stage fit says (after the stage window changed size); gives its control the focus.
  bool Shown() const { return shown_; }
  // Whether it holds the pointer and keys of the views below it (a modal child view).
  bool HoldsGrab() const { return grabbed_; }
  void ApplyStagePlacement();
  void FocusControl();
  void BecomeStageRoot() { stageRoot_ = true; }
  // A top-level window made before the stage becomes a child view of it (Alt+Enter after a
  // switch of the screen): its view moves into the stage window, the window itself goes.
  void MoveIntoStage();
  // Every live host, in the order they were made.
  static std::vector<GtkWindowHost*>& Live();
  // The title's caption (start.ini's StatusName), the title of every top-level window.
  static std::string& TitleCaption();

 private:
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer self);
  void ApplyControlRect();
  void ApplyStageRect();
  // A modeless child view above the view that holds the grab goes inside that view, where it
  // fits: the grab's events then reach it too. Out again before either view is kept.
  void NestIn(GtkWindowHost* owner);
  void Unnest();
  // The shell's own keys (shell_keys.h), before any window's filter; true when taken.
  static bool HandleShellKey(GdkEventKey* event);

  CWnd& wnd_;
  GtkWidget* window_ = nullptr;
  GtkWidget* layout_ = nullptr;
  GtkWidget* control_ = nullptr;
  Rect rect_;
  Rect controlRect_;
  bool controlPlaced_ = false;  // until PlaceControl, the control fills the window
  bool stageChild_ = false;     // a child view of the stage, not a top-level window
  bool stageRoot_ = false;      // the stage window itself (its rectangle is the stage's)
  bool keptView_ = false;       // a child view the stage made and keeps (TakeChildView)
  bool modal_ = false;
  bool shown_ = false;
  bool grabbed_ = false;
  bool rightPressDropped_ = false;
  bool modeless_ = false;               // asked for modeless (a child view may still be shown modal)
  GtkWindowHost* ownerHost_ = nullptr;  // the owner's host, for a modeless child view
  GtkWindowHost* nestedIn_ = nullptr;   // the view this one's view is inside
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
