/*
 * Plays one URI at a time on a playbin it owns, turning the control calls into pipeline state
 * changes. Bus messages reach OnBusMessage on the UI thread through a BusForwarder, while
 * about-to-finish comes on a streaming thread and touches only LoopState, under its mutex. Open
 * has to come before Preroll or Play; Preroll takes the forwarder away while it waits and puts a
 * new one in place afterwards. Missing plug-ins gather in missing_ on either path until an error
 * carries them off or the next Open clears them.
 */
#include "gst_audio_player.h"

#include <mutex>
#include <utility>
#include <vector>

#include "gst_audio.h"

namespace lumo::gst {

namespace {

class GstAudioPlayer : public IAudioPlayer {
 public:
  explicit GstAudioPlayer(GstElement* playbin) : playbin_(playbin) {
    // Sinks the floating reference a new element starts with; the destructor gives back the
    // reference held from here.
    gst_object_ref_sink(playbin_);
    // The handler gets loop_ rather than the player, since it runs off the UI thread; the same
    // address is the key for disconnecting it.
    g_signal_connect(playbin_, "about-to-finish", G_CALLBACK(OnAboutToFinish), &loop_);
    Listen();
  }

  ~GstAudioPlayer() override {
    // NULL comes first because it ends the streaming threads, so no about-to-finish handler can
    // still be using loop_ when the members go.
    gst_element_set_state(playbin_, GST_STATE_NULL);
    bus_.reset();
    g_signal_handlers_disconnect_by_data(playbin_, &loop_);
    gst_object_unref(playbin_);
  }

  void SetEvents(IAudioPlayerEvents* events) override { events_ = events; }

  void Open(const std::string& uri) override {
    gst_element_set_state(playbin_, GST_STATE_NULL);
    missing_.clear();
    {
      std::lock_guard<std::mutex> lock(loop_.mutex);
      loop_.uri = uri;
      // Every Open goes back to a single play, so SetPlays counts only when called after it.
      loop_.remaining = 1;
    }
    g_object_set(playbin_, "uri", uri.c_str(), nullptr);
  }

  // Brings the stream to PAUSED and reads the answer off the bus itself (the forwarder would
  // take it), so an unplayable stream is known when this returns.
  std::optional<AudioError> Preroll(std::chrono::milliseconds timeout) override {
    bus_.reset();
    std::optional<AudioError> failure = WaitForPreroll(timeout);
    Listen();
    return failure;
  }

  int AudioStreamCount() override {
    gint streams = 0;
    g_object_get(playbin_, "n-audio", &streams, nullptr);
    return streams;
  }

