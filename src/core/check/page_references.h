// What a page of a title refers to, read with libxml2's HTML parser: links, frames, forms,
// sub-resources (images, scripts, style sheets and their url()s, sounds, movies, media-player
// parameters), addresses that scripts spell out as literals, the functions its scripts define,
// and the legacy content it uses (ActiveX objects, VBScript, calls only Internet Explorer knew).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumo::check {

enum class RefKind {
  kLink,           // <a href>, <area href>, a meta refresh: followed when the reader clicks
  kFrame,          // <frame src>, <iframe src>
  kForm,           // <form action>
  kScriptLiteral,  // an address spelled out in a script or an event handler
  kImage,
  kScript,       // <script src>
  kStyleSheet,   // <link rel=stylesheet href>
  kStyleUrl,     // url() in a style sheet, a <style> element or a style attribute
  kSound,        // <bgsound>, <audio>, <embed> of a sound
  kMovie,        // <embed>/<object> of a Flash movie, <video>, a media file
  kObjectParam,  // a media player's <param name=FileName|URL|src|movie>
};

struct PageReference {
  RefKind kind;
  std::string value;  // as written (entities decoded)
  int line = 0;
};

struct ActiveXUse {
  std::string classId;  // upper case, without "clsid:"
  int line = 0;
};

struct ScriptCall {
  std::string name;  // an IE-only call or property ("attachEvent", "showModalDialog", ...)
  int line = 0;
};

struct PageScan {
  std::vector<PageReference> references;
  std::vector<std::string> definedFunctions;  // by inline scripts
  std::vector<ActiveXUse> activeX;
  std::vector<ScriptCall> ieCalls;
  std::vector<int> vbscriptLines;
  std::string title;
};

// Reads `utf8Html` (already decoded as the shell decodes it).
PageScan ScanPage(std::string_view utf8Html);

// What a script file (or script text) adds: the functions it defines, the addresses it spells
// out, the IE-only calls it makes. `firstLine` is the line of the script's first character.
void ScanScript(std::string_view script, int firstLine, PageScan& into);

// The url() references of a style sheet text.
std::vector<PageReference> StyleUrls(std::string_view css, int firstLine);

// The media extensions a reference is taken for a sound or a movie by.
bool IsSoundFile(std::string_view path);
bool IsMovieFile(std::string_view path);
bool IsPageFile(std::string_view path);

}  // namespace lumo::check
