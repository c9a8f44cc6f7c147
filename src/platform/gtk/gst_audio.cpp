// GStreamer plumbing of the audio players (see gst_audio.h).
#include "gst_audio.h"

#include <gst/base/gstbasesink.h>
#include <gst/pbutils/missing-plugins.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "gst_shell_volume.h"

namespace lumo::gst {

namespace {

// fluiddec's default gain (0.2) leaves General MIDI music far quieter than sampled sound.
constexpr double kMidiGain = 0.7;
// playbin's GstPlayFlags: render audio, software volume. No video window, no subtitles.
constexpr guint kPlayFlagsAudioOnly = 0x02 | 0x10;

std::atomic<unsigned> sinkInstances{0};

std::string ExpandPlaceholders(const std::string& description, const std::string& role) {
  std::string out;
  unsigned instance = 0;  // taken at the first "%n", the same for every "%n" of this sink
  for (size_t i = 0; i < description.size(); ++i) {
    char c = description[i];
    if (c != '%' || i + 1 == description.size()) {
      out += c;
      continue;
    }
    char next = description[++i];
    switch (next) {
      case 'r': out += role; break;
      case 'n':
        if (instance == 0) instance = ++sinkInstances;
        out += std::to_string(instance);
        break;
      case 'p': out += std::to_string(getpid()); break;
      case '%': out += '%'; break;
      default: out += '%'; out += next;
    }
  }
  return out;
}

void SynchroniseSinks(GstElement* bin) {
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(bin));
  GValue item = G_VALUE_INIT;
  bool done = false;
  while (!done) {
    switch (gst_iterator_next(it, &item)) {
      case GST_ITERATOR_OK: {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (GST_IS_BASE_SINK(element)) gst_base_sink_set_sync(GST_BASE_SINK(element), TRUE);
        g_value_reset(&item);
        break;
      }
      case GST_ITERATOR_RESYNC: gst_iterator_resync(it); break;
      default: done = true;
    }
  }
  g_value_unset(&item);
  gst_iterator_free(it);
}

// Whether the description sets a "sync" property itself ("async=" is another property).
bool SetsSync(const std::string& description) {
  for (size_t at = description.find("sync="); at != std::string::npos; at = description.find("sync=", at + 1)) {
    if (at == 0) return true;
    char before = description[at - 1];
    if (!std::isalnum(static_cast<unsigned char>(before)) && before != '-' && before != '_') return true;
  }
  return false;
}

// Decoders hand on small buffers (the MIDI synthesiser one for every 10 ms), and every buffer
// costs the elements after them and the clock-synchronised sink a wake-up. Gathered into
// 50 ms buffers the sink side costs a fifth: with MIDI music playing, about half the process's
// sound work. It adds no delay to the start: decoding runs ahead of the clock, so the first
// buffer is full as soon as it is made, and the last one goes out when the stream ends. One
// element more to set up makes an open slower by a few milliseconds, which only sounds opened
// for each play notice.
std::string Batching(bool wanted) {
  if (!wanted) return "";
  static const bool available = [] {
    GstElementFactory* factory = gst_element_factory_find("audiobuffersplit");
    if (factory) gst_object_unref(factory);
    return factory != nullptr;
  }();
  return available ? "audiobuffersplit output-buffer-duration=1/20 ! " : "";
}

// The sink of one player: the configured one, or GStreamer's automatic choice. Null with
// `failed` when the configured one cannot be built.
GstElement* MakeConfiguredSink(const AudioPlayerSpec& spec, std::string& error, bool& failed) {
  failed = false;
  const char* configured = std::getenv("LUMO_AUDIO_SINK");
  if (!configured || !*configured) {
    const std::string batching = Batching(spec.gatherBuffers);
    if (batching.empty()) return nullptr;  // playbin makes its own
    return gst_parse_bin_from_description((batching + "autoaudiosink").c_str(), TRUE, nullptr);
  }
  std::string description = ExpandPlaceholders(configured, spec.role);
  std::string full = Batching(spec.gatherBuffers) + "audioconvert ! audioresample ! " + description;
  GError* gerror = nullptr;
  GstElement* sink = gst_parse_bin_from_description(full.c_str(), TRUE, &gerror);
  if (!sink) {
    failed = true;
    error = "LUMO_AUDIO_SINK \"" + description + "\": " + (gerror ? gerror->message : "cannot be built");
    if (gerror) g_error_free(gerror);
    return nullptr;
  }
  if (gerror) g_error_free(gerror);  // a warning such as a missing property
  if (!SetsSync(description)) SynchroniseSinks(sink);
  return sink;
}

// midiparse answers every duration and position query in time, whatever format it was asked
// in, and GStreamer rejects such an answer with a CRITICAL (gst_query_set_duration's format
// assertion). playbin asks for the duration in bytes and in default units too whenever it
// refreshes its cached durations, which it does at every loop of looped MIDI music. Such a
// query is dropped at midiparse's output before midiparse sees it, so it fails as a query
// nobody can answer should; queries in time pass untouched.
GstPadProbeReturn DropUntimedQuery(GstPad*, GstPadProbeInfo* info, gpointer) {
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
  GstFormat format = GST_FORMAT_TIME;
  if (GST_QUERY_TYPE(query) == GST_QUERY_DURATION)
    gst_query_parse_duration(query, &format, nullptr);
  else if (GST_QUERY_TYPE(query) == GST_QUERY_POSITION)
    gst_query_parse_position(query, &format, nullptr);
  return format == GST_FORMAT_TIME ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

// fluiddec loads its sound font for every stream it decodes: every Run after a Stop, every new
// MIDI file. FluidSynth keeps the samples of a sound font loaded by any synth of the process
// and hands them to the next synth that loads the same file, so one idle decoder that keeps
// the font loaded for the whole run leaves each later load the parsing of the font's
// structure alone (a MIDI Run to its first sample in about half the time).
void KeepSoundFontLoaded(const std::string& soundFont) {
  static std::once_flag once;
  std::call_once(once, [&soundFont] {
    GstElement* keeper = gst_element_factory_make("fluiddec", "lumo-soundfont-keeper");
    if (!keeper) return;
    gst_object_ref_sink(keeper);
    g_object_set(keeper, "soundfont", soundFont.c_str(), nullptr);
    // Not linked and never given data: in PAUSED it only holds the loaded font. Kept until exit.
    if (gst_element_set_state(keeper, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
      gst_element_set_state(keeper, GST_STATE_NULL);
      gst_object_unref(keeper);
    }
  });
}

// `data` is the sound font's path (a string owned by the signal connection), or null.
void OnElementSetup(GstElement*, GstElement* element, gpointer data) {
  GstElementFactory* factory = gst_element_get_factory(element);
  if (!factory) return;
  const std::string_view name = GST_OBJECT_NAME(factory);
  if (name == "midiparse") {
    if (GstPad* src = gst_element_get_static_pad(element, "src")) {
      gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_QUERY_UPSTREAM, DropUntimedQuery, nullptr, nullptr);
      gst_object_unref(src);
    }
    return;
  }
  if (name != "fluiddec") return;
  if (const auto* soundFont = static_cast<const std::string*>(data)) {
    g_object_set(element, "soundfont", soundFont->c_str(), nullptr);
    KeepSoundFontLoaded(*soundFont);
  }
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "synth-gain"))
    g_object_set(element, "synth-gain", kMidiGain, nullptr);
}

