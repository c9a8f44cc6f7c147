/*
 * Turns the HTML of a page into a PageScan. ScanPage has libxml2 build a tree, and Walker goes
 * through it depth first, choosing by element name which attributes become references. Inline
 * scripts and event handlers go on to ScanScript and style text to StyleUrls, and the results land
 * in the same PageScan. Both also take bare text with the line it starts on, so reported lines
 * count from there. Addresses are only collected as text here; nothing is resolved or opened.
 */
#include "check/page_references.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>

#include "framework/text.h"
#include "mainwindow/command_dispatcher.h"
#include "mainwindow/command_table.h"
#include "windows/popup_browser_dlg.h"

namespace lumo::check {

namespace {

bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  // The size test comes first because the subtraction is unsigned and would wrap for a string
  // shorter than the tail.
  return s.size() >= tail.size() && EqualsNoCase(s.substr(s.size() - tail.size()), tail);
}

// The path part of an address: query and fragment cut.
std::string_view PathPart(std::string_view s) {
  // "a.htm?x=1#top" gives "a.htm"; whichever of the two marks comes first ends the path.
  size_t cut = s.find_first_of("?#");
  return cut == std::string_view::npos ? s : s.substr(0, cut);
}

bool HasExtension(std::string_view path, std::initializer_list<std::string_view> extensions) {
  // The query goes first, so "page.asp?id=3" still counts as ending in ".asp".
  path = PathPart(path);
  for (std::string_view e : extensions)
    if (EndsWithNoCase(path, e)) return true;
  return false;
}

std::string Attr(xmlNode* node, const char* name) {
  // xmlGetProp hands back an allocated copy that must go to xmlFree, hence the copy into a string.
  // A missing attribute and an empty one both come out as "".
  xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!v) return std::string();
  std::string out(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return out;
}

bool HasAttr(xmlNode* node, const char* name) {
  return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

std::string Text(xmlNode* node) {
  // Gathers the text of the node and everything below it; this buffer too belongs to the caller.
  xmlChar* v = xmlNodeGetContent(node);
  if (!v) return std::string();
  std::string out(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return out;
}

bool NameIs(xmlNode* node, const char* name) {
  return node->name && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Whether a literal of a script names something the shell or the engine would open.
bool LooksLikeAddress(std::string_view s) {
  if (s.empty() || s.size() > 1024) return false;
  // Blanks, brackets, braces and semicolons mark prose, markup or code rather than an address.
  if (s.find_first_of(" \t\r\n<>{}();") != std::string_view::npos) return false;
  const std::string upper = UpperAscii(s);
  // A command counts when the literal begins with its keyword, whatever follows. Keywords of three
  // characters or fewer are passed over, since ordinary words could easily begin with them.
  auto keyword = [&](const auto& table) {
    for (const auto& row : table)
      if (row.command.match != KeywordMatch::kStep && StartsWith(upper, row.command.keyword) &&
          row.command.keyword.size() > 3)
        return true;
    return false;
  };
  if (keyword(MainWindowCommands()) || keyword(PopupCommands())) return true;
  // Without a command keyword, only a page extension qualifies: "menu.html?x=2" is taken, "menu"
  // is not.
  return IsPageFile(s);
}

// IE-only script names; document.all(...) and window.event work in the engine as they are.
constexpr std::string_view kIeOnlyNames[] = {
    "attachEvent",  "detachEvent",      "showModalDialog", "showModelessDialog", "external.AddFavorite",
    "currentStyle", "createStyleSheet", "pixelLeft",       "pixelTop",           "pixelWidth",
    "pixelHeight",  "createPopup",      "execScript",      ".filters",
};

// Decides where a name ends, so that searches for a word can reject hits inside a longer
// identifier.
bool IdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

int LineAt(std::string_view text, size_t pos, int firstLine) {
  return firstLine + static_cast<int>(std::count(text.begin(), text.begin() + std::min(pos, text.size()), '\n'));
}

void AddStyleUrls(std::string_view css, int line, PageScan& into) {
  for (PageReference& r : StyleUrls(css, line)) into.references.push_back(std::move(r));
  // Positions found in the lowered copy are used on `css` itself, so lowering must not change the
  // length.
  const std::string lower = LowerAscii(css);
  for (size_t at = lower.find("alpha("); at != std::string::npos; at = lower.find("alpha(", at + 6))
    into.ieCalls.push_back({"filter:alpha()", LineAt(css, at, line)});
}

struct Walker {
  PageScan& scan;

  void Add(RefKind kind, const std::string& value, int line) {
    // Blank values are dropped here, which lets callers pass an attribute without testing that it
    // exists.
    if (!Trim(value).empty()) scan.references.push_back({kind, Trim(value), line});
  }

  void Element(xmlNode* node) {
    const int line = static_cast<int>(xmlGetLineNo(node));
    auto src = [&] { return Attr(node, "src"); };
    if (NameIs(node, "a") || NameIs(node, "area")) {
      const std::string href = Attr(node, "href");
      // Such a link is recorded twice, as VBScript use and as an ordinary link.
      if (StartsWithNoCase(Trim(href), "vbscript:")) scan.vbscriptLines.push_back(line);
      Add(RefKind::kLink, href, line);
    } else if (NameIs(node, "frame") || NameIs(node, "iframe")) {
      Add(RefKind::kFrame, src(), line);
    } else if (NameIs(node, "form")) {
      Add(RefKind::kForm, Attr(node, "action"), line);
    } else if (NameIs(node, "img") || (NameIs(node, "input") && EqualsNoCase(Attr(node, "type"), "image"))) {
      Add(RefKind::kImage, src(), line);
    } else if (NameIs(node, "script")) {
      // Either attribute may name the language, so both are searched as one string.
      const std::string language = LowerAscii(Attr(node, "language") + " " + Attr(node, "type"));
      const bool vb = Contains(language, "vbscript") || Contains(language, "vbs");
      if (vb) scan.vbscriptLines.push_back(line);
      Add(RefKind::kScript, src(), line);
      // VBScript text is held back because ScanScript reads comments, quotes and functions by
      // JavaScript's rules.
      if (!vb) ScanScript(Text(node), line, scan);
    } else if (NameIs(node, "link")) {
      if (Contains(LowerAscii(Attr(node, "rel")), "stylesheet")) Add(RefKind::kStyleSheet, Attr(node, "href"), line);
    } else if (NameIs(node, "style")) {
      AddStyleUrls(Text(node), line, scan);
    } else if (NameIs(node, "bgsound")) {
      Add(RefKind::kSound, src(), line);
    } else if (NameIs(node, "audio")) {
      Add(RefKind::kSound, src(), line);
    } else if (NameIs(node, "video")) {
      Add(RefKind::kMovie, src(), line);
    } else if (NameIs(node, "source")) {
      const std::string s = src();
      // Anything without a known sound extension counts as a movie, including addresses with no
      // extension.
      Add(IsSoundFile(s) ? RefKind::kSound : RefKind::kMovie, s, line);
    } else if (NameIs(node, "embed")) {
      const std::string s = src();
      Add(IsSoundFile(s) ? RefKind::kSound : RefKind::kMovie, s, line);
    } else if (NameIs(node, "object")) {
      std::string classId = UpperAscii(Trim(Attr(node, "classid")));
      // Trimmed again after the prefix, so "clsid: 166B..." loses its inner blank. Braces stay in
      // the recorded id.
      if (StartsWith(classId, "CLSID:")) classId = Trim(classId.substr(6));
      if (!classId.empty()) scan.activeX.push_back({classId, line});
      const std::string data = Attr(node, "data");
      if (!data.empty()) Add(IsSoundFile(data) ? RefKind::kSound : RefKind::kMovie, data, line);
    } else if (NameIs(node, "param")) {
      const std::string name = LowerAscii(Attr(node, "name"));
      if (name == "filename" || name == "url" || name == "src" || name == "movie")
        Add(RefKind::kObjectParam, Attr(node, "value"), line);
    } else if (NameIs(node, "meta")) {
      if (EqualsNoCase(Attr(node, "http-equiv"), "refresh")) {
        const std::string content = Attr(node, "content");
        const std::string lower = LowerAscii(content);
        // For "5; url='next.htm'" the match is at 3, the target starts at 7 and the quotes come
        // off, leaving next.htm. A refresh without "url=" adds nothing.
        size_t at = lower.find("url=");
        if (at != std::string::npos) {
          std::string target = Trim(content.substr(at + 4));
          if (!target.empty() && (target.front() == '\'' || target.front() == '"'))
            target = target.substr(1, target.size() - 2);
          Add(RefKind::kLink, target, line);
        }
      }
    } else if (NameIs(node, "title") && scan.title.empty()) {
      scan.title = Trim(Text(node));
    }
    // Outside the chain above, so it applies to whatever element carries the attribute, as do the
    // handlers and styles below.
    if (HasAttr(node, "background")) Add(RefKind::kImage, Attr(node, "background"), line);
    // Event handlers and style attributes.
    for (xmlAttr* a = node->properties; a; a = a->next) {
      const char* name = reinterpret_cast<const char*>(a->name);
      if (strncasecmp(name, "on", 2) == 0) {
        ScanScript(Attr(node, name), line, scan);
      } else if (strcasecmp(name, "style") == 0) {
        AddStyleUrls(Attr(node, name), line, scan);
      }
    }
  }

  void Walk(xmlNode* node) {
    // Siblings are looped over and children recursed into, so stack depth follows the nesting of
    // the page. A null root simply ends the loop.
    for (; node; node = node->next) {
      if (node->type == XML_ELEMENT_NODE) {
        Element(node);
        // Element has already read this text whole.
        if (NameIs(node, "script") || NameIs(node, "style")) continue;
      }
      Walk(node->children);
    }
  }
};

}  // namespace

bool IsSoundFile(std::string_view path) {
  return HasExtension(path, {".wav", ".mid", ".midi", ".rmi", ".mp3", ".wma", ".ogg", ".au", ".aif", ".aiff", ".ra"});
}
bool IsMovieFile(std::string_view path) {
  return HasExtension(path, {".swf", ".mpg", ".mpeg", ".avi", ".wmv", ".asf", ".rm", ".rmvb", ".mov", ".mp4", ".flv",
                             ".dat", ".vob", ".webm", ".ogv"});
}
bool IsPageFile(std::string_view path) { return HasExtension(path, {".htm", ".html", ".shtml", ".asp"}); }

std::vector<PageReference> StyleUrls(std::string_view css, int firstLine) {
  std::vector<PageReference> out;
  const std::string lower = LowerAscii(css);
  for (size_t at = lower.find("url("); at != std::string::npos; at = lower.find("url(", at + 4)) {
    size_t begin = at + 4;
    size_t end = css.find(')', begin);
    // An unclosed "url(" ends the search; what was found before it is kept.
    if (end == std::string_view::npos) break;
    std::string value = Trim(css.substr(begin, end - begin));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) value = value.substr(1, value.size() - 2);
    // A data: address carries its content inside itself, so there is no file to refer to.
    if (!value.empty() && !StartsWithNoCase(value, "data:"))
      out.push_back({RefKind::kStyleUrl, value, LineAt(css, at, firstLine)});
  }
  return out;
}

// Makes three separate passes over the text: literals, function definitions, IE-only names.
// Results are appended, so one PageScan can gather several scripts.
void ScanScript(std::string_view script, int firstLine, PageScan& into) {
  // String literals that name pages or command links.
  for (size_t i = 0; i < script.size(); ++i) {
    char c = script[i];
    if (c == '/' && i + 1 < script.size() && script[i + 1] == '/') {  // a comment to the end of the line
      size_t nl = script.find('\n', i);
      if (nl == std::string_view::npos) break;
      i = nl;
      continue;
    }
    if (c != '"' && c != '\'') continue;
    size_t end = script.find(c, i + 1);
    size_t nl = script.find('\n', i + 1);
    if (end == std::string_view::npos) break;
    // Only this quote is skipped; the scan resumes at the next character.
    if (nl != std::string_view::npos && nl < end) continue;  // not a literal on one line
    std::string_view literal = script.substr(i + 1, end - i - 1);
    if (LooksLikeAddress(literal))
      into.references.push_back({RefKind::kScriptLiteral, std::string(literal), LineAt(script, i, firstLine)});
    // Moves to the closing quote, which would otherwise be taken as the start of another literal.
    i = end;
  }
  // Function definitions: "function name(" and "name = function".
  for (size_t at = script.find("function"); at != std::string_view::npos; at = script.find("function", at + 8)) {
    // Rejects "myfunction"; the test after the word rejects "functions".
    if (at > 0 && IdentChar(script[at - 1])) continue;
    size_t p = at + 8;
    if (p < script.size() && IdentChar(script[p])) continue;
    while (p < script.size() && (script[p] == ' ' || script[p] == '\t')) ++p;
    size_t q = p;
    while (q < script.size() && IdentChar(script[q])) ++q;
    if (q > p) {
      into.definedFunctions.emplace_back(script.substr(p, q - p));
      continue;
    }
    // An anonymous function assigned to a name.
    size_t back = at;
    while (back > 0 && (script[back - 1] == ' ' || script[back - 1] == '\t')) --back;
    // Reads backwards from the keyword: in "var go = function(" it steps over the blank and the
    // "=", then collects "go". For "window.go = function(" the dot stops it, giving "go" as well.
    // A form such as "init: function(" has no "=" and is passed over.
    if (back == 0 || script[back - 1] != '=') continue;
    --back;
    while (back > 0 && (script[back - 1] == ' ' || script[back - 1] == '\t')) --back;
    size_t nameEnd = back;
    while (back > 0 && IdentChar(script[back - 1])) --back;
    if (nameEnd > back) into.definedFunctions.emplace_back(script.substr(back, nameEnd - back));
  }
  for (std::string_view name : kIeOnlyNames) {
    for (size_t at = script.find(name); at != std::string_view::npos; at = script.find(name, at + name.size())) {
      size_t after = at + name.size();
      if (after < script.size() && IdentChar(script[after])) continue;
      // A name with a leading dot is expected to follow an identifier, as in "el.filters", so this
      // test is waived for it; it is reported without the dot.
      if (name.front() != '.' && at > 0 && IdentChar(script[at - 1])) continue;
      into.ieCalls.push_back({std::string(name.front() == '.' ? name.substr(1) : name), LineAt(script, at, firstLine)});
    }
  }
}

PageScan ScanPage(std::string_view utf8Html) {
  PageScan scan;
  // The input is already UTF-8, so a charset declared in the page must not trigger a second
  // decoding. Broken markup is repaired silently, and the parser may not use the network.
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                      HTML_PARSE_IGNORE_ENC | HTML_PARSE_COMPACT | XML_PARSE_BIG_LINES;
  htmlDocPtr doc = htmlReadMemory(utf8Html.data(), static_cast<int>(utf8Html.size()), nullptr, "UTF-8", options);
  if (!doc) return scan;
  Walker{scan}.Walk(xmlDocGetRootElement(doc));
  // The scan holds its own copies of the strings, so the tree can go before it is returned.
  xmlFreeDoc(doc);
  return scan;
}

}  // namespace lumo::check
