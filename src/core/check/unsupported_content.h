// What a page holds that cannot work here, as the page shows it: VBScript, ActiveX controls the
// shell has no stand-in for (Flash and the media players have one) and Java applets. The page
// reports the elements it has; this judges each and traces what cannot work as
// compat.unsupported, with the page, so a reader's "nothing happens" has a cause.
#pragma once

#include <optional>
#include <string>

namespace lumo::check {

// One element as the page has it (attributes as written; empty when absent).
struct PageElement {
  std::string tag;       // "script", "object", "applet", "embed"; lower case
  std::string language;  // script language=
  std::string type;      // type=
  std::string classId;   // object classid=
  std::string codeType;  // object codetype=
  std::string code;      // applet code=, object/embed code or data
  std::string source;    // script src=, object data=, embed src=
};

struct Unsupported {
  std::string what;    // "VBScript", "ActiveX control", "Java applet"
  std::string detail;  // the class id and its name, the applet's code, the script's source
};

// Nothing when the element works here (JavaScript, Flash, media players, plain objects).
std::optional<Unsupported> JudgePageElement(const PageElement& element);

// Traces one finding of `page`.
void TraceUnsupported(const std::string& page, const Unsupported& found);

}  // namespace lumo::check