struct Delivery {
  std::shared_ptr<BusForwarder::Target> target;
  GstMessage* message;
};

gboolean Deliver(gpointer data) {
  auto* delivery = static_cast<Delivery*>(data);
  if (delivery->target->handler) delivery->target->handler(delivery->message);
  return G_SOURCE_REMOVE;
}

void FreeDelivery(gpointer data) {
  auto* delivery = static_cast<Delivery*>(data);
  gst_message_unref(delivery->message);
  delete delivery;
}

// An idle source, never g_main_context_invoke: that would run the handler on the streaming
// thread whenever the UI thread happens not to hold the context.
void PostToMainContext(const std::shared_ptr<BusForwarder::Target>& target, GstMessage* message) {
  auto* delivery = new Delivery{target, gst_message_ref(message)};
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, Deliver, delivery, FreeDelivery);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

bool Wanted(GstMessage* message) {
  return (GST_MESSAGE_TYPE(message) & (GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING)) ||
         gst_is_missing_plugin_message(message);
}

GstBusSyncReply OnBusSync(GstBus*, GstMessage* message, gpointer data) {
  if (Wanted(message)) PostToMainContext(*static_cast<std::shared_ptr<BusForwarder::Target>*>(data), message);
  return GST_BUS_DROP;
}

void FreeTargetRef(gpointer data) { delete static_cast<std::shared_ptr<BusForwarder::Target>*>(data); }

}  // namespace

