// Page sounds: how an element's attributes ask its sound to play, and that each sound plays
// through a control of its own and stops when its document is left or the element goes.
#include "media/page_sounds.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "framework/trace.h"

namespace lumo::test {
namespace {

// One row of the table below. The name ends the generated test's name, so it has to be unique and
// keep to letters, digits and underscores, as gtest requires.
struct SettingsCase {
  std::string name;
  std::string tag;
  std::map<std::string, std::string> attributes;
  // Filled by position in the rows: {true, 3, 0, true} reads autoStart, playCount 3, volume 0,
  // hidden.
  PageSoundSettings expected;
};
// gtest finds this by argument-dependent lookup, so it stays in the namespace of SettingsCase;
// without it a failing row would be printed as raw bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class PageSoundSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(PageSoundSettingsTest, AttributesAsWritten) {
  const SettingsCase& c = GetParam();
  PageSoundSettings s = ReadPageSoundSettings(c.tag, c.attributes);
  EXPECT_EQ(s.autoStart, c.expected.autoStart);
  EXPECT_EQ(s.playCount, c.expected.playCount);
  EXPECT_EQ(s.volume, c.expected.volume);
  EXPECT_EQ(s.hidden, c.expected.hidden);
}

constexpr int kForever = kPageSoundForever;

// Volumes end up in hundredths of a decibel, from 0 for full down to -10000. A percentage p
// becomes 2000 * log10(p / 100): 50 gives -602 and 10 gives -2000, while 0, which has no
// logarithm, gets the floor. A negative embed volume is taken as hundredths of a decibel already,
// so -300 stays. Zero differs by attribute: loop=0 on bgsound plays once, playcount=0 on object
// repeats for ever. A bare hidden attribute has an empty value and still hides.
INSTANTIATE_TEST_SUITE_P(
    Elements, PageSoundSettingsTest,
    ::testing::Values(
        SettingsCase{"bgsound_plain", "bgsound", {{"src", "a.mid"}}, {true, 1, 0, true}},
        SettingsCase{"bgsound_infinite", "bgsound", {{"loop", "INFINITE"}}, {true, kForever, 0, true}},
        SettingsCase{"bgsound_minus_one", "bgsound", {{"loop", "-1"}}, {true, kForever, 0, true}},
        SettingsCase{"bgsound_three", "bgsound", {{"loop", "3"}}, {true, 3, 0, true}},
        SettingsCase{"bgsound_zero_once", "bgsound", {{"loop", "0"}}, {true, 1, 0, true}},
        SettingsCase{"bgsound_volume_db", "bgsound", {{"volume", "-600"}}, {true, 1, -600, true}},
        SettingsCase{"bgsound_volume_clamped", "bgsound", {{"volume", "-20000"}}, {true, 1, -10000, true}},
        // bgsound has no autostart: it always plays.
        SettingsCase{"bgsound_ignores_autostart", "bgsound", {{"autostart", "false"}}, {true, 1, 0, true}},
        SettingsCase{"embed_defaults", "embed", {{"src", "a.wav"}}, {true, 1, 0, false}},
        SettingsCase{"embed_autostart_false", "embed", {{"autostart", "false"}}, {false, 1, 0, false}},
        SettingsCase{"embed_autostart_zero", "embed", {{"autostart", "0"}}, {false, 1, 0, false}},
        SettingsCase{"embed_autoplay_false", "embed", {{"autoplay", "false"}}, {false, 1, 0, false}},
        SettingsCase{"embed_loop_true", "embed", {{"loop", "true"}}, {true, kForever, 0, false}},
        SettingsCase{"embed_loop_false", "embed", {{"loop", "false"}}, {true, 1, 0, false}},
        SettingsCase{"embed_loop_number", "embed", {{"loop", "2"}}, {true, 2, 0, false}},
        SettingsCase{"object_playcount", "object", {{"playcount", "4"}}, {true, 4, 0, false}},
        SettingsCase{"object_playcount_zero_repeats", "object", {{"playcount", "0"}}, {true, kForever, 0, false}},
        SettingsCase{"embed_volume_full", "embed", {{"volume", "100"}}, {true, 1, 0, false}},
        SettingsCase{"embed_volume_half", "embed", {{"volume", "50"}}, {true, 1, -602, false}},
        SettingsCase{"embed_volume_percent_sign", "embed", {{"volume", "10%"}}, {true, 1, -2000, false}},
        SettingsCase{"embed_volume_silent", "embed", {{"volume", "0"}}, {true, 1, -10000, false}},
        SettingsCase{"embed_volume_db", "embed", {{"volume", "-300"}}, {true, 1, -300, false}},
        SettingsCase{"embed_hidden", "embed", {{"hidden", "true"}}, {true, 1, 0, true}},
        SettingsCase{"embed_hidden_bare", "embed", {{"hidden", ""}}, {true, 1, 0, true}},
        SettingsCase{"embed_hidden_false", "embed", {{"hidden", "false"}}, {true, 1, 0, false}},
        SettingsCase{"embed_zero_size", "embed", {{"width", "0"}, {"height", "0"}}, {true, 1, 0, true}}),
    [](const auto& info) { return info.param.name; });

class PageSoundsTest : public ::testing::Test {
 protected:
  void SetUp() override { Trace::CaptureInMemory(); }

