/*
 * Plays the sounds that page elements ask for, one player per element. Add turns an element's
 * address into a local path and its attributes into settings, sets up a player and keeps it in
 * sounds_; Command then steers it, and DocumentLeft, StopAll or a second Add for the same element
 * removes it. An entry is identified by document and element together. Entries enter the list only
 * with a player, so the other methods use it without a null check.
 */
#include "media/page_sounds.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "framework/text.h"
#include "framework/trace.h"

namespace lumo {

namespace {

// Absent and empty stay distinct: a bare `hidden` gives an empty string, which IsTrue accepts,
// while a missing one gives nullopt.
std::optional<std::string> Attribute(const std::map<std::string, std::string>& attributes, const char* name) {
  auto it = attributes.find(name);
  if (it == attributes.end()) return std::nullopt;
  return Trim(it->second);
}

bool IsFalse(const std::string& value) {
  std::string v = LowerAscii(value);
  return v == "false" || v == "0" || v == "no" || v == "off";
}

bool IsTrue(const std::string& value) {
  std::string v = LowerAscii(value);
  return v.empty() || v == "true" || v == "1" || v == "yes" || v == "on" || v == "hidden";
}

// An optional sign and at least one digit: "-1" passes, while "", "+" and "50%" do not.
bool IsNumber(const std::string& value) {
  size_t i = (!value.empty() && (value[0] == '-' || value[0] == '+')) ? 1 : 0;
  return i < value.size() &&
         std::all_of(value.begin() + static_cast<long>(i), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A loudness of 0-100 percent in hundredths of a decibel below full.
int VolumeOfPercent(int percent) {
  if (percent >= 100) return 0;
  // Must be caught before the logarithm, which has no finite value at 0.
  if (percent <= 0) return -10000;
  // 50 percent gives 2000 * log10(0.5), rounded to -602; 10 percent gives -2000.
  return std::max(-10000, static_cast<int>(std::lround(2000.0 * std::log10(percent / 100.0))));
}

// file:///a/b%20c.wav -> /a/b c.wav (query and fragment dropped); nullopt for other addresses.
std::optional<std::string> LocalPathOfFileUrl(const std::string& url) {
  if (!StartsWithNoCase(url, "file:")) return std::nullopt;
  std::string rest = url.substr(5);
  if (StartsWith(rest, "//")) {
    rest = rest.substr(2);
    size_t slash = rest.find('/');
    if (slash == std::string::npos) return std::nullopt;
    std::string host = rest.substr(0, slash);
    // An empty host or localhost means this machine; any other host is not a local file.
    if (!host.empty() && !EqualsNoCase(host, "localhost")) return std::nullopt;
    rest = rest.substr(slash);
  }
  // Cut before decoding, so an escaped mark stays part of the name: /a/x%23y.wav?z becomes
  // /a/x#y.wav.
  size_t cut = rest.find_first_of("?#");
  if (cut != std::string::npos) rest = rest.substr(0, cut);
  std::string path = PercentDecode(rest);
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

}  // namespace

PageSoundSettings ReadPageSoundSettings(const std::string& tag, const std::map<std::string, std::string>& attributes) {
  PageSoundSettings s;
  const bool bgsound = tag == "bgsound";
  if (!bgsound) {
    auto start = Attribute(attributes, "autostart");
    if (!start) start = Attribute(attributes, "autoplay");
    // Anything not clearly false starts the sound, including an empty value.
    if (start) s.autoStart = !IsFalse(*start);
  }
  if (auto loop = Attribute(attributes, "loop")) {
    // For elements other than bgsound, a bare `loop` or "true" repeats for ever, but "1" is a
    // number and means one play. "0" and unknown words leave the default.
    std::string v = LowerAscii(*loop);
    if (v == "infinite" || v == "-1" || (!bgsound && IsTrue(v) && !IsNumber(v)))
      s.playCount = kPageSoundForever;
    else if (IsNumber(v) && Atoi(v) > 0)
      s.playCount = Atoi(v);
  }
  // Read after `loop`, so a valid play count wins over it.
  if (auto count = Attribute(attributes, "playcount"); count && !bgsound && IsNumber(*count)) {
    // A media player's play count of 0 repeats for ever.
    s.playCount = Atoi(*count) <= 0 ? kPageSoundForever : Atoi(*count);
  }
  if (auto volume = Attribute(attributes, "volume")) {
    std::string v = *volume;
    if (!v.empty() && v.back() == '%') v.pop_back();
    if (IsNumber(v)) {
      int n = Atoi(v);
      // bgsound volumes and negative numbers are already hundredths of a decibel: -600 stays -600,
      // and a positive bgsound value is clamped to 0. For other elements, 0 and above is a
      // percentage.
      if (bgsound || n < 0)
        s.volume = std::clamp(n, -10000, 0);
      else
        s.volume = VolumeOfPercent(n);
    }
  }
  if (!bgsound) {
    auto hidden = Attribute(attributes, "hidden");
    auto width = Attribute(attributes, "width");
    auto height = Attribute(attributes, "height");
    // One zero side is enough, but both must be given as plain numbers: width 0 with height 45 is
    // hidden.
    s.hidden = (hidden && IsTrue(*hidden)) ||
               (width && height && IsNumber(*width) && IsNumber(*height) && (Atoi(*width) == 0 || Atoi(*height) == 0));
  } else {
    s.hidden = true;
  }
  return s;
}

CPageSounds::CPageSounds(PlayerFactory players) : players_(std::move(players)) {}

CPageSounds::~CPageSounds() { StopAll("window closed"); }

void CPageSounds::Add(const PageSoundReport& report) {
  auto known = std::find_if(sounds_.begin(), sounds_.end(), [&](const Sound& s) {
    return s.document == report.document && s.element == report.element;
  });
  // The old sound goes before the new address is checked, so an element that changes to a refused
  // address falls silent.
  if (known != sounds_.end()) Drop(known, "replaced");
  std::optional<std::string> path = LocalPathOfFileUrl(report.src);
  if (!path) {
    Trace::Emit("page.sound",
                {{"op", "refused"}, {"page", report.page}, {"src", report.src}, {"reason", "not a file of the title"}});
    return;
  }
  Sound sound{report.document,
              report.element,
              report.page,
              *path,
              ReadPageSoundSettings(report.tag, report.attributes),
              players_ ? players_() : nullptr};
  if (!sound.player) {
    Trace::Emit("page.sound", {{"op", "refused"}, {"page", report.page}, {"src", report.src}, {"reason", "no player"}});
    return;
  }
  const PageSoundSettings& s = sound.settings;
  Trace::Emit("page.sound", {{"op", "load"},
                             {"page", report.page},
                             {"path", sound.path},
                             {"tag", report.tag},
                             {"plays", s.playCount},
                             {"volume", s.volume},
                             {"autostart", s.autoStart},
                             {"hidden", s.hidden}});
  // The media control's order: the file, then whether it starts, its plays and its loudness.
  sound.player->SetVolume(s.volume);
  sound.player->SetFileName(sound.path);
  sound.player->SetPlayCount(s.playCount);
  // Called last, when volume, file and play count are already set for a start that may follow.
  sound.player->SetAutoStart(s.autoStart);
  sounds_.push_back(std::move(sound));
}

void CPageSounds::Command(const std::string& document, const std::string& element, const std::string& op) {
  auto it = std::find_if(sounds_.begin(), sounds_.end(),
                         [&](const Sound& s) { return s.document == document && s.element == element; });
  // Also reached for elements whose sound was refused in Add, since those have no entry.
  if (it == sounds_.end()) return;
  Trace::Emit("page.sound", {{"op", op}, {"page", it->page}, {"path", it->path}});
  if (op == "play") {
    it->player->Run();
  } else if (op == "stop") {
    it->player->Stop();
  } else if (op == "pause") {
    it->player->Pause();
  } else if (op == "remove") {
    it->player->Stop();
    sounds_.erase(it);
  }
}

void CPageSounds::DocumentLeft(const std::string& document) {
  for (auto it = sounds_.begin(); it != sounds_.end();) {
    if (it->document == document) {
      Drop(it, "page left");
      // Drop has erased from the vector and so invalidated `it`; the search restarts at the front
      // and ends at the next sound of this document or at the end.
      it = std::find_if(sounds_.begin(), sounds_.end(), [&](const Sound& s) { return s.document == document; });
    } else {
      ++it;
    }
  }
}

void CPageSounds::StopAll(const std::string& reason) {
  while (!sounds_.empty()) Drop(sounds_.begin(), reason);
}

void CPageSounds::Drop(std::vector<Sound>::iterator it, const std::string& reason) {
  // Traced first, because the page and path belong to the entry erased below. The iterator is
  // invalid once this returns.
  Trace::Emit("page.sound", {{"op", "stop"}, {"page", it->page}, {"path", it->path}, {"reason", reason}});
  it->player->Stop();
  sounds_.erase(it);
}

}  // namespace lumo