void EnsureInitialized() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  });
}

GstElement* MakeAudioPlaybin(const AudioPlayerSpec& spec, std::string& error) {
  EnsureInitialized();
  bool failed = false;
  GstElement* sink = MakeConfiguredSink(spec, error, failed);
  if (failed) return nullptr;
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) {
    error = "GStreamer has no playbin (gstreamer1.0-plugins-base missing)";
    if (sink) gst_object_unref(gst_object_ref_sink(sink));
    return nullptr;
  }
  g_object_set(playbin, "flags", kPlayFlagsAudioOnly, nullptr);
  if (sink) g_object_set(playbin, "audio-sink", sink, nullptr);
  // The reader's volume and mute keys act on every stream through this filter.
  if (GstElement* volume = MakeShellVolumeFilter()) g_object_set(playbin, "audio-filter", volume, nullptr);
  g_signal_connect_data(
      playbin, "element-setup", G_CALLBACK(OnElementSetup),
      spec.soundFont.empty() ? nullptr : new std::string(spec.soundFont),
      [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
  return playbin;
}

GstElement* MakeAudioPlaybin(const std::string& role, const std::string& soundFont, std::string& error) {
  return MakeAudioPlaybin(AudioPlayerSpec{role, soundFont, false}, error);
}

std::string ErrorText(GstMessage* message) {
  GError* gerror = nullptr;
  gchar* debug = nullptr;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
    gst_message_parse_error(message, &gerror, &debug);
  else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING)
    gst_message_parse_warning(message, &gerror, &debug);
  std::string text = gerror ? gerror->message : "unknown GStreamer error";
  if (GST_MESSAGE_SRC(message)) text = std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " + text;
  if (gerror) g_error_free(gerror);
  g_free(debug);
  return text;
}

AudioFault FaultOf(GstMessage* message) {
  GError* gerror = nullptr;
  gst_message_parse_error(message, &gerror, nullptr);
  AudioFault fault = AudioFault::Output;
  if (gerror) {
    if (gerror->domain == GST_RESOURCE_ERROR) {
      if (gerror->code == GST_RESOURCE_ERROR_NOT_FOUND)
        fault = AudioFault::NotFound;
      else if (gerror->code == GST_RESOURCE_ERROR_READ || gerror->code == GST_RESOURCE_ERROR_OPEN_READ ||
               gerror->code == GST_RESOURCE_ERROR_SEEK)
        fault = AudioFault::Unreadable;
    } else if (gerror->domain == GST_STREAM_ERROR ||
               (gerror->domain == GST_CORE_ERROR && gerror->code == GST_CORE_ERROR_MISSING_PLUGIN)) {
      fault = AudioFault::Undecodable;
    }
    g_error_free(gerror);
  }
  return fault;
}

std::optional<MissingPlugin> MissingPluginOf(GstMessage* message) {
  if (!gst_is_missing_plugin_message(message)) return std::nullopt;
  gchar* description = gst_missing_plugin_message_get_description(message);
  gchar* detail = gst_missing_plugin_message_get_installer_detail(message);
  MissingPlugin plugin{description ? description : "", detail ? detail : ""};
  g_free(description);
  g_free(detail);
  return plugin;
}

BusForwarder::BusForwarder(GstElement* pipeline, Handler handler)
    : bus_(gst_element_get_bus(pipeline)), target_(std::make_shared<Target>(Target{std::move(handler)})) {
  gst_bus_set_sync_handler(bus_, OnBusSync, new std::shared_ptr<Target>(target_), FreeTargetRef);
  // Messages posted before the handler was in place are still queued on the bus.
  while (GstMessage* queued = gst_bus_pop(bus_)) {
    if (Wanted(queued)) PostToMainContext(target_, queued);
    gst_message_unref(queued);
  }
}

BusForwarder::~BusForwarder() {
  Reset();
  gst_bus_set_sync_handler(bus_, nullptr, nullptr, nullptr);
  gst_object_unref(bus_);
}

void BusForwarder::Reset() { target_->handler = nullptr; }

}  // namespace lumo::gst
