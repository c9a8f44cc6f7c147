/*
 * Plays one video file inside a GTK window with a GStreamer playbin. Open builds the pipeline,
 * puts the sink's widget into the host and runs the default main context until the first picture
 * is ready, an error arrives or the time is up. While Open waits, the bus handler just sets flags
 * for it; afterwards errors and the end of the stream reach the events object through an idle
 * callback. Play, Pause and Stop do nothing until Open has made a playbin.
 */
#include "gst_video_player.h"

#include <gtk/gtk.h>

#include <memory>

#include "framework/trace.h"
#include "gst_audio.h"
#include "gtk_window_host.h"

namespace lumo {

namespace {

// playbin's GstPlayFlags: video, audio, software volume.
constexpr guint kPlayFlagsVideo = 0x01 | 0x02 | 0x10;

class GstVideoPlayer : public IVideoPlayer {
 public:
  GstVideoPlayer(GtkWindowHost& host, IVideoPlayerEvents& events) : host_(host), events_(events) {}

  // The watch goes first because OnBus holds a bare pointer to this object. GStreamer wants an
  // element in the NULL state before its last reference is dropped.
  ~GstVideoPlayer() override {
    if (watch_) g_source_remove(watch_);
    if (playbin_) {
      gst_element_set_state(playbin_, GST_STATE_NULL);
      gst_object_unref(playbin_);
    }
    if (widget_) {
      host_.DetachControl(widget_);
      g_object_unref(widget_);
    }
  }

  VideoOpenResult Open(const std::string& path, int timeoutMs) override {
    VideoOpenResult result;
    std::string error;
    playbin_ = gst::MakeAudioPlaybin("video", "", error);
    if (!playbin_) {
      result.error = error;
      return result;
    }
    // Takes over a floating reference, so that the unref in the destructor is balanced.
    gst_object_ref_sink(playbin_);
    g_object_set(playbin_, "flags", kPlayFlagsVideo, nullptr);
    if (GstElement* sink = gst_element_factory_make("gtksink", nullptr)) {
      // Reading the property returns a reference of its own, kept until the destructor. Without
      // gtksink, playbin chooses a video sink itself and widget_ stays null.
      g_object_get(sink, "widget", &widget_, nullptr);
      g_object_set(playbin_, "video-sink", sink, nullptr);
      if (widget_) {
        host_.AttachControl(widget_);
        gtk_widget_show(widget_);
      }
    }
    GError* gerror = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &gerror);
    if (!uri) {
      result.error = gerror ? gerror->message : "not a file";
      if (gerror) g_error_free(gerror);
      return result;
    }
    g_object_set(playbin_, "uri", uri, nullptr);
    g_free(uri);

    GstBus* bus = gst_element_get_bus(playbin_);
    watch_ = gst_bus_add_watch(bus, OnBus, this);
    gst_object_unref(bus);
    prerolling_ = true;
    if (gst_element_set_state(playbin_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) failed_ = true;
    // Wait for the first picture (or the error), handling the UI loop's events meanwhile.
    gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutMs) * 1000;
    // The bus watch sits on the default context, so OnBus sets both flags from inside this
    // iteration. The iteration does not block, and the 2 ms sleep when nothing was pending keeps
    // the wait from spinning while the deadline is still checked.
    while (!prerolled_ && !failed_ && g_get_monotonic_time() < deadline) {
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    prerolling_ = false;
    result.missing = missing_;
    if (!prerolled_ || failed_) {
      result.error =
          !error_.empty() ? error_ : (failed_ ? "the file cannot be played" : "the file did not start in time");
      gst_element_set_state(playbin_, GST_STATE_NULL);
      return result;
    }
    result.ok = true;
    result.picture = PictureSize();
    return result;
  }

  void Play() override { SetState(GST_STATE_PLAYING); }
  void Pause() override { SetState(GST_STATE_PAUSED); }
  // The NULL state gives up the position in the stream, so a later Play starts from the beginning.
  void Stop() override {
    if (playbin_) gst_element_set_state(playbin_, GST_STATE_NULL);
  }

 private:
  void SetState(GstState state) {
    if (playbin_) gst_element_set_state(playbin_, state);
  }

