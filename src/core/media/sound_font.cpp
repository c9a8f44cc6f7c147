/*
 * Finds a sound font by trying candidates in a fixed order and taking the first whose header is
 * right: the configured file, then the default names in the data folders, then whatever their font
 * folders hold. A cached answer for the process, guarded by a mutex, sits in front of that search.
 * Storing a setting only marks the cached path stale; the next request searches the disk and
 * traces the outcome. Fonts installed or removed later go unnoticed until a setting is stored
 * again.
 */
#include "media/sound_font.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

#include "framework/trace.h"

namespace lumo {

namespace fs = std::filesystem;

namespace {

// A readable SoundFont 2 file (".sf3" files have the same header): "RIFF", a size, "sfbk".
// Anything else would make the synthesiser fail, and GStreamer then says only that a plug-in
// is missing.
bool IsFile(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;  // follows the alternative's links
  std::ifstream in(path, std::ios::binary);
  char head[12] = {};
  in.read(head, sizeof head);
  // The count rules out a file that did not open or is shorter than 12 bytes; the size in bytes 4
  // to 7 is not compared.
  return in.gcount() == 12 && std::string_view(head, 4) == "RIFF" && std::string_view(head + 8, 4) == "sfbk";
}

bool IsSoundFontName(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".sf2" || ext == ".sf3";
}

std::optional<std::string> FirstSoundFontIn(const fs::path& folder) {
  std::error_code ec;
  std::vector<std::string> names;
  // A missing folder sets ec and ends the loop at once, without an exception.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (IsSoundFontName(it->path()) && IsFile(it->path())) names.push_back(it->path().string());
  if (names.empty()) return std::nullopt;
  // Directory order is unspecified, so sorting keeps the choice stable between runs.
  std::sort(names.begin(), names.end());
  return names.front();
}

struct ProcessChoice {
  std::mutex mutex;
  std::optional<std::string> configured;
  bool chosen = false;
  std::string path;
};

ProcessChoice& Process() {
  static ProcessChoice choice;
  return choice;
}

}  // namespace

SoundFontChoice ChooseSoundFont(const std::optional<std::string>& configured,
                                const std::vector<std::string>& dataDirs) {
  SoundFontChoice choice;
  if (configured && !configured->empty()) {
    if (IsFile(*configured)) {
      choice.path = *configured;
      return choice;
    }
    // Not fatal: the search goes on below, and the problem is returned beside whatever path it
    // yields.
    choice.problem = "the sound font the settings name (" + *configured + ") is not a readable SoundFont file";
  }
  for (const auto& dir : dataDirs) {
    for (const char* alternative : {"sounds/sf2/default-GM.sf2", "sounds/sf3/default-GM.sf3"}) {
      fs::path candidate = fs::path(dir) / alternative;
      if (IsFile(candidate)) {
        choice.path = candidate.string();
        return choice;
      }
    }
  }
  // Runs only after every folder was tried for a default, so a default in the last folder beats an
  // ordinary font in the first.
  for (const auto& dir : dataDirs) {
    for (const char* folder : {"sounds/sf2", "sounds/sf3", "soundfonts"}) {
      if (auto found = FirstSoundFontIn(fs::path(dir) / folder)) {
        choice.path = *found;
        return choice;
      }
    }
  }
  return choice;
}

std::vector<std::string> SystemDataDirs() {
  const char* env = std::getenv("XDG_DATA_DIRS");
  std::string list = env && *env ? env : "/usr/local/share:/usr/share";
  std::vector<std::string> dirs;
  size_t start = 0;
  // Empty and relative entries are dropped: "/a::b:/c" gives "/a" and "/c".
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
    start = end + 1;
  }
  return dirs;
}

void SetConfiguredSoundFont(std::optional<std::string> configured) {
  ProcessChoice& process = Process();
  std::lock_guard<std::mutex> lock(process.mutex);
  process.configured = std::move(configured);
  process.chosen = false;
}

std::string MidiSoundFont() {
  ProcessChoice& process = Process();
  // Held during the search too, so a second thread waits for the first one's result instead of
  // searching again.
  std::lock_guard<std::mutex> lock(process.mutex);
  if (!process.chosen) {
    SoundFontChoice choice = ChooseSoundFont(process.configured, SystemDataDirs());
    process.path = choice.path;
    process.chosen = true;
    if (!choice.problem.empty()) Trace::Emit("media.soundfont", {{"problem", choice.problem}});
    Trace::Emit("media.soundfont", {{"path", choice.path}});
  }
  return process.path;
}

std::string NoSoundFontText() {
  return "MIDI music cannot play: no General MIDI sound font is installed (install the package "
         "fluid-soundfont-gm or timgm6mb-soundfont, or name a .sf2 file as MidiSoundFont in the "
         "settings)";
}

}  // namespace lumo
