// The sounds that pages play themselves: <bgsound>, and <embed>/<object> of sound files.
// The page script reports each such element with its attributes as written; CPageSounds plays
// it through a media control of its own (the shell's audio output, where the background music
// plays too, MIDI through the same synthesiser) and stops it when its document is left, is
// replaced or removes the element.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/active_movie.h"

namespace lumo {

// A play count that does not end (loop=infinite, loop=-1, loop=true).
inline constexpr int kPageSoundForever = 1000000;

// One sound element as the page script reports it.
struct PageSoundReport {
  std::string document;  // the document (frame) that holds the element, named by the script
  std::string element;   // the element within that document
  std::string page;      // the document's address, in the shell's form (file://...)
  std::string tag;       // "bgsound", "embed" or "object" (lower case)
  std::string src;       // the sound's address, resolved against the page (file://...)
  // Attributes (and an object's params) as written, names in lower case.
  std::map<std::string, std::string> attributes;
};

// How an element asks its sound to play.
struct PageSoundSettings {
  bool autoStart = true;
  int playCount = 1;  // kPageSoundForever: until the page is left
  int volume = 0;     // hundredths of a decibel below full loudness (CActiveMovie3::SetVolume)
  bool hidden = false;
};

// bgsound: loop (-1 or "infinite": forever, N: N times), volume in hundredths of a decibel,
// always starts. embed/object: autostart/autoplay (default true), loop (true: forever, a number:
// that many plays) or playcount, volume 0-100 (percent) or below 0 (hundredths of a decibel),
// hidden (or a width and height of 0).
PageSoundSettings ReadPageSoundSettings(const std::string& tag, const std::map<std::string, std::string>& attributes);

class CPageSounds {
 public:
  using PlayerFactory = std::function<std::unique_ptr<CActiveMovie3>()>;
  explicit CPageSounds(PlayerFactory players);
  ~CPageSounds();
  CPageSounds(const CPageSounds&) = delete;
  CPageSounds& operator=(const CPageSounds&) = delete;

  // A sound element appeared in a page: it is loaded and, when it starts by itself, played. A
  // report for an element already known replaces it. Only files (file:// addresses) are played.
  void Add(const PageSoundReport& report);
  // The page's script called a method of the element: "play", "stop", "pause", or "remove"
  // (the element left its document).
  void Command(const std::string& document, const std::string& element, const std::string& op);
  // The document is left (or replaced): its sounds stop.
  void DocumentLeft(const std::string& document);
  // Every page of the window is left (a new top document, the window closing).
  void StopAll(const std::string& reason);

  size_t Count() const { return sounds_.size(); }

 private:
  struct Sound {
    std::string document, element, page, path;
    PageSoundSettings settings;
    std::unique_ptr<CActiveMovie3> player;
  };
  void Drop(std::vector<Sound>::iterator it, const std::string& reason);

  PlayerFactory players_;
  std::vector<Sound> sounds_;
};

}  // namespace lumo
