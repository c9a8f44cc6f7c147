// What the media rules need to know of a sound file before a player gets it: the URI a player
// opens, and the kind its first bytes show.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// The file: URI of an existing regular file that `path` names (either separator, any case; a
// file of a disc image plays from its extracted copy). nullopt when there is no such file.
std::optional<std::string> MediaFileUri(std::string_view path);

// A local path as a file: URI (made absolute; bytes other than letters, digits and
// "-._~!$&'()*+,;=:@/" percent-encoded).
std::string FileUriOfPath(const std::string& absolutePath);

enum class MediaFileKind {
  Other,
  Wave,  // RIFF WAVE
  Midi,  // a Standard MIDI File (MThd) or RIFF RMID
};

// The kind the file's first bytes show (Other when it cannot be read).
MediaFileKind SniffMediaFile(std::string_view path);

}  // namespace lumo
