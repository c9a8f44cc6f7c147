// The hidden media control on GStreamer: one playbin that plays the background music file,
// looping it a given number of times without a gap by queueing the same file again each
// time playbin is about to finish.
#include <cmath>
#include <mutex>

#include "framework/trace.h"
#include "gst_audio.h"
#include "gst_media.h"

namespace lumo {

namespace {

class GstActiveMovie : public CActiveMovie3 {
 public:
  // GStreamer starts with the first file, not with the control: the main window's control
  // is made before its first page is asked for, and the page should not wait for it.
  GstActiveMovie() = default;

  ~GstActiveMovie() override { DestroyPipeline(); }

  void SetFileName(const std::string& path) override {
    Trace::Emit("media", {{"op", "FileName"}, {"value", path}});
    if (playbin_) gst_element_set_state(playbin_, GST_STATE_NULL);
    mode_ = Mode::Stopped;
    fresh_ = false;
    path_ = path;
    {
      std::lock_guard<std::mutex> lock(loop_.mutex);
      loop_.uri.clear();
    }
    auto uri = gst::FileUri(path);
    if (!uri) {
      Trace::Emit("media.error", {{"path", path}, {"error", "file not found"}});
      return;
    }
    if (!EnsurePipeline()) return;
    {
      std::lock_guard<std::mutex> lock(loop_.mutex);
      loop_.uri = *uri;
    }
    g_object_set(playbin_, "uri", uri->c_str(), nullptr);
    ApplyVolume();
    fresh_ = true;
    if (autoStart_) Start();
  }

  // AutoStart starts a file that was loaded and has not been played, paused or stopped since;
  // the callers set it right after FileName.
  void SetAutoStart(bool autoStart) override {
    Trace::Emit("media", {{"op", "AutoStart"}, {"value", autoStart}});
    autoStart_ = autoStart;
    if (autoStart_ && fresh_) Start();
  }

  // The play in progress counts as the first of `count` plays.
  void SetPlayCount(int count) override {
    Trace::Emit("media", {{"op", "PlayCount"}, {"value", count}});
    playCount_ = count < 1 ? 1 : count;
    std::lock_guard<std::mutex> lock(loop_.mutex);
    loop_.remaining = playCount_;
  }

  void SetVolume(int volume) override {
    Trace::Emit("media", {{"op", "Volume"}, {"value", volume}});
    volume_ = volume;
    ApplyVolume();
  }

  void Run() override {
    Trace::Emit("media", {{"op", "Run"}});
    if (!Loaded()) return;
    if (mode_ == Mode::Running) return;
    if (mode_ == Mode::Stopped) ResetPlays();
    SetState(GST_STATE_PLAYING, Mode::Running);
  }

  void Pause() override {
    Trace::Emit("media", {{"op", "Pause"}});
    if (!Loaded()) return;
    if (mode_ == Mode::Paused) return;
    if (mode_ == Mode::Stopped) ResetPlays();
    SetState(GST_STATE_PAUSED, Mode::Paused);
  }

  // Stopped music is reset (READY: the next Run plays from the start) and prerolled again at
  // once (PAUSED, which completes on the streaming threads): the next Run then starts from the
  // decoded first buffer instead of finding the decoders and loading the MIDI sound font
  // first (about 40 ms for MIDI). A flushing seek to the start would do the same but makes a
  // capturing filesink truncate its file.
  void Stop() override {
    Trace::Emit("media", {{"op", "Stop"}});
    if (!Loaded()) return;
    SetState(GST_STATE_READY, Mode::Stopped);
    if (mode_ == Mode::Stopped) gst_element_set_state(playbin_, GST_STATE_PAUSED);
  }

 private:
  enum class Mode { Stopped, Paused, Running };

  // Read by the about-to-finish handler on a streaming thread.
  struct LoopState {
    std::mutex mutex;
    std::string uri;
    int remaining = 1;
  };

