/*
 * Connects the platform interface to its GTK, WebKit and GStreamer parts. Most methods only build
 * or look up the matching object, and the Create methods hand ownership to the caller. Interface
 * references are cast back to the GTK classes here, so hosts and browsers passed in should come
 * from this same platform. ScreenSize is the one method with rules of its own.
 */
#include "gtk_platform.h"

#include <gtk/gtk.h>

#include "controls/active_movie.h"
#include "display_mode_xrandr.h"
#include "gst_audio_player.h"
#include "gst_media.h"
#include "gst_video_player.h"
#include "gtk_dialogs.h"
#include "gtk_stage.h"
#include "gtk_window_host.h"
#include "webkit_browser.h"

namespace lumo {

GtkPlatform::GtkPlatform() = default;

std::unique_ptr<IWindowHost> GtkPlatform::CreateWindowHost(CWnd& window, const WindowSpec& spec) {
  return std::make_unique<GtkWindowHost>(window, spec);
}

std::unique_ptr<CWebBrowser2> GtkPlatform::CreateBrowser(IWindowHost& host, IWebBrowserEvents& events,
                                                         CWebBrowser2* related) {
  // The casts work on pointers, so an object of another class becomes null instead of throwing; a
  // null `related` stays null.
  return std::make_unique<WebKitBrowser>(dynamic_cast<GtkWindowHost*>(&host), events,
                                         dynamic_cast<WebKitBrowser*>(related));
}

std::unique_ptr<CActiveMovie3> GtkPlatform::CreateMediaPlayer() { return CreateGstActiveMovie(); }

IMci& GtkPlatform::Mci() { return GstMci(); }

std::unique_ptr<IAudioPlayer> GtkPlatform::CreateAudioPlayer(const AudioPlayerSpec& spec, std::string& error) {
  return gst::CreateAudioPlayer(spec, error);
}

std::unique_ptr<IVideoPlayer> GtkPlatform::CreateVideoPlayer(IWindowHost& host, IVideoPlayerEvents& events) {
  auto* gtkHost = dynamic_cast<GtkWindowHost*>(&host);
  // A host that is not a GTK window gives no player, so callers must be ready for null.
  return gtkHost ? CreateGstVideoPlayer(*gtkHost, events) : nullptr;
}

IDisplayMode& GtkPlatform::Display() { return XrandrDisplay(); }

Size GtkPlatform::ScreenSize() {
  // The rules see the stage as the screen while it is shown (gtk_stage.h).
  if (GtkStage* stage = GtkStage::Active()) return stage->StageSize();
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Some displays, Wayland ones among them, may name no primary monitor; the first one in the list
  // stands in.
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    if (area.width > 0 && area.height > 0) return {area.width, area.height};
  }
  // Last resort, when no monitor reports a usable size. This measures the whole screen, not one
  // monitor: two of 1920 x 1080 side by side would give 3840 x 1080. With no screen either, the
  // size is empty.
  GdkScreen* screen = gdk_screen_get_default();
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return screen ? Size{gdk_screen_get_width(screen), gdk_screen_get_height(screen)} : Size{};
  G_GNUC_END_IGNORE_DEPRECATIONS
}

int GtkPlatform::MessageBox(CWnd* owner, const std::string& text, const std::string& caption, unsigned type) {
  return ShowGtkMessageBox(owner, text, caption, type);
}

// GDK has a single beep, so the kind of sound asked for makes no difference.
void GtkPlatform::MessageBeep(unsigned) {
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
}

std::optional<std::string> GtkPlatform::SaveFileDialog(const SaveFileRequest& request) {
  return ShowGtkSaveDialog(request);
}

}  // namespace lumo