  // The factory keeps a pointer to the fixture, so the sounds must not outlive it; each test holds
  // them in a local.
  CPageSounds MakeSounds() {
    return CPageSounds([this] {
      ++made;
      return std::make_unique<FakeMediaPlayer>(log);
    });
  }

  // The tag is fixed to bgsound, so a volume given here is in hundredths of a decibel, not a
  // percentage.
  static PageSoundReport Report(const std::string& doc, const std::string& element, const std::string& src,
                                std::map<std::string, std::string> attributes = {}) {
    return {doc, element, "file:///title/page.htm", "bgsound", src, std::move(attributes)};
  }

  // Shared by every player the factory makes, so the order of calls across several sounds can be
  // checked as well.
  std::vector<std::string> log;
  // Counts factory calls, which tells a refused source from a control that was made and dropped
  // again.
  int made = 0;
};

TEST_F(PageSoundsTest, ASoundPlaysWithItsSettingsThroughAControlOfItsOwn) {
  CPageSounds sounds([this] {
    ++made;
    return std::make_unique<FakeMediaPlayer>(log);
  });
  sounds.Add(Report("d1", "1", "file:///title/midi/a%20b.mid", {{"loop", "infinite"}, {"volume", "-500"}}));
  EXPECT_EQ(made, 1);
  // Comparing the whole log fixes the order too: volume before file name, AutoStart last. The
  // address has become a path, with the scheme dropped and %20 decoded to a space.
  EXPECT_EQ(log, (std::vector<std::string>{"Volume=-500", "FileName=/title/midi/a b.mid",
                                           "PlayCount=" + std::to_string(kPageSoundForever), "AutoStart=true"}));
  sounds.Add(Report("d1", "2", "file:///title/ding.wav"));
  EXPECT_EQ(made, 2) << "every sound has a control of its own";
  EXPECT_EQ(sounds.Count(), 2u);
}

TEST_F(PageSoundsTest, SoundsStopWhenTheirDocumentIsLeftAndOnlyThen) {
  CPageSounds sounds = MakeSounds();
  sounds.Add(Report("top", "1", "file:///title/a.mid"));
  // Element 1 exists in both documents. Were sounds keyed by the element alone, this one would
  // replace the top document's, and leaving the frame would give a count of 0, not 1.
  sounds.Add(Report("frame", "1", "file:///title/b.wav"));
  sounds.Add(Report("frame", "2", "file:///title/c.wav"));
  log.clear();
  sounds.DocumentLeft("frame");
  EXPECT_EQ(log, (std::vector<std::string>{"Stop", "Stop"}));
  EXPECT_EQ(sounds.Count(), 1u) << "the other document's sound plays on";
  log.clear();
  sounds.StopAll("page left");
  EXPECT_EQ(log, (std::vector<std::string>{"Stop"}));
  EXPECT_EQ(sounds.Count(), 0u);
}

TEST_F(PageSoundsTest, MethodsOfTheElementDriveItsSound) {
  CPageSounds sounds = MakeSounds();
  sounds.Add(Report("d", "7", "file:///title/a.wav", {{"autostart", "false"}}));
  sounds.Add(Report("d", "8", "file:///title/b.wav"));
  log.clear();
  sounds.Command("d", "7", "play");
  sounds.Command("d", "7", "pause");
  sounds.Command("d", "7", "stop");
  sounds.Command("other", "7", "play");  // another document's element: nothing
  EXPECT_EQ(log, (std::vector<std::string>{"Run", "Pause", "Stop"}));
  log.clear();
  // Unlike stop, remove also gives up the sound: the count falls from 2 to 1.
  sounds.Command("d", "8", "remove");
  EXPECT_EQ(log, (std::vector<std::string>{"Stop"}));
  EXPECT_EQ(sounds.Count(), 1u);
}

TEST_F(PageSoundsTest, AReportForAKnownElementReplacesItsSound) {
  CPageSounds sounds = MakeSounds();
  sounds.Add(Report("d", "1", "file:///title/a.wav"));
  log.clear();
  sounds.Add(Report("d", "1", "file:///title/b.wav"));
  // An assert, since front() on an empty vector is undefined. Only the first entry matters: the
  // old sound stops before the new one is set up.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "Stop");
  EXPECT_EQ(sounds.Count(), 1u);
}

TEST_F(PageSoundsTest, OnlyFilesArePlayed) {
  CPageSounds sounds = MakeSounds();
  // Each address doubles as the element's id, so no report replaces another. The last would decode
  // to a path with a NUL byte, which a C string would cut to /title/a.
  for (const char* src : {"http://example.invalid/a.mid", "file://otherhost/a.mid", "data:audio/wav;base64,AA", "",
                          "file:///title/a%00.wav"})
    sounds.Add(Report("d", src, src));
  EXPECT_EQ(made, 0);
  EXPECT_EQ(sounds.Count(), 0u);
}

TEST_F(PageSoundsTest, SoundsStopWhenTheirOwnerGoes) {
  {
    // The inner scope destroys the sounds while the fixture's log lives on to be read.
    CPageSounds sounds = MakeSounds();
    sounds.Add(Report("d", "1", "file:///title/a.wav"));
    log.clear();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"Stop"}));
}

}  // namespace
}  // namespace lumo::test
