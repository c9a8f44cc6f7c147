/*
 * Sorts one page element at a time into VBScript, Java applet, ActiveX control or nothing to
 * report, from its tag and attributes alone. The judging keeps no state; tracing a finding is a
 * separate call left to the caller.
 */
#include "check/unsupported_content.h"

#include "check/legacy_content.h"
#include "framework/text.h"
#include "framework/trace.h"

namespace lumo::check {

namespace {

bool IsVbscript(std::string_view text) {
  const std::string t = LowerAscii(Trim(text));
  // The prefix test also takes forms such as "VBScript.Encode", lowered to "vbscript.encode".
  return t == "vbscript" || t == "vbs" || t == "text/vbscript" || t == "text/vbs" || StartsWith(t, "vbscript.");
}

bool IsJava(const PageElement& e) {
  if (StartsWith(LowerAscii(Trim(e.classId)), "java:")) return true;
  for (const std::string* v : {&e.type, &e.codeType}) {
    const std::string t = LowerAscii(*v);
    // "text/javascript" contains "java" too, hence the second test; "application/x-java-applet"
    // passes both.
    if (Contains(t, "java") && !Contains(t, "javascript")) return true;
  }
  return false;
}

// Reduces " clsid:{d27cdb6e-...}" to "D27CDB6E-...", so spelling variants of one class compare
// equal.
std::string ClassIdOf(std::string_view classId) {
  std::string id = Trim(classId);
  if (StartsWithNoCase(id, "clsid:")) id = Trim(id.substr(6));
  if (!id.empty() && id.front() == '{') id.erase(id.begin());
  if (!id.empty() && id.back() == '}') id.pop_back();
  return UpperAscii(id);
}

}  // namespace

std::optional<Unsupported> JudgePageElement(const PageElement& e) {
  const std::string tag = LowerAscii(e.tag);
  if (tag == "script") {
    if (IsVbscript(e.language) || IsVbscript(e.type)) return Unsupported{"VBScript", e.source};
    return std::nullopt;
  }
  if (tag == "applet") return Unsupported{"Java applet", e.code};
  if (tag != "object" && tag != "embed") return std::nullopt;
  // Must precede the next test, which returns nothing for every embed and for a "java:" class id.
  if (IsJava(e)) return Unsupported{"Java applet", e.code.empty() ? e.source : e.code};
  if (tag == "embed" || !StartsWithNoCase(Trim(e.classId), "clsid:")) return std::nullopt;
  // An ActiveX control: Flash movies and the media players have stand-ins, nothing else does.
  const std::string id = ClassIdOf(e.classId);
  const ActiveXClass known = KnownActiveXClass(id);
  if (known.flash || known.mediaPlayer) return std::nullopt;
  // An unnamed class is still reported, by its id alone.
  return Unsupported{"ActiveX control", known.name.empty() ? "clsid:" + id : known.name + " (clsid:" + id + ")"};
}

void TraceUnsupported(const std::string& page, const Unsupported& found) {
  Trace::Emit("compat.unsupported", {{"page", page}, {"what", found.what}, {"detail", found.detail}});
}

}  // namespace lumo::check
