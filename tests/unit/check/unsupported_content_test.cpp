// What a page holds that cannot work here is judged from the element as written: VBScript in
// either attribute, ActiveX controls without a stand-in, Java applets however they are written;
// JavaScript, Flash, the media players and plain objects are not findings.
#include "check/unsupported_content.h"

#include "check/legacy_content.h"

#include <gtest/gtest.h>

namespace lumo::check {
namespace {

struct Case {
  PageElement element;
  const char* what;  // nullptr: works here
  const char* detail;
};

TEST(UnsupportedContent, JudgesEachElementAsThePageWroteIt) {
  const Case cases[] = {
      {{"script", "VBScript"}, "VBScript", ""},
      {{"script", "", "text/vbscript", "", "", "", "tools.vbs"}, "VBScript", "tools.vbs"},
      {{"SCRIPT", " vbs "}, "VBScript", ""},
      {{"script", "JavaScript"}, nullptr, nullptr},
      {{"script", "", "text/javascript"}, nullptr, nullptr},
      {{"object", "", "", "clsid:12345678-1234-1234-1234-123456789abc"},
       "ActiveX control",
       "clsid:12345678-1234-1234-1234-123456789ABC"},
      {{"object", "", "", "CLSID:{166B1BCA-3F9C-11CF-8075-444553540000}"},
       "ActiveX control",
       "Shockwave Director (clsid:166B1BCA-3F9C-11CF-8075-444553540000)"},
      {{"object", "", "", "clsid:D27CDB6E-AE6D-11cf-96B8-444553540000"}, nullptr, nullptr},
      {{"object", "", "", "clsid:22D6F312-B0F6-11D0-94AB-0080C74C7E95"}, nullptr, nullptr},
      {{"object", "", "", "clsid:6BF52A52-394A-11d3-B153-00C04F79FAA6"}, nullptr, nullptr},
      {{"object", "", "text/css", "", "", "", "style.css"}, nullptr, nullptr},
      {{"object", "", "application/x-shockwave-flash", "", "", "", "a.swf"}, nullptr, nullptr},
      {{"applet", "", "", "", "", "Clock.class"}, "Java applet", "Clock.class"},
      {{"object", "", "application/x-java-applet;version=1.4", "", "", "", ""}, "Java applet", ""},
      {{"object", "", "", "java:Hello.class"}, "Java applet", ""},
      {{"object", "", "", "", "application/java", "Game.class"}, "Java applet", "Game.class"},
      {{"embed", "", "application/x-java-applet", "", "", "", "a.jar"}, "Java applet", "a.jar"},
      {{"embed", "", "audio/midi", "", "", "", "a.mid"}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    auto found = JudgePageElement(c.element);
    const std::string label = c.element.tag + " " + c.element.language + c.element.type + c.element.classId;
    if (!c.what) {
      EXPECT_FALSE(found) << label;
      continue;
    }
    ASSERT_TRUE(found) << label;
    EXPECT_EQ(found->what, c.what) << label;
    EXPECT_EQ(found->detail, c.detail) << label;
  }
}

// The checker's verdict on IE-only calls follows what the compatibility script gives.
TEST(UnsupportedContent, TheCheckerSaysWhichIeCallsWorkThroughTheLayer) {
  for (const char* name :
       {"attachEvent", "detachEvent", "showModalDialog", "showModelessDialog", "external.AddFavorite", "currentStyle",
        "createStyleSheet", "pixelLeft", "pixelHeight", "execScript", ".filters", "filter:alpha()", "createPopup"})
    EXPECT_STREQ(IeCallVerdict(name), kWorksThroughLayer) << name;
  EXPECT_STREQ(VbscriptVerdict(), kWillNotWork);
}

}  // namespace
}  // namespace lumo::check