  // Reads the caps of the first video stream, which exist once preroll has negotiated them; with
  // no video stream the result is 0 by 0. The width is converted to square pixels: 720 x 576 with
  // a pixel aspect ratio of 16/15 becomes 768 x 576, since 720 * 16 / 15 = 768.
  Size PictureSize() {
    gint videos = 0;
    g_object_get(playbin_, "n-video", &videos, nullptr);
    if (videos <= 0) return {0, 0};
    GstPad* pad = nullptr;
    g_signal_emit_by_name(playbin_, "get-video-pad", 0, &pad);
    if (!pad) return {0, 0};
    Size size{0, 0};
    if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
      const GstStructure* s = gst_caps_get_structure(caps, 0);
      gst_structure_get_int(s, "width", &size.width);
      gst_structure_get_int(s, "height", &size.height);
      gint num = 1, den = 1;
      if (gst_structure_get_fraction(s, "pixel-aspect-ratio", &num, &den) && num > 0 && den > 0 && num != den)
        size.width = size.width * num / den;
      gst_caps_unref(caps);
    }
    gst_object_unref(pad);
    return size;
  }

  static gboolean OnBus(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<GstVideoPlayer*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_ASYNC_DONE:
        // A pause during playback can post this message again, hence the test of prerolling_; the
        // source test makes sure the whole pipeline is ready, not one element in it.
        if (self->prerolling_ && GST_MESSAGE_SRC(message) == GST_OBJECT(self->playbin_)) self->prerolled_ = true;
        break;
      case GST_MESSAGE_ELEMENT:
        if (auto plugin = gst::MissingPluginOf(message)) self->missing_.push_back(*plugin);
        break;
      case GST_MESSAGE_ERROR:
        self->error_ = gst::ErrorText(message);
        self->failed_ = true;
        // During preroll the error goes back in Open's result instead, so the caller does not hear
        // of it twice.
        if (!self->prerolling_) self->Report(&IVideoPlayerEvents::OnVideoError);
        break;
      case GST_MESSAGE_EOS:
        if (!self->prerolling_) self->Report(&IVideoPlayerEvents::OnVideoEnd);
        break;
      default: break;
    }
    return G_SOURCE_CONTINUE;
  }

  // Notices go out from the UI loop, not from inside the bus handler: the receiver may end
  // its window, which destroys this player.
  void Report(void (IVideoPlayerEvents::*)()) {
    std::weak_ptr<bool> alive = alive_;
    g_idle_add_full(G_PRIORITY_DEFAULT, Deliver, new Notice{alive, this, true}, nullptr);
  }
  void Report(void (IVideoPlayerEvents::*)(const std::string&, const std::vector<MissingPlugin>&)) {
    std::weak_ptr<bool> alive = alive_;
    g_idle_add_full(G_PRIORITY_DEFAULT, Deliver, new Notice{alive, this, false}, nullptr);
  }
  struct Notice {
    std::weak_ptr<bool> alive;
    GstVideoPlayer* player;
    bool end;
  };
  // Frees the notice on both paths and tests the token before it touches the player, which may be
  // gone by now. The receiver may destroy the player in the call, so nothing after it may use
  // self.
  static gboolean Deliver(gpointer data) {
    std::unique_ptr<Notice> notice(static_cast<Notice*>(data));
    if (notice->alive.expired()) return G_SOURCE_REMOVE;
    GstVideoPlayer* self = notice->player;
    if (notice->end)
      self->events_.OnVideoEnd();
    else
      self->events_.OnVideoError(self->error_, self->missing_);
    return G_SOURCE_REMOVE;
  }

  // Owned here alone; the notices hold weak references, which expire when the player is destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  GtkWindowHost& host_;
  IVideoPlayerEvents& events_;
  GstElement* playbin_ = nullptr;
  GtkWidget* widget_ = nullptr;
  guint watch_ = 0;
  bool prerolling_ = false;
  bool prerolled_ = false;
  bool failed_ = false;
  std::string error_;
  std::vector<MissingPlugin> missing_;
};

}  // namespace

std::unique_ptr<IVideoPlayer> CreateGstVideoPlayer(GtkWindowHost& host, IVideoPlayerEvents& events) {
  return std::make_unique<GstVideoPlayer>(host, events);
}

}  // namespace lumo
