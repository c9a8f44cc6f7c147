// The platform's media control and MCI: the rules of src/core/media over GStreamer players.
#include "gst_media.h"

#include "gst_audio_player.h"
#include "media/active_movie_player.h"
#include "media/mci_service.h"

namespace lumo {

std::unique_ptr<CActiveMovie3> CreateGstActiveMovie() {
  return std::make_unique<CActiveMoviePlayer>(gst::CreateAudioPlayer, "music");
}

IMci& GstMci() {
  // Never destroyed: devices still open at exit are left to the process's end.
  static auto* service = new CMciService(gst::CreateAudioPlayer);
  return *service;
}

}  // namespace lumo
