// What a served page's markup shows of legacy content, read from its bytes before the engine
// parses it. The title scheme tells the shell's page scripts (the legacy watcher, the IE layer)
// with the answer, so that a page which needs none of them pays nothing for them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// The elements of legacy content whose helpers must start while a page is still parsed (page
// sound and media players, media addresses, Flash movies), so that the page's own scripts find
// them working. A page whose markup names none of them needs no watching while it is parsed.
inline constexpr std::array<std::string_view, 6> kLegacyMarkupTags = {"audio",  "bgsound", "embed",
                                                                      "object", "source",  "video"};
// Words of legacy style and script that the IE layer reads a parsed page for: the alpha filter
// (in style or style sheets of the page) and script that sets or reads a filter. A page whose
// markup holds none is not read for them.
inline constexpr std::array<std::string_view, 1> kLegacyMarkupWords = {"filter"};

// The names the IE layer gives a page's script, by the object it gives them on (a global of the
// page's world, or a prototype). Until the page's script first reads or writes one of them, the
// layer holds each with a trap and does nothing else.
struct IeShimName {
  std::string_view target;
  std::string_view name;
};
inline constexpr IeShimName kIeShimNames[] = {
    {"window", "external"},
    {"window", "frames"},
    {"window", "navigate"},
    {"window", "showModalDialog"},
    {"window", "showModelessDialog"},
    {"window", "dialogArguments"},
    {"window", "returnValue"},
    {"window", "execScript"},
    {"window", "createPopup"},
    {"document", "all"},
    {"document", "frames"},
    {"document", "createEventObject"},
    {"document", "createStyleSheet"},
    {"EventTarget.prototype", "attachEvent"},
    {"EventTarget.prototype", "detachEvent"},
    {"EventTarget.prototype", "fireEvent"},
    {"Object.prototype", "setHomePage"},
    {"Object.prototype", "isHomePage"},
    {"Object.prototype", "currentStyle"},
    {"Object.prototype", "runtimeStyle"},
    {"Object.prototype", "filters"},
    {"Object.prototype", "pixelLeft"},
    {"Object.prototype", "pixelTop"},
    {"Object.prototype", "pixelWidth"},
    {"Object.prototype", "pixelHeight"},
    {"Object.prototype", "posLeft"},
    {"Object.prototype", "posTop"},
    {"Object.prototype", "posWidth"},
    {"Object.prototype", "posHeight"},
    {"CSSStyleSheet.prototype", "cssText"},
};
// Names by which a page's script makes markup or runs code that its own markup does not show,
// or reaches another window.
inline constexpr std::string_view kDynamicScriptNames[] = {"eval",
                                                           "Function",
                                                           "createElement",
                                                           "createElementNS",
                                                           "write",
                                                           "writeln",
                                                           "open",
                                                           "innerHTML",
                                                           "outerHTML",
                                                           "insertAdjacentHTML",
                                                           "DOMParser",
                                                           "execCommand",
                                                           "XMLHttpRequest",
                                                           "fetch",
                                                           "import",
                                                           "opener",
                                                           "parent",
                                                           "top",
                                                           "createContextualFragment",
                                                           "ActiveXObject",
                                                           "setHTMLUnsafe"};

// The token told when the page's markup names the constructor of sounds (new Audio(src)): its
// script may make a sound outside the document, where the shell sees it only through the
// constructor, which it then takes over. A page that does not name it keeps the engine's own.
inline constexpr std::string_view kAudioNameMarkup = "Audio";
// The token told when the page links a style sheet: the IE layer reads linked sheets for the
// alpha filter, and a page that links none is spared the look.
inline constexpr std::string_view kStyleLinkMarkup = "link";

// The token told when an inline script of the page sets or reads a filter (ScriptNamesFilter):
// it may do so while the page is parsed, so the IE layer's filter starts with the page.
inline constexpr std::string_view kScriptedFilterMarkup = "scripted-filter";

// The token told when a page is static: nothing but its own markup can make its content or run
// its code. It holds no script file, frame, object, embed or applet and no VBScript, and its
// script (inline scripts, event attributes, javascript: addresses) names nothing of
// kIeShimNames or kDynamicScriptNames. Its content is then what its markup shows, and its
// script cannot reach the IE layer.
inline constexpr std::string_view kStaticMarkup = "static";

// True when a script file's text sets or reads an element's filter as IE's alpha filter is used
// from script (".filter =", "filters"), or holds the alpha filter itself ("alpha(", as in markup
// or style it writes). Such a file may set the filter whenever it runs, even in a page that shows
// nothing else written for IE.
bool ScriptNamesFilter(std::string_view script);

// The function the IE layer gives a title page, which starts it at once; a script file that
// names a filter is served with kFilterScriptPrologue before its own first byte (on its first
// line, so that line numbers stay), and so starts the layer before its own code runs.
inline constexpr std::string_view kFilterScriptCall = "__lumoIeFilter";
// The same for the constructor of sounds: a script file that names Audio takes it over first.
inline constexpr std::string_view kAudioScriptCall = "__lumoAudio";
inline constexpr std::string_view kFilterScriptPrologue = "typeof __lumoIeFilter=='function'&&__lumoIeFilter();";
static_assert(kFilterScriptPrologue.substr(7, kFilterScriptCall.size()) == kFilterScriptCall);
inline constexpr std::string_view kAudioScriptPrologue = "typeof __lumoAudio=='function'&&__lumoAudio();";
static_assert(kAudioScriptPrologue.substr(7, kAudioScriptCall.size()) == kAudioScriptCall);

// True when a script's text names Audio as a word (not as part of a longer name).
bool ScriptNamesAudio(std::string_view script);

// `script` (the first bytes of a script file) with kFilterScriptPrologue put before its code
// when it names a filter, and kAudioScriptPrologue when it names Audio (in that order); as it is
// when it names neither, or when it is UTF-16 or UTF-32 text, or begins (after blanks and
// comments) with a directive ("use strict"), which must stay first.
std::string WithScriptPrologue(std::string script);

// Which of kLegacyMarkupTags `html` holds as a start tag, then which of kLegacyMarkupWords it
// holds anywhere (both case-blind and anywhere, so markup that an inline script writes counts
// too), in the tables' order, then kScriptedFilterMarkup, kAudioNameMarkup, kStyleLinkMarkup and
// kStaticMarkup where they apply;
// nullopt when the bytes cannot tell: only the first part of the page (`wholeFile` false), or a
// UTF-16 or UTF-32 page.
std::optional<std::vector<std::string_view>> LegacyMarkupIn(std::string_view html, bool wholeFile);

}  // namespace lumo
