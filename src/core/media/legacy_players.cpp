/*
 * Sorts media by two fixed tables, one of file extensions and one of player class ids. Both
 * lookups first bring their input to the spelling the tables use, then search for an exact match
 * from the front. The same tables are also written out as text for the page script, so an entry
 * added here reaches the C++ lookups and the script together.
 */
#include "media/legacy_players.h"

#include "framework/text.h"

namespace lumo {

namespace {

// Extensions of the sound and video formats that titles of the time carried.
constexpr std::string_view kAudioExtensions[] = {"mid", "midi", "rmi",  "kar",  "wav", "mp3", "mp2", "wma", "au",
                                                 "snd", "aif",  "aiff", "aifc", "ogg", "oga", "ra",  "m4a", "flac"};
// Entries are lower case without a dot, since they are compared exactly with what ExtensionOf
// returns. No extension stands in both lists, so the order of the two searches does not matter.
constexpr std::string_view kVideoExtensions[] = {"avi",  "mpg", "mpeg", "mpe", "m1v", "m2v", "dat",  "wmv", "asf", "rm",
                                                 "rmvb", "mov", "qt",   "mp4", "m4v", "ogv", "webm", "vob", "flv"};

// The query and fragment go first, so that a slash or dot in them is not taken for the path's:
// "v1.2/SONG.MID?f=a.b" gives "mid". Cutting at the last separator keeps a folder's dot from
// counting, so "v1.2/song" gives "".
std::string ExtensionOf(std::string_view address) {
  size_t cut = address.find_first_of("?#");
  if (cut != std::string_view::npos) address = address.substr(0, cut);
  size_t slash = address.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? address : address.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  return LowerAscii(name.substr(dot + 1));
}

}  // namespace

MediaKind MediaKindOfPath(std::string_view pathOrAddress) {
  std::string ext = ExtensionOf(pathOrAddress);
  if (ext.empty()) return MediaKind::kNone;
  for (std::string_view e : kAudioExtensions)
    if (ext == e) return MediaKind::kAudio;
  for (std::string_view e : kVideoExtensions)
    if (ext == e) return MediaKind::kVideo;
  return MediaKind::kNone;
}

const std::vector<MediaPlayerClass>& MediaPlayerClasses() {
  // Built on the first call and kept until the program ends, so pointers into it from
  // FindMediaPlayerClass stay valid.
  static const std::vector<MediaPlayerClass> classes = {
      {"22D6F312-B0F6-11D0-94AB-0080C74C7E95",
       "Windows Media Player 6.4",
       {"FileName", "Filename", "src"},
       "AutoStart",
       "ShowControls",
       "PlayCount"},
      {"6BF52A52-394A-11D3-B153-00C04F79FAA6",
       "Windows Media Player",
       {"URL", "src"},
       "autoStart",
       "uiMode",
       "playCount"},
      {"05589FA1-C356-11CE-BF01-00AA0055595A",
       "ActiveMovie control",
       {"FileName", "src"},
       "AutoStart",
       "ShowControls",
       "PlayCount"},
      {"CFCDAA03-8BE4-11CF-B84B-0020AFBBCCFA", "RealPlayer", {"SRC"}, "AUTOSTART", "CONTROLS", "NUMLOOP"},
      {"02BF25D5-8C17-4B23-BC80-D3488ABDDC6B", "QuickTime", {"src", "qtsrc"}, "autoplay", "controller", ""},
  };
  return classes;
}

const MediaPlayerClass* FindMediaPlayerClass(std::string_view classId) {
  std::string id = UpperAscii(Trim(classId));
  // The prefix goes before the braces, which are looked for only at the very ends of the text.
  if (StartsWith(id, "CLSID:")) id = Trim(id.substr(6));
  if (!id.empty() && id.front() == '{') id = id.substr(1);
  if (!id.empty() && id.back() == '}') id.pop_back();
  for (const auto& c : MediaPlayerClasses())
    if (id == c.classId) return &c;
  return nullptr;
}

std::string PageMediaTablesJson() {
  std::string out = "{\"players\":{";
  bool first = true;
  for (const auto& c : MediaPlayerClasses()) {
    if (!first) out += ",";
    first = false;
    // The names are copied into views because JsStringList is given string views here, as with the
    // extension tables.
    std::vector<std::string_view> sources(c.sourceParams.begin(), c.sourceParams.end());
    out += JsStringLiteral(c.classId) + ":{\"name\":" + JsStringLiteral(c.name) + ",\"src\":" + JsStringList(sources) +
           ",\"autoStart\":" + JsStringLiteral(c.autoStartParam) + ",\"controls\":" + JsStringLiteral(c.controlsParam) +
           ",\"playCount\":" + JsStringLiteral(c.playCountParam) + "}";
  }
  out += "},\"audio\":" + JsStringList(kAudioExtensions) + ",\"video\":" + JsStringList(kVideoExtensions) + "}";
  return out;
}

}  // namespace lumo
