/*
 * Runs GStreamer's discoverer on one file at a time and turns its findings into a
 * MediaProbeResult. Probe blocks until the discoverer answers or its ten seconds are over, and
 * CapsDescription words the container and each stream. The discoverer is made once per probe
 * object, after GStreamer's start-up, and serves all its Probe calls; if it cannot be made, each
 * Probe reports that as its error.
 */
#include "gst_discoverer_probe.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <mutex>

namespace lumo {

namespace {

std::string CapsDescription(GstCaps* caps) {
  if (!caps) return std::string();
  gchar* text = gst_pb_utils_get_codec_description(caps);
  // Formats without a readable name fall back to the raw caps string.
  if (!text) text = gst_caps_to_string(caps);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

class DiscovererProbe : public check::IMediaProbe {
 public:
  DiscovererProbe() {
    static std::once_flag once;
    std::call_once(once, [] {
      gst_init(nullptr, nullptr);
      gst_pb_utils_init();
    });
    discoverer_ = gst_discoverer_new(10 * GST_SECOND, nullptr);
  }
  ~DiscovererProbe() override {
    if (discoverer_) g_object_unref(discoverer_);
  }

  check::MediaProbeResult Probe(const std::string& file) override {
    check::MediaProbeResult result;
    if (!discoverer_) {
      result.error = "GStreamer's discoverer is not available";
      return result;
    }
    gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
    GError* error = nullptr;
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer_, uri, &error);
    g_free(uri);
    GstDiscovererResult code = info ? gst_discoverer_info_get_result(info) : GST_DISCOVERER_ERROR;
    if (info) {
      // Only a container at the top fills this field; for a bare stream it stays empty.
      if (GstDiscovererStreamInfo* top = gst_discoverer_info_get_stream_info(info)) {
        if (GST_IS_DISCOVERER_CONTAINER_INFO(top)) {
          GstCaps* caps = gst_discoverer_stream_info_get_caps(top);
          result.container = CapsDescription(caps);
          if (caps) gst_caps_unref(caps);
        }
        gst_discoverer_stream_info_unref(top);
      }
      // Joins the descriptions of several streams with ", " and frees the list it was given.
      auto describe = [&](GList* streams, std::string& into) {
        for (GList* s = streams; s; s = s->next) {
          GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(s->data));
          into += (into.empty() ? "" : ", ") + CapsDescription(caps);
          if (caps) gst_caps_unref(caps);
        }
        gst_discoverer_stream_info_list_free(streams);
      };
      describe(gst_discoverer_info_get_audio_streams(info), result.audio);
      describe(gst_discoverer_info_get_video_streams(info), result.video);
      GstClockTime duration = gst_discoverer_info_get_duration(info);
      // An unknown duration leaves the field at its default.
      if (GST_CLOCK_TIME_IS_VALID(duration)) result.durationSeconds = static_cast<double>(duration) / GST_SECOND;
      if (code == GST_DISCOVERER_MISSING_PLUGINS) {
        // The array belongs to info, so it is not freed here and is read before info is released.
        if (const gchar** details = gst_discoverer_info_get_missing_elements_installer_details(info)) {
          for (const gchar** d = details; *d; ++d) {
            // "gstreamer|1.0|app|Description|decoder-audio/x-wma, ...": the last field says what.
            std::string detail = *d;
            size_t bar = detail.rfind('|');
            result.missing.push_back(bar == std::string::npos ? detail : detail.substr(bar + 1));
          }
        }
      }
    }
    result.ok = code == GST_DISCOVERER_OK;
    // With missing plug-ins named, error stays empty, as they are the explanation. Otherwise
    // GLib's own message goes before the general texts, and it is copied before the error is
    // freed.
    if (!result.ok && result.missing.empty())
      result.error = error && error->message          ? error->message
                     : code == GST_DISCOVERER_TIMEOUT ? "timed out"
                                                      : "cannot be played";
    if (error) g_error_free(error);
    if (info) gst_discoverer_info_unref(info);
    return result;
  }

 private:
  GstDiscoverer* discoverer_ = nullptr;
};

}  // namespace

std::unique_ptr<check::IMediaProbe> MakeDiscovererProbe() { return std::make_unique<DiscovererProbe>(); }

}  // namespace lumo
