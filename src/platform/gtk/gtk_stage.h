// The stage: the title's 1024 x 768 world shown enlarged in one top-level window, full screen
// or as an ordinary window. The launcher's window becomes the stage window; every window
// made after it (main windows, popups, the exit window) is a child view inside it, placed at
// its stage rectangle mapped through the stage fit, and its browser is zoomed by the fit's
// factor so that text stays sharp. Under Wayland, where a program cannot place top-level
// windows, this is the only arrangement; on X11 the scale and window modes use it too.
#pragma once

#include "page_scripts.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "framework/win_types.h"
#include "shell/display_plan.h"

namespace lumo {

class GtkWindowHost;

class GtkStage {
 public:
  // The stage once shown, else null.
  static GtkStage* Active();
  // Makes `root` (the launcher's window) the stage window. False when there is no root.
  static bool Begin(GtkWindowHost* root, Size stage, bool windowed);
  // The stage window is going (the launcher's run is over).
  static void End();

  const StageFit& Fit() const { return fit_; }
  Size StageSize() const { return stage_; }
  GtkWindowHost& Root() const { return *root_; }
  GtkWindow* Window() const;
  GtkLayout* Container() const;
  bool Windowed() const { return windowed_; }

  void AddChild(GtkWindowHost* child);
  void RemoveChild(GtkWindowHost* child);
  // A child view's container (a GtkLayout inside the stage's), put in place, shown but kept
  // unmapped until MapChildView. GTK redraws the whole of a container whenever a child of it is
  // added, shown, hidden or removed: the stage window, the main window's page and the bars with
  // it, at the screen's size. So views are put into the stage ahead and kept after use, and a
  // popup only maps one (which redraws its own rectangle).
  GtkWidget* TakeChildView(bool black);
  void MapChildView(GtkWidget* view);
  // Unmaps the view (empty) and keeps it for the next child.
  void KeepChildView(GtkWidget* view);
  ~GtkStage();
  // The window that gets the keys: the one whose view has the focus, unless a modal child
  // shown above it holds them; else the child shown last, else the root.
  GtkWindowHost* KeyTarget() const;
  // The topmost shown child that holds the pointer and keys of the views below it, or null.
  GtkWindowHost* GrabHolder() const;

  // Full screen <-> window (Alt+Enter).
  void ToggleFullScreen();

 private:
  GtkStage(GtkWindowHost* root, Size stage, bool windowed);
  void ApplyWindowState();
  void Relayout(int width, int height);
  static void OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self);
  GtkWidget* PutChildView();

  GtkWindowHost* root_;
  Size stage_;
  bool windowed_;
  StageFit fit_;
  Size area_;
  std::vector<GtkWindowHost*> children_;  // in showing order: the last is on top
  std::vector<GtkWidget*> spareViews_;    // put into the stage, unmapped, one reference each
};

// Adds the stage's page script to a view's content manager: while the stage is shown, pages
// read the stage's size as the screen's (screen.width 1024), as on the screens they were made for.
void AddStageScripts(PageScripts& scripts);

}  // namespace lumo
