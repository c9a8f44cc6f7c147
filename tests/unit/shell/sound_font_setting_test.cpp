// The user's MidiSoundFont setting names the sound font MIDI music plays with.
#include <gtest/gtest.h>

#include "media/sound_font.h"
#include "shell_run_fixture.h"

namespace lumo::test {
namespace {

class SoundFontSettingTest : public ShellRunTest {
 protected:
  // The configured sound font is not part of the fixture and would stay set for later tests. The
  // base TearDown still has to run, as it restores the working directory.
  void TearDown() override {
    SetConfiguredSoundFont(std::nullopt);
    ShellRunTest::TearDown();
  }
};

TEST_F(SoundFontSettingTest, TheSettingNamesTheSoundFontOfTheRun) {
  config.Write("fonts/Arachno.sf2", "RIFF....sfbk");
  config.Write("home/lumo/registry.ini",
               "[lumo.ApplicationWorkParameters\\main]\nMidiSoundFont=" + config.Str() + "/fonts/Arachno.sf2\n");
  std::string during;
  // The name is asked for while the main window runs, when the setting must already be in force.
  WhenMainWindowRuns([&](CMainBrowserDlg&) { during = MidiSoundFont(); });
  CShellApp app(Options());
  app.InitInstance();
  EXPECT_EQ(during, config.Str() + "/fonts/Arachno.sf2");
}

}  // namespace
}  // namespace lumo::test