  // True means only that the change was not refused at once; a failure while starting arrives
  // later as OnAudioError.
  bool Play() override { return gst_element_set_state(playbin_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE; }
  bool Pause() override { return gst_element_set_state(playbin_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE; }

  // READY rewinds; PAUSED prerolls again on the streaming threads. A flushing seek to the start
  // would do the same but makes a capturing filesink truncate its file.
  bool Stop() override {
    if (gst_element_set_state(playbin_, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) return false;
    gst_element_set_state(playbin_, GST_STATE_PAUSED);
    return true;
  }

  void Reset() override { gst_element_set_state(playbin_, GST_STATE_READY); }

  void Close() override {
    gst_element_set_state(playbin_, GST_STATE_NULL);
    // Locked only after the state change, which waits for the streaming threads: one of them may
    // be in OnAboutToFinish waiting for this very mutex.
    std::lock_guard<std::mutex> lock(loop_.mutex);
    loop_.uri.clear();
  }

  void SetPlays(int plays) override {
    std::lock_guard<std::mutex> lock(loop_.mutex);
    loop_.remaining = plays;
  }

  void SetVolume(double gain) override { g_object_set(playbin_, "volume", gain, nullptr); }

  std::optional<std::chrono::milliseconds> Position() override { return Query(true); }
  std::optional<std::chrono::milliseconds> Duration() override { return Query(false); }

 private:
  // Read by the about-to-finish handler on a streaming thread.
  struct LoopState {
    std::mutex mutex;
    std::string uri;
    int remaining = 1;
  };

  void Listen() {
    bus_ = std::make_unique<BusForwarder>(playbin_, [this](GstMessage* message) { OnBusMessage(message); });
  }

  std::optional<AudioError> WaitForPreroll(std::chrono::milliseconds timeout) {
    GstBus* bus = gst_element_get_bus(playbin_);
    std::optional<AudioError> failure;
    GstStateChangeReturn change = gst_element_set_state(playbin_, GST_STATE_PAUSED);
    if (change == GST_STATE_CHANGE_FAILURE) {
      // The element that failed has normally posted its error already.
      failure = AudioError{AudioFault::Output, "the pipeline cannot start"};
      // Takes an error that is already on the bus, without waiting; the general text above stands
      // if there is none.
      if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        failure = AudioError{FaultOf(message), ErrorText(message)};
        gst_message_unref(message);
      }
    } else if (change != GST_STATE_CHANGE_NO_PREROLL) {
      // One fixed deadline for the whole wait: with 5000 ms, a message after 2 s leaves 3 s for
      // the next, so chatter on the bus cannot prolong it.
      GstClockTime deadline = gst_util_get_timestamp() + GstClockTime(timeout.count()) * GST_MSECOND;
      while (true) {
        GstClockTime now = gst_util_get_timestamp();
        // Clock times are unsigned, so this test also keeps deadline - now below from wrapping
        // round.
        if (now >= deadline) {
          failure = AudioError{AudioFault::Undecodable,
                               "no answer from the decoder within " + std::to_string(timeout.count() / 1000) + " s"};
          break;
        }
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, deadline - now,
            static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_ELEMENT));
        if (!message) continue;
        bool done = true;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
          failure = AudioError{FaultOf(message), ErrorText(message), std::exchange(missing_, {})};
        } else if (auto plugin = MissingPluginOf(message)) {
          // Not yet a failure: the rest of the stream may still preroll, so the wait goes on for
          // the error or ASYNC_DONE.
          missing_.push_back(*plugin);
          done = false;
        } else if (GST_MESSAGE_SRC(message) != GST_OBJECT(playbin_)) {
          done = false;
        }
        gst_message_unref(message);
        if (done) break;
      }
    }
    gst_object_unref(bus);
    return failure;
  }

  std::optional<std::chrono::milliseconds> Query(bool position) {
    gint64 value = 0;
    bool ok = position ? gst_element_query_position(playbin_, GST_FORMAT_TIME, &value)
                       : gst_element_query_duration(playbin_, GST_FORMAT_TIME, &value);
    if (!ok) return std::nullopt;
    return std::chrono::milliseconds(value / GST_MSECOND);
  }

  static void OnAboutToFinish(GstElement* playbin, gpointer data) {
    auto* loop = static_cast<LoopState*>(data);
    std::lock_guard<std::mutex> lock(loop->mutex);
    // remaining includes the play in progress. SetPlays(3) queues the URI at the first two calls
    // (3 to 2, 2 to 1) and not at the third, so the end of stream is reported once, after the last
    // play.
    if (loop->remaining > 1 && !loop->uri.empty()) {
      --loop->remaining;
      g_object_set(playbin, "uri", loop->uri.c_str(), nullptr);
    }
  }

  void OnBusMessage(GstMessage* message) {
    // Messages that come while no events object is set are dropped, not kept for a later one.
    if (!events_) return;
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_EOS: events_->OnAudioEnd(); break;
      case GST_MESSAGE_ERROR:
        events_->OnAudioError(AudioError{FaultOf(message), ErrorText(message), std::exchange(missing_, {})});
        break;
      case GST_MESSAGE_ELEMENT:
        if (auto plugin = MissingPluginOf(message)) missing_.push_back(*plugin);
        break;
      case GST_MESSAGE_WARNING: events_->OnAudioWarning(ErrorText(message)); break;
      default: break;
    }
  }

  GstElement* playbin_;
  std::unique_ptr<BusForwarder> bus_;
  LoopState loop_;
  // Not owned; it has to outlive the player or be taken back with SetEvents(nullptr).
  IAudioPlayerEvents* events_ = nullptr;
  // Missing plug-ins the stream has named so far; its error carries them.
  std::vector<MissingPlugin> missing_;
};

}  // namespace

std::unique_ptr<IAudioPlayer> CreateAudioPlayer(const AudioPlayerSpec& spec, std::string& error) {
  GstElement* playbin = MakeAudioPlaybin(spec, error);
  if (!playbin) return nullptr;
  return std::make_unique<GstAudioPlayer>(playbin);
}

}  // namespace lumo::gst
