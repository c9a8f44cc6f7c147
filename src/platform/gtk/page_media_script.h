// The page scripts of page sound and media-player objects (page_media_script.cpp).
#pragma once

#include <string>

namespace lumo {

// Runs with the page's own scripts in every frame of a title page: media-player objects
// (Windows Media Player, RealPlayer, QuickTime) and <embed>s of video files become <video>
// elements of their size with the methods pages call on them (Play, Stop, Pause,
// controls.play, URL=...); <bgsound> and sound <embed>s/<object>s get play/stop methods and are
// announced to the reporter below. `tables` is PageMediaTablesJson().
std::string PageMediaShimScript(const std::string& tables);

// Runs in the shell's isolated world: hands the announced sounds, their method calls and the
// end of their document to the shell (message handler "lumoPageSound").
const char* PageSoundReporterScript();

inline constexpr const char kPageSoundHandler[] = "lumoPageSound";

}  // namespace lumo
