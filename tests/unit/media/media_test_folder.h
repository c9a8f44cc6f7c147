// A temporary folder of sound files for the media rules (only their first bytes matter to the
// rules; nothing decodes them), and the sound font the process is told to use.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "media/media_file.h"
#include "media/sound_font.h"

namespace lumo::test {

class MediaTestFolder {
 public:
  MediaTestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-media-XXXXXX").string();
    root = mkdtemp(pattern.data());
    Write("music/Theme.MID", std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14));
    Write("music/song.rmi", std::string("RIFF\0\0\0\0RMIDdata", 16));
    Write("sounds/click.wav", std::string("RIFF\0\0\0\0WAVEfmt ", 16));
    Write("sounds/notes.txt", "plain text, no sound");
    Write("fonts/gm.sf2", "RIFF....sfbk");
    SetConfiguredSoundFont(Path("fonts/gm.sf2"));
  }
  ~MediaTestFolder() {
    SetConfiguredSoundFont(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  void Write(const std::string& relative, const std::string& bytes) {
    std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Path(const std::string& relative) const { return (root / relative).string(); }
  std::string Uri(const std::string& relative) const { return FileUriOfPath(Path(relative)); }

  std::filesystem::path root;
};

}  // namespace lumo::test
