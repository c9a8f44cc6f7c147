#include "content/page_markup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace lumo {
namespace {

TEST(PageMarkup, PagesSayWhichLegacyMarkupTheyHold) {
  using Names = std::vector<std::string_view>;
  struct Case {
    std::string html;
    bool wholeFile;
    std::optional<Names> names;
  };
  const std::string utf16 = std::string("<\0h\0t\0m\0l\0>\0<\0e\0m\0b\0e\0d\0", 24);
  const Case cases[] = {
      {"<html><body><p>Plain</p><a href=x.htm>next</a></body></html>", true, Names{}},
      // Any case, any order; the tables' order comes out, tags first.
      {"<BODY><Object classid=x><EMBED SRC=a.swf></object><bgsound src=m.mid>", true,
       Names{"bgsound", "embed", "object"}},
      {"<video src=a.mpg><source src=b.mpg></video><audio\nsrc=c.mp3>", true, Names{"audio", "source", "video"}},
      // Markup an inline script writes counts; names that only begin like a tag do not.
      {"<script>document.write('<embed src=\"a.mid\">')</script>", true, Names{"embed"}},
      {"<objects><embedded><videos>object embed", true, Names{}},
      {"<embed", true, Names{"embed"}},
      // The alpha filter and script that names a filter, wherever they are written.
      {"<img style=\"FILTER: Alpha(Opacity=50)\" src=a.gif><object>", true, Names{"object", "filter"}},
      {"<a onmouseover=\"this.filters.alpha.opacity=80\">", true, Names{"filter"}},
      // An inline script that sets or reads one may do so while the page is parsed.
      {"<SCRIPT type='text/javascript'>x.style.filter = 'alpha(opacity=50)'</Script>", true,
       Names{"filter", kScriptedFilterMarkup}},
      {"<script src=f.js>el.filters</script><p>Coffee filters</p><scripts>x.filter = 1", true, Names{"filter"}},
      // Sounds made by name, and linked style sheets; longer names and other tags do not count.
      {"<LINK rel=stylesheet href=a.css><a onclick=\"new Audio('a.wav').play()\">", true,
       Names{kAudioNameMarkup, kStyleLinkMarkup}},
      {"<p>HTMLAudioElement, AudioContext, audio</p><linked>", true, Names{}},
      // The first part of a longer page, or a two-byte encoding, says nothing.
      {"<html><body>", false, std::nullopt},
      {utf16, true, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Names> got = LegacyMarkupIn(c.html, c.wholeFile);
    if (got) std::erase(*got, kStaticMarkup);  // told apart below
    EXPECT_EQ(got, c.names) << c.html;
  }
}

TEST(PageMarkup, PagesWhoseMarkupAloneMakesThemAreStatic) {
  struct Case {
    std::string html;
    bool isStatic;
  };
  const Case cases[] = {
      {"<html><body><p>Plain</p><a href=x.htm>next</a></body></html>", true},
      // Script that makes nothing and names nothing of IE; IE's names in the text are no script.
      {"<body onload=\"setTimeout(function () { location.href = 'next.htm'; }, 0)\"><p>all frames</p>"
       "<script>var n = 0; for (var i = 0; i < 9; i++) n += i;</script><a href='javascript:history.back()'>b</a>",
       true},
      {"<bgsound src=a.mid><img src=a.gif onmouseover=\"this.src='b.gif'\">", true},
      // What brings code or content the markup does not show.
      {"<script src=a.js></script>", false},
      {"<SCRIPT\nSRC='a.js'></SCRIPT>", false},
      {"<svg><script href=\"a.js\"/></svg>", false},
      {"<iframe src=a.htm></iframe>", false},
      {"<frameset><frame src=a.htm></frameset>", false},
      {"<object data=a.swf></object>", false},
      {"<embed src=a.mid>", false},
      {"<applet code=a.class></applet>", false},
      {"<script language=\"VBScript\">MsgBox 1</script>", false},
      // Script that names IE, makes markup, runs code or reaches another window.
      {"<script>if (document.all) x = 1;</script>", false},
      {"<p onclick=\"this.attachEvent('onmouseover', f)\">", false},
      {"<p ONCLICK=eval(s)>", false},
      {"<script type=text/javascript>document.write('<p>')</script>", false},
      {"<a href=\"JavaScript:window.open('a.htm')\">", false},
      {"<a href='javascript:top.location = 1'>", false},
      // A quoted '>' does not end the tag; a script's text runs to its end tag.
      {"<p title=\">\" onclick=\"el.currentStyle\">", false},
      {"<script>var s = '<b>';</script><p>document.all</p>", true},
      {"<script>var s = '</b>'; el.fireEvent('onclick');</SCRIPT>", false},
  };
  for (const Case& c : cases) {
    std::optional<std::vector<std::string_view>> got = LegacyMarkupIn(c.html, true);
    ASSERT_TRUE(got) << c.html;
    EXPECT_EQ(std::find(got->begin(), got->end(), kStaticMarkup) != got->end(), c.isStatic) << c.html;
  }
}

TEST(PageMarkup, ScriptFilesThatSetOrReadAFilterOrMakeSoundsAreTold) {
  struct Case {
    std::string_view script;
    bool names;
  } cases[] = {
      {"el.style.filter = 'alpha(opacity=50)';", true},
      {"el.style.filter\n\t='alpha(opacity=' + n + ')';", true},
      {"el.filters.alpha.opacity = 50;", true},
      {"if (el.style.filter == '') go();", true},
      // Markup or style with the filter that the file writes.
      {"document.write('<div style=\"FILTER: Alpha (Opacity=50)\">');", true},
      {"el.style.Filter = 'alpha(opacity=50)';", true},
      // The array method and the standard property's name alone are not the IE filter.
      {"var odd = list.filter(function (n) { return n % 2; });", false},
      {"var f = el.style.filter;", false},
      {"var alphabet = 'abc', alpha = 1;", false},
      {"el.style.Filter = f;", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ScriptNamesFilter(c.script), c.names) << c.script;
  const Case sounds[] = {
      {"var s = new Audio('a.wav');", true},
      {"s = new window.Audio\n", true},
      {"if (window.HTMLAudioElement) new AudioContext();", false},
      {"var myAudio = 1, Audio2 = 2; // audio", false},
  };
  for (const Case& c : sounds) EXPECT_EQ(ScriptNamesAudio(c.script), c.names) << c.script;

  // The prologue goes before the code, after a byte-order mark, and never before a directive.
  const std::string call(kFilterScriptPrologue), audio(kAudioScriptPrologue);
  struct Served {
    std::string script, served;
  } served[] = {
      {"el.filters.alpha.opacity = 5;", call + "el.filters.alpha.opacity = 5;"},
      {"\xEF\xBB\xBF\n el.style.filter = s;", "\xEF\xBB\xBF" + call + "\n el.style.filter = s;"},
      {"var odd = list.filter(f);", "var odd = list.filter(f);"},
      {" 'use strict'; el.style.filter = s;", " 'use strict'; el.style.filter = s;"},
      {"// fades\n/* menu */ \"use strict\"; el.filters", "// fades\n/* menu */ \"use strict\"; el.filters"},
      {"// fades\nel.filters", call + "// fades\nel.filters"},
      {std::string("e\0l.filters", 11), std::string("e\0l.filters", 11)},
      {"new Audio(s).play();", audio + "new Audio(s).play();"},
      {"el.filters; new Audio(s);", call + audio + "el.filters; new Audio(s);"},
      {"'use strict'; new Audio(s);", "'use strict'; new Audio(s);"},
  };
  for (const Served& c : served) EXPECT_EQ(WithScriptPrologue(c.script), c.served) << c.script;
}

}  // namespace
}  // namespace lumo
