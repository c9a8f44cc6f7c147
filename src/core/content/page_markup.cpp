#include "content/page_markup.h"

#include <algorithm>
#include <cctype>

#include "framework/text.h"

namespace lumo {

namespace {

bool IsTagNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':'; }

// Bytes of other scripts than ASCII count as letters of a name, as the engine reads them.
bool IsNameChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || std::isalnum(u) || c == '_' || c == '$';
}

bool NamesAny(std::string_view script) {
  for (size_t at = 0; at < script.size();) {
    if (!IsNameChar(script[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < script.size() && IsNameChar(script[end])) ++end;
    std::string_view name = script.substr(at, end - at);
    at = end;
    if (std::any_of(std::begin(kIeShimNames), std::end(kIeShimNames),
                    [&](const IeShimName& n) { return n.name == name; }) ||
        std::find(std::begin(kDynamicScriptNames), std::end(kDynamicScriptNames), name) !=
            std::end(kDynamicScriptNames))
      return true;
  }
  return false;
}

// One attribute of a start tag, and where the tag goes on after it.
struct Attribute {
  std::string_view name;
  std::string_view value;
};

// Reads the attributes of the start tag whose name ends at `at`, up to its '>' (not one inside
// a quoted value); calls `each` for every attribute. Answers where the tag ends (npos: at the
// end of the page).
template <typename Each>
size_t ReadAttributes(std::string_view html, size_t at, Each each) {
  while (at < html.size()) {
    while (at < html.size() && (IsAsciiSpace(html[at]) || html[at] == '/')) ++at;
    if (at >= html.size()) break;
    if (html[at] == '>') return at + 1;
    size_t nameStart = at;
    while (at < html.size() && !IsAsciiSpace(html[at]) && html[at] != '=' && html[at] != '>' && html[at] != '/') ++at;
    std::string_view name = html.substr(nameStart, at - nameStart);
    while (at < html.size() && IsAsciiSpace(html[at])) ++at;
    std::string_view value;
    if (at < html.size() && html[at] == '=') {
      ++at;
      while (at < html.size() && IsAsciiSpace(html[at])) ++at;
      if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
        char quote = html[at++];
        size_t close = html.find(quote, at);
        if (close == std::string_view::npos) close = html.size();
        value = html.substr(at, close - at);
        at = close + 1;
      } else {
        size_t valueStart = at;
        while (at < html.size() && !IsAsciiSpace(html[at]) && html[at] != '>') ++at;
        value = html.substr(valueStart, at - valueStart);
      }
    }
    if (!name.empty()) each(Attribute{name, value});
  }
  return std::string_view::npos;
}

// Whether nothing but the page's own markup can make its content or run its code.
bool IsStatic(std::string_view html) {
  static constexpr std::string_view kNotStatic[] = {"script", "frame", "iframe", "frameset",
                                                    "object", "embed", "applet"};
  for (size_t at = html.find('<'); at != std::string_view::npos && at < html.size(); at = html.find('<', at)) {
    size_t nameStart = at + 1;
    size_t nameEnd = nameStart;
    while (nameEnd < html.size() && IsTagNameChar(html[nameEnd])) ++nameEnd;
    if (nameEnd == nameStart) {
      at = nameStart;
      continue;
    }
    const std::string_view tag = html.substr(nameStart, nameEnd - nameStart);
    const bool script = EqualsNoCase(tag, "script");
    if (!script && std::any_of(std::begin(kNotStatic), std::end(kNotStatic),
                               [&](std::string_view n) { return EqualsNoCase(tag, n); }))
      return false;
    bool dynamic = false;
    size_t end = ReadAttributes(html, nameEnd, [&](const Attribute& a) {
      // An external script: src, or href in SVG.
      if (script &&
          (EqualsNoCase(a.name, "src") || EqualsNoCase(a.name, "href") || EqualsNoCase(a.name, "xlink:href") ||
           ((EqualsNoCase(a.name, "language") || EqualsNoCase(a.name, "type")) && ContainsNoCase(a.value, "vb"))))
        dynamic = true;
      const bool handler = a.name.size() > 2 && StartsWithNoCase(a.name, "on");
      if ((handler || ContainsNoCase(a.value, "script:")) && NamesAny(a.value)) dynamic = true;
    });
    if (dynamic) return false;
    if (end == std::string_view::npos) return true;
    at = end;
    if (script) {
      // The script's text runs up to the first end tag of a script, in any case.
      size_t close = at;
      while (close < html.size() && !StartsWithNoCase(html.substr(close), "</script")) {
        close = html.find('<', close + 1);
        if (close == std::string_view::npos) close = html.size();
      }
      if (NamesAny(html.substr(at, close - at))) return false;
      at = close;
      if (at < html.size()) ++at;
    }
  }
  return true;
}

// Whether `tag` (the text after a '<') begins with the start tag `name`, in any case.
bool StartsTag(std::string_view tag, std::string_view name) {
  return StartsWithNoCase(tag, name) &&
         (tag.size() == name.size() || !std::isalnum(static_cast<unsigned char>(tag[name.size()])));
}

// Whether the text of an inline script (no src) sets or reads a filter.
bool InlineScriptNamesFilter(std::string_view html) {
  for (size_t at = FindNoCase(html, "<script"); at != std::string_view::npos;
       at = FindNoCase(html, "<script", at + 1)) {
    size_t nameEnd = at + 7;
    if (nameEnd < html.size() && IsTagNameChar(html[nameEnd])) continue;
    bool file = false;
    size_t end = ReadAttributes(html, nameEnd, [&](const Attribute& a) {
      if (EqualsNoCase(a.name, "src")) file = true;
    });
    if (end == std::string_view::npos) return false;
    size_t close = FindNoCase(html, "</script", end);
    std::string_view text = html.substr(end, close == std::string_view::npos ? std::string_view::npos : close - end);
    if (!file && ScriptNamesFilter(text)) return true;
  }
  return false;
}

}  // namespace

