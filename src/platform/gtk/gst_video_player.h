// The video control of a media window on GStreamer: a playbin whose picture goes to a GTK
// video sink placed in the window (gtksink, from gstreamer1.0-gtk3) and whose sound goes to the
// shell's audio output (LUMO_AUDIO_SINK with the role "video").
#pragma once

#include <memory>

#include "framework/video_player.h"

namespace lumo {

class GtkWindowHost;

std::unique_ptr<IVideoPlayer> CreateGstVideoPlayer(GtkWindowHost& host, IVideoPlayerEvents& events);

}  // namespace lumo