  bool Loaded() const { return playbin_ != nullptr && !path_.empty() && !LoopUri().empty(); }

  std::string LoopUri() const {
    std::lock_guard<std::mutex> lock(loop_.mutex);
    return loop_.uri;
  }

  void ResetPlays() {
    std::lock_guard<std::mutex> lock(loop_.mutex);
    loop_.remaining = playCount_;
  }

  void Start() {
    ResetPlays();
    SetState(GST_STATE_PLAYING, Mode::Running);
  }

  void SetState(GstState state, Mode mode) {
    fresh_ = false;
    mode_ = mode;
    if (gst_element_set_state(playbin_, state) == GST_STATE_CHANGE_FAILURE) {
      // The bus carries the reason; it arrives as an error message.
      Trace::Emit("media.error", {{"path", path_}, {"error", "state change failed"}});
      gst_element_set_state(playbin_, GST_STATE_READY);
      mode_ = Mode::Stopped;
    }
  }

  void ApplyVolume() {
    if (!playbin_) return;
    double linear = 1.0;
    if (volume_ <= -10000)
      linear = 0.0;
    else if (volume_ < 0)
      linear = std::pow(10.0, volume_ / 2000.0);
    g_object_set(playbin_, "volume", linear, nullptr);
  }

  bool EnsurePipeline() {
    if (playbin_) return true;
    std::string error;
    playbin_ = gst::MakeAudioPlaybin("music", error);
    if (!playbin_) {
      Trace::Emit("media.error", {{"path", path_}, {"error", error}});
      return false;
    }
    gst_object_ref_sink(playbin_);
    g_signal_connect(playbin_, "about-to-finish", G_CALLBACK(OnAboutToFinish), &loop_);
    bus_ = std::make_unique<gst::BusForwarder>(playbin_, [this](GstMessage* m) { OnBusMessage(m); });
    return true;
  }

  void DestroyPipeline() {
    if (!playbin_) return;
    gst_element_set_state(playbin_, GST_STATE_NULL);
    bus_.reset();
    g_signal_handlers_disconnect_by_data(playbin_, &loop_);
    gst_object_unref(playbin_);
    playbin_ = nullptr;
  }

  static void OnAboutToFinish(GstElement* playbin, gpointer data) {
    auto* loop = static_cast<LoopState*>(data);
    std::lock_guard<std::mutex> lock(loop->mutex);
    if (loop->remaining > 1 && !loop->uri.empty()) {
      --loop->remaining;
      g_object_set(playbin, "uri", loop->uri.c_str(), nullptr);
    }
  }

  void OnBusMessage(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_EOS:
        // Every play has been heard: stopped, the next Run plays the file again.
        Trace::Emit("media.end", {{"path", path_}});
        gst_element_set_state(playbin_, GST_STATE_READY);
        mode_ = Mode::Stopped;
        break;
      case GST_MESSAGE_ERROR:
        Trace::Emit("media.error", {{"path", path_}, {"error", gst::ErrorText(message)}});
        gst_element_set_state(playbin_, GST_STATE_READY);
        mode_ = Mode::Stopped;
        break;
      case GST_MESSAGE_WARNING:
        Trace::Emit("media.warning", {{"path", path_}, {"warning", gst::ErrorText(message)}});
        break;
      default:
        break;
    }
  }

  GstElement* playbin_ = nullptr;
  std::unique_ptr<gst::BusForwarder> bus_;
  mutable LoopState loop_;
  std::string path_;
  Mode mode_ = Mode::Stopped;
  bool fresh_ = false;  // loaded, and no Run, Pause or Stop since
  bool autoStart_ = false;
  int playCount_ = 1;
  int volume_ = 0;
};

}  // namespace

std::unique_ptr<CActiveMovie3> CreateGstActiveMovie() { return std::make_unique<GstActiveMovie>(); }

}  // namespace lumo
