// The media players that pages of 1998-2008 embedded, and the media files they played: the
// ActiveX classes of the players (with the parameters each reads), and the kind of a file
// named by its extension. The page script that turns players into media elements and the
// title checker read the same tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// What a file holds, by its extension.
enum class MediaKind { kNone, kAudio, kVideo };

// The kind of the file a path or address names (query and fragment ignored, any case).
MediaKind MediaKindOfPath(std::string_view pathOrAddress);

// One media-player class: the parameters that name its file, start it, show its controls and
// count its plays, as the player read them (any case).
struct MediaPlayerClass {
  const char* classId;  // upper case, without braces
  const char* name;
  std::vector<const char*> sourceParams;  // the first one present names the file
  const char* autoStartParam;
  const char* controlsParam;   // "" when the player has none
  const char* playCountParam;  // "" when the player has none
};

// Every media player the page script turns into a media element.
const std::vector<MediaPlayerClass>& MediaPlayerClasses();

// The class of `classId` ("clsid:{...}", braces or none, any case); null when it is no media
// player of the table.
const MediaPlayerClass* FindMediaPlayerClass(std::string_view classId);

// The tables as a JavaScript object literal for the page script:
// {players: {CLSID: {name, src: [...], autoStart, controls, playCount}}, audio: [ext...], video: [ext...]}.
std::string PageMediaTablesJson();

}  // namespace lumo
