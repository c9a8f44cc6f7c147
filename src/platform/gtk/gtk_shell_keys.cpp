// The shell's own keys on GTK (the table is shell/shell_keys.h): full screen or window, the
// volume of all of the shell's sound, and a picture of the stage saved as PNG.
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "display_mode_xrandr.h"
#include "framework/platform.h"
#include "framework/trace.h"
#include "framework/window.h"
#include "gtk_stage.h"
#include "gtk_window_host.h"
#include "media/shell_volume.h"
#include "shell/shell_keys.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace lumo {

namespace {

std::string PicturesFolder() {
  const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  if (pictures && *pictures) return pictures;
  return std::string(g_get_home_dir()) + "/Pictures";
}

// The stage's pixels: the stage window's part that shows it, or, without a stage, the
// title's 1024 x 768 at the top left of the screen.
GdkPixbuf* StagePixels() {
  GtkStage* stage = GtkStage::Active();
  if (stage) {
    GtkWidget* widget = GTK_WIDGET(stage->Container());
    const Rect r = stage->Fit().stage;
    if (r.width <= 0 || r.height <= 0) return nullptr;
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(stage->Window()));
    if (gdk && GDK_IS_X11_WINDOW(gdk)) return gdk_pixbuf_get_from_window(gdk, r.x, r.y, r.width, r.height);
#endif
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, r.width, r.height);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -r.x, -r.y);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    GdkPixbuf* pixels = gdk_pixbuf_get_from_surface(surface, 0, 0, r.width, r.height);
    cairo_surface_destroy(surface);
    return pixels;
  }
  GdkWindow* root = gdk_get_default_root_window();
  if (!root) return nullptr;
  const int width = std::min(kStageSize.width, gdk_window_get_width(root));
  const int height = std::min(kStageSize.height, gdk_window_get_height(root));
  return gdk_pixbuf_get_from_window(root, 0, 0, width, height);
}

void SaveScreenshot() {
  const std::string folder = PicturesFolder();
  g_mkdir_with_parents(folder.c_str(), 0755);
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  std::string path = folder + "/lumo-" + stamp + ".png";
  for (int n = 2; g_file_test(path.c_str(), G_FILE_TEST_EXISTS); ++n)
    path = folder + "/lumo-" + stamp + "-" + std::to_string(n) + ".png";
  GdkPixbuf* pixels = StagePixels();
  GError* error = nullptr;
  bool ok = pixels && gdk_pixbuf_save(pixels, path.c_str(), "png", &error, nullptr);
  if (pixels) g_object_unref(pixels);
  Trace::Emit("shell.key", {{"action", "screenshot"},
                            {"path", path},
                            {"ok", ok},
                            {"error", error ? error->message : (pixels ? "" : "no picture")}});
  if (error) g_error_free(error);
}

// Alt+Enter while the windows are top-levels on the screen (after a switch, or with the screen
// kept): the screen's mode comes back and the windows go into a stage window, as in the
// window mode. The stage is made once the desktop has told GTK the screen's new size.
gboolean MoveWindowsIntoStage(gpointer) {
  CWnd* launcher = AppMainWindow();
  auto* root = launcher ? dynamic_cast<GtkWindowHost*>(launcher->Host()) : nullptr;
  const bool ok = GtkStage::Begin(root, kStageSize, true);
  if (ok) {
    const std::vector<GtkWindowHost*> hosts = GtkWindowHost::Live();
    for (GtkWindowHost* host : hosts)
      if (host != root) host->MoveIntoStage();
    if (GtkWindowHost* top = GtkStage::Active()->KeyTarget()) top->FocusControl();
  }
  Trace::Emit("shell.key", {{"action", "fullscreen"}, {"windowed", true}, {"ok", ok}});
  return G_SOURCE_REMOVE;
}

void ShowWindowsInStage() {
  static bool pending = false;
  if (pending) return;
  pending = true;
  const bool restored = RestoreChangedDisplayMode();
  g_timeout_add(restored ? 200 : 0, MoveWindowsIntoStage, nullptr);
}

void TraceVolume(const char* action) {
  const CShellVolume& volume = CShellVolume::Get();
  Trace::Emit("shell.key", {{"action", action}, {"percent", volume.Percent()}, {"muted", volume.Muted()}});
}

}  // namespace

bool GtkWindowHost::HandleShellKey(GdkEventKey* event) {
  unsigned modifiers = 0;
  if (event->state & GDK_SHIFT_MASK) modifiers |= kModShift;
  if (event->state & GDK_CONTROL_MASK) modifiers |= kModCtrl;
  if (event->state & GDK_MOD1_MASK) modifiers |= kModAlt;
  unsigned vk = VirtualKeyFromGdk(event->keyval);
  if (vk == 0) return false;
  auto action = ShellKeyAction(vk, modifiers);
  if (!action) return false;
  switch (*action) {
    case ShellAction::kToggleFullScreen:
      if (GtkStage* stage = GtkStage::Active()) {
        stage->ToggleFullScreen();
        Trace::Emit("shell.key", {{"action", "fullscreen"}, {"windowed", stage->Windowed()}, {"ok", true}});
      } else {
        ShowWindowsInStage();
      }
      break;
    case ShellAction::kToggleMute:
      CShellVolume::Get().ToggleMute();
      TraceVolume("mute");
      break;
    case ShellAction::kVolumeUp:
      CShellVolume::Get().Up();
      TraceVolume("louder");
      break;
    case ShellAction::kVolumeDown:
      CShellVolume::Get().Down();
      TraceVolume("quieter");
      break;
    case ShellAction::kScreenshot: SaveScreenshot(); break;
  }
  return true;
}

}  // namespace lumo
