// What the title checker found in one title: the start.ini values the shell will use, every
// page and how it is reached, every link and resource with its class and target, the media
// files, the plug-ins, the legacy content, and the problems (each with its file and line).
#pragma once

#include <string>
#include <vector>

namespace lumo::check {

struct StartIniValue {
  std::string section, key, value;
  bool isDefault = false;  // the key is absent: the default applies
  std::string use;         // what the shell does with it
};

// The window a page is shown in decides which command links it has.
enum WindowContext : unsigned { kMainWindow = 1, kHandBackPopup = 2, kPopupWindow = 4, kExitWindow = 8 };

struct PageRecord {
  std::string path;     // relative to the title folder, with its real letter case
  bool byName = false;  // the shell opens it by its name
  bool reached = false;
  unsigned windows = 0;  // WindowContext bits
  std::string encoding;  // "UTF-8", "GBK" or "ASCII", and how it was decided
  std::string title;
};

struct LinkRecord {
  std::string from;  // page (or style sheet, script) the reference is in
  int line = 0;
  std::string address;  // as written
  std::string kind;     // page, command, plugin, javascript, external, image, script, ...
  std::string keyword;  // command links: the keyword; plug-in links: the protocol
  std::string target;   // what it resolves to, relative to the title folder when inside it
  bool exists = true;
  std::string detail;  // fields, the plug-in that claims it, the function called
};

struct MediaRecord {
  std::string path;
  bool probed = false;
  bool playable = false;
  std::string container, audio, video;
  double durationSeconds = 0;
  std::string missing;  // what the installed plug-ins lack
  std::string package;  // the Debian package that would decode it
  std::string error;
};

struct PluginCheck {
  std::string name, file;
  std::string kind;  // "linux library", "windows library", "missing", "not a library"
  std::vector<std::string> protocols;
  std::vector<std::string> missingExports;
  std::string error;
  bool ok = false;
};

struct LegacyRecord {
  std::string file;
  int line = 0;
  std::string what;     // "Flash movie (SWF 8, ActionScript 1/2)", "ActiveX ...", "VBScript", ...
  std::string verdict;  // "works", "works through the compatibility layer", "will not work"
};

struct Problem {
  std::string code;  // stable short name: missing-page, bad-size, undefined-function, ...
  std::string file;
  int line = 0;
  std::string message;
};

struct TitleReport {
  std::string title;  // as given on the command line
  bool readable = true;
  std::string error;  // why it could not be read
  std::vector<StartIniValue> startIni;
  std::vector<PageRecord> pages;
  std::vector<LinkRecord> links;
  std::vector<MediaRecord> media;
  std::vector<PluginCheck> plugins;
  std::vector<LegacyRecord> legacy;
  std::vector<Problem> problems;
  std::vector<std::string> orphans;

  // 0 nothing wrong, 1 problems found, 2 not readable.
  int ExitStatus() const { return !readable ? 2 : problems.empty() ? 0 : 1; }
};

}  // namespace lumo::check