bool ScriptNamesFilter(std::string_view script) {
  if (script.find("filters") != std::string_view::npos) return true;
  for (size_t at = FindNoCase(script, "alpha"); at != std::string_view::npos;
       at = FindNoCase(script, "alpha", at + 1)) {
    size_t next = at + 5;
    while (next < script.size() && IsAsciiSpace(script[next])) ++next;
    if (next < script.size() && script[next] == '(') return true;
  }
  for (size_t at = script.find(".filter"); at != std::string_view::npos; at = script.find(".filter", at + 1)) {
    size_t next = at + 7;
    while (next < script.size() && IsAsciiSpace(script[next])) ++next;
    if (next < script.size() && script[next] == '=') return true;
  }
  return false;
}

bool ScriptNamesAudio(std::string_view script) {
  for (size_t at = script.find(kAudioNameMarkup); at != std::string_view::npos;
       at = script.find(kAudioNameMarkup, at + 1)) {
    const size_t end = at + kAudioNameMarkup.size();
    if ((at == 0 || !IsNameChar(script[at - 1])) && (end == script.size() || !IsNameChar(script[end]))) return true;
  }
  return false;
}

std::string WithScriptPrologue(std::string script) {
  const bool filter = ScriptNamesFilter(script), audio = ScriptNamesAudio(script);
  if ((!filter && !audio) || std::string_view(script).substr(0, 512).find('\0') != std::string_view::npos)
    return script;
  const size_t code = script.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  // The first token after blanks and comments.
  std::string_view rest = std::string_view(script).substr(code);
  for (;;) {
    while (!rest.empty() && IsAsciiSpace(rest.front())) rest.remove_prefix(1);
    const bool line = rest.starts_with("//"), block = rest.starts_with("/*");
    if (!line && !block) break;
    size_t end = rest.find(line ? "\n" : "*/", 2);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + (line ? 1 : 2));
  }
  if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) return script;
  script.insert(code,
                std::string(filter ? kFilterScriptPrologue : "") + std::string(audio ? kAudioScriptPrologue : ""));
  return script;
}

std::optional<std::vector<std::string_view>> LegacyMarkupIn(std::string_view html, bool wholeFile) {
  // Two-byte code units put a NUL beside every ASCII character; the legacy code pages keep '<'
  // and the letters of a tag name as they are.
  if (!wholeFile || html.substr(0, 512).find('\0') != std::string_view::npos) return std::nullopt;
  // The start tags looked for, in one pass: the legacy tags, then a style sheet's link.
  std::array<std::string_view, kLegacyMarkupTags.size() + 1> tags{};
  std::copy(kLegacyMarkupTags.begin(), kLegacyMarkupTags.end(), tags.begin());
  tags.back() = kStyleLinkMarkup;
  std::array<bool, tags.size()> holds{};
  size_t left = holds.size();
  for (size_t at = html.find('<'); at != std::string_view::npos && left; at = html.find('<', at + 1)) {
    std::string_view tag = html.substr(at + 1);
    for (size_t i = 0; i < holds.size(); ++i) {
      if (holds[i] || !StartsTag(tag, tags[i])) continue;
      holds[i] = true;
      --left;
    }
  }
  std::vector<std::string_view> found;
  for (size_t i = 0; i < kLegacyMarkupTags.size(); ++i)
    if (holds[i]) found.push_back(kLegacyMarkupTags[i]);
  for (std::string_view word : kLegacyMarkupWords)
    if (ContainsNoCase(html, word)) found.push_back(word);
  if (InlineScriptNamesFilter(html)) found.push_back(kScriptedFilterMarkup);
  if (ScriptNamesAudio(html)) found.push_back(kAudioNameMarkup);
  if (holds.back()) found.push_back(kStyleLinkMarkup);
  if (IsStatic(html)) found.push_back(kStaticMarkup);
  return found;
}

}  // namespace lumo
