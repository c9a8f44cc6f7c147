// Which sound font MIDI music is synthesised with, and the file URIs and kinds of sound files.
#include "media/sound_font.h"

#include <gtest/gtest.h>

#include "media/media_file.h"
#include "media_test_folder.h"

namespace lumo {
namespace {

class SoundFontTest : public ::testing::Test {
 protected:
  std::string Data(const std::string& name) { return folder.Path(name); }
  test::MediaTestFolder folder;
};

TEST_F(SoundFontTest, SettingsFirstThenTheSystemsDefaultThenAnyFontTheSynthesiserWouldFind) {
  // The form type in bytes 8 to 11, sfbk here, marks a RIFF file as a sound font; the dots fill
  // the four size bytes.
  const std::string font = "RIFF....sfbkLIST";
  folder.Write("a/sounds/sf2/Zeta.sf2", font);
  folder.Write("a/sounds/sf2/alpha.SF2", "not a sound font");  // passed over
  folder.Write("b/sounds/sf2/default-GM.sf2", font);
  folder.Write("c/sounds/sf3/default-GM.sf3", font);
  folder.Write("d/soundfonts/notes.txt", font);
  folder.Write("d/soundfonts/gm.sf3", font);
  // A RIFF file too, but of form type WAVE, so a check of the first four bytes alone would let it
  // pass.
  folder.Write("fonts/broken.sf2", "RIFF....WAVEfmt ");
  const std::vector<std::string> all = {Data("a"), Data("b"), Data("c"), Data("d")};
  struct Case {
    const char* name;
    std::optional<std::string> configured;
    std::vector<std::string> dirs;
    std::string path;
    // True where a message is expected; its wording is not compared.
    bool problem;
  };
  // Folder a comes first in the full list and holds only Zeta.sf2 as a usable font, yet b's
  // default-GM wins: the default name is sought in all folders before another font is taken from
  // one.
  const Case cases[] = {
      {"the settings' font", Data("fonts/gm.sf2"), all, Data("fonts/gm.sf2"), false},
      {"the default-GM alternative of any data folder before other fonts", std::nullopt, all,
       Data("b/sounds/sf2/default-GM.sf2"), false},
      {"an sf3 alternative", std::nullopt, {Data("a"), Data("c")}, Data("c/sounds/sf3/default-GM.sf3"), false},
      {"a missing configured font is passed over and said", Data("fonts/gone.sf2"), all,
       Data("b/sounds/sf2/default-GM.sf2"), true},
      {"so is one that is no sound font", Data("fonts/broken.sf2"), all, Data("b/sounds/sf2/default-GM.sf2"), true},
      {"the configured empty value counts as none",
       std::string(),
       {Data("b")},
       Data("b/sounds/sf2/default-GM.sf2"),
       false},
      {"else the first font by name", std::nullopt, {Data("a")}, Data("a/sounds/sf2/Zeta.sf2"), false},
      {"a font under soundfonts", std::nullopt, {Data("d")}, Data("d/soundfonts/gm.sf3"), false},
      {"none at all", std::nullopt, {Data("nothing")}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SoundFontChoice choice = ChooseSoundFont(c.configured, c.dirs);
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(!choice.problem.empty(), c.problem);
  }
}

TEST_F(SoundFontTest, TheProcessChoiceFollowsTheSettingAndTheEnvironment) {
  EXPECT_EQ(MidiSoundFont(), Data("fonts/gm.sf2"));
  folder.Write("share/sounds/sf2/default-GM.sf2", "RIFF....sfbk");
  ::setenv("XDG_DATA_DIRS", ("relative:" + Data("share")).c_str(), 1);
  // MidiSoundFont has answered once by now, so dropping the setting must also drop that earlier
  // choice. The search then follows XDG_DATA_DIRS, split at colons, and finds the font in share.
  SetConfiguredSoundFont(std::nullopt);
  EXPECT_EQ(MidiSoundFont(), Data("share/sounds/sf2/default-GM.sf2"));
  ::unsetenv("XDG_DATA_DIRS");
  EXPECT_EQ(SystemDataDirs(), (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
}

TEST_F(SoundFontTest, FileUrisAndKindsOfSoundFiles) {
  folder.Write("课文/a b#1%.wav", "RIFF\0\0\0\0WAVE");
  // The path is matched without regard to case, and the URI carries the spelling on disk. A bare #
  // would start a fragment and a bare % an escape, so b#1% becomes b%231%25.
  EXPECT_EQ(MediaFileUri(Data("课文/A B#1%.WAV")),
            "file://" + folder.root.string() + "/%E8%AF%BE%E6%96%87/a%20b%231%25.wav");
  // A folder, a missing file and an empty path each give no URI.
  EXPECT_EQ(MediaFileUri(Data("music")), std::nullopt);
  EXPECT_EQ(MediaFileUri(Data("gone.wav")), std::nullopt);
  EXPECT_EQ(MediaFileUri(""), std::nullopt);
  EXPECT_EQ(SniffMediaFile(Data("music/theme.mid")), MediaFileKind::Midi);
  EXPECT_EQ(SniffMediaFile(Data("music/song.rmi")), MediaFileKind::Midi);
  EXPECT_EQ(SniffMediaFile(Data("sounds/click.wav")), MediaFileKind::Wave);
  EXPECT_EQ(SniffMediaFile(Data("sounds/notes.txt")), MediaFileKind::Other);
  // A missing file is answered as Other, whatever its extension.
  EXPECT_EQ(SniffMediaFile(Data("gone.mid")), MediaFileKind::Other);
}

}  // namespace
}  // namespace lumo
