// The media control's rules (FileName, AutoStart, PlayCount, Volume, Run, Pause, Stop and the
// player's notices) on a recording audio player.
#include "media/active_movie_player.h"

#include <gtest/gtest.h>

#include "fake_audio_player.h"
#include "framework/trace.h"
#include "media_test_folder.h"

namespace lumo {
namespace {

using test::FakeAudioPlayers;
using Log = std::vector<std::string>;

// The fixture's member order matters: control takes its factory from players and is destroyed
// before it, so the calls its destructor makes still have a log to go to. The folder is destroyed
// last, and with it goes the configured sound font.
class ActiveMoviePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { Trace::CaptureInMemory(); }

  // The calls since the last look.
  Log Calls() {
    // The slice starts at seen, so a bare Calls() drops the calls made while a test was being set
    // up. Clearing players.log by hand would leave seen past its end and break the iterator sum.
    Log calls(players.log.begin() + static_cast<long>(seen), players.log.end());
    seen = players.log.size();
    return calls;
  }
  // Searches the whole capture and keeps no position, unlike Calls(), so a line traced earlier in
  // the same capture matches as well.
  bool Traced(const std::string& fragment) {
    for (const auto& line : Trace::Captured())
      if (line.find(fragment) != std::string::npos) return true;
    return false;
  }

  test::MediaTestFolder folder;
  FakeAudioPlayers players;
  CActiveMoviePlayer control{players.Factory(), "music"};
  size_t seen = 0;
};

TEST_F(ActiveMoviePlayerTest, AutoStartPlaysAFreshFileWhetherSetBeforeOrAfterFileName) {
  control.SetFileName(folder.Path("MUSIC/theme.mid"));  // any letter case
  ASSERT_EQ(players.specs.size(), 1u);
  EXPECT_EQ(players.specs[0].role, "music");
  EXPECT_EQ(players.specs[0].soundFont, folder.Path("fonts/gm.sf2"));
  EXPECT_TRUE(players.specs[0].gatherBuffers);  // long playback: the cheaper output
  // The log holds the spelling found on disk, not the one asked for. Plays=1 and Volume=1 are the
  // control's defaults, handed over on every Open.
  EXPECT_EQ(Calls(), (Log{"Open " + folder.Uri("music/Theme.MID"), "Plays=1", "Volume=1"}));
  control.SetPlayCount(999);
  control.SetAutoStart(true);
  // The first Plays=999 is SetPlayCount passing the count on at once; the second belongs to the
  // start, which sets the count anew before Play.
  EXPECT_EQ(Calls(), (Log{"Plays=999", "Plays=999", "Play"}));

  // Once played, AutoStart does not start it again; a new file starts by itself.
  control.Stop();
  control.SetAutoStart(true);
  EXPECT_EQ(Calls(), (Log{"Stop"}));
  control.SetFileName(folder.Path("music/song.rmi"));
  // The count of 999 outlives the change of file: it is given once with the Open and again by the
  // automatic start.
  EXPECT_EQ(Calls(),
            (Log{"Close", "Open " + folder.Uri("music/song.rmi"), "Plays=999", "Volume=1", "Plays=999", "Play"}));
  EXPECT_EQ(players.specs.size(), 1u);  // one player for every file
}

TEST_F(ActiveMoviePlayerTest, RunFromStoppedCountsThePlaysAnewButNotAfterPause) {
  control.SetFileName(folder.Path("music/theme.mid"));
  control.SetPlayCount(3);
  Calls();
  control.Run();
  control.Run();  // already running: nothing
  control.Pause();
  control.Run();  // resumes: the count goes on
  // Four commands leave four calls, but not one each: the first Run makes two, the second none,
  // and the Run after Pause only a Play, because a Plays there would restart the count.
  EXPECT_EQ(Calls(), (Log{"Plays=3", "Play", "Pause", "Play"}));
  control.Stop();
  control.Pause();  // from stopped: counted anew
  EXPECT_EQ(Calls(), (Log{"Stop", "Plays=3", "Pause"}));
  control.SetPlayCount(0);  // below one plays once
  // The new count reaches the player at once, although the music is paused and nothing starts.
  EXPECT_EQ(Calls(), (Log{"Plays=1"}));
}

TEST_F(ActiveMoviePlayerTest, EndAndErrorLeaveTheMusicStoppedSoRunPlaysItAgain) {
  control.SetFileName(folder.Path("music/theme.mid"));
  control.SetPlayCount(2);
  control.Run();
  Calls();
  // The control answers the end with a Reset, which is the first entry in the log checked below.
  // If it did not count itself stopped as well, the next Run would pass for one already running
  // and log nothing.
  players.Last()->End();
  EXPECT_TRUE(Traced("\"ev\":\"media.end\""));
  control.Run();
  EXPECT_EQ(Calls(), (Log{"Reset", "Plays=2", "Play"}));
  // An error takes the same path as an end, and the player's own detail text must reach the trace.
  players.Last()->Fail(AudioFault::Undecodable, "midiparse: bad track");
  EXPECT_TRUE(Traced("midiparse: bad track"));
  control.Run();
  EXPECT_EQ(Calls(), (Log{"Reset", "Plays=2", "Play"}));
}

TEST_F(ActiveMoviePlayerTest, RefusedStateChangeIsTracedAndResets) {
  control.SetFileName(folder.Path("music/theme.mid"));
  // The fake still logs the Play it refuses, so the log shows the attempt followed by the
  // control's Reset.
  players.Last()->refuseChanges = true;
  Calls();
  control.Run();
  EXPECT_EQ(Calls(), (Log{"Plays=1", "Play", "Reset"}));
  EXPECT_TRUE(Traced("state change failed"));
  control.Run();  // still stopped, so it tries again
  EXPECT_EQ(Calls(), (Log{"Plays=1", "Play", "Reset"}));
}

TEST_F(ActiveMoviePlayerTest, WithoutAPlayableFileNothingPlays) {
  struct Case {
    const char* name;
    std::string path;
    const char* traced;
  };
  const Case cases[] = {
      {"missing file", folder.Path("music/gone.mid"), "file not found"},
      {"empty path", "", "file not found"},
      {"a folder", folder.Path("music"), "file not found"},
  };
  // One control goes through all the cases. No player may be built for any of them, so the
  // commands after SetFileName have to cope without one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases expect the same text, so the capture is begun again for each.
    Trace::CaptureInMemory();
    control.SetFileName(c.path);
    control.SetAutoStart(true);
    control.Run();
    control.Pause();
    control.Stop();
    EXPECT_TRUE(players.specs.empty());
    EXPECT_TRUE(Traced(c.traced));
  }
  // A player made earlier is unloaded and stays so.
  control.SetFileName(folder.Path("music/theme.mid"));
  Calls();
  control.SetFileName(folder.Path("music/gone.mid"));
  control.Run();
  // Close comes from the failed SetFileName. Neither the AutoStart left on by the loop nor the Run
  // adds a call, so the earlier file is not played in place of the missing one.
  EXPECT_EQ(Calls(), (Log{"Close"}));
}

TEST_F(ActiveMoviePlayerTest, AnOutputThatCannotBeBuiltIsTraced) {
  // Makes the factory refuse, so the file is found but there is no player to receive a call.
  players.refuse = true;
  control.SetFileName(folder.Path("music/theme.mid"));
  control.SetAutoStart(true);
  control.Run();
  EXPECT_TRUE(Traced("no output here"));
  EXPECT_TRUE(players.log.empty());
}

TEST_F(ActiveMoviePlayerTest, MidiWithoutASoundFontSaysSoInsteadOfPlaying) {
  // Both places a font could come from are closed: the configured path names a file the folder
  // never wrote, and the data directories point to a folder that does not exist. A font installed
  // on the machine therefore cannot change the result.
  SetConfiguredSoundFont(folder.Path("fonts/none.sf2"));
  ::setenv("XDG_DATA_DIRS", folder.Path("no-data").c_str(), 1);
  control.SetFileName(folder.Path("music/theme.mid"));
  control.SetAutoStart(true);
  ::unsetenv("XDG_DATA_DIRS");
  // The font is looked for before a player is built, so the factory was not even asked.
  EXPECT_TRUE(players.specs.empty());
  EXPECT_TRUE(Traced("no General MIDI sound font"));
  EXPECT_FALSE(Traced("plug-in"));
  // Sampled sound needs no sound font.
  control.SetFileName(folder.Path("sounds/click.wav"));
  EXPECT_EQ(players.specs.size(), 1u);
}

TEST_F(ActiveMoviePlayerTest, VolumeInHundredthsOfADecibelBecomesALinearGain) {
  // The gain is 10^(volume/2000): -2000 gives 10^-1 = 0.1 and -4000 gives 10^-2 = 0.01. At -10000
  // the formula would still give 0.00001, which the tolerance of 1e-9 tells apart from the exact 0
  // expected; above 0 the gain stays at 1.
  const std::pair<int, double> cases[] = {{0, 1.0},      {500, 1.0},    {-2000, 0.1},
                                          {-4000, 0.01}, {-10000, 0.0}, {-12000, 0.0}};
  for (auto [volume, gain] : cases) EXPECT_NEAR(CActiveMoviePlayer::GainOfVolume(volume), gain, 1e-9) << volume;
  control.SetVolume(-2000);  // before any file: applied to the first
  control.SetFileName(folder.Path("music/theme.mid"));
  EXPECT_EQ(Calls().back(), "Volume=0.1");
  control.SetVolume(0);
  EXPECT_EQ(Calls(), (Log{"Volume=1"}));
}

TEST_F(ActiveMoviePlayerTest, DestructionSilencesThePlayerBeforeItGoes) {
  {
    CActiveMoviePlayer other(players.Factory(), "page");
    other.SetFileName(folder.Path("sounds/click.wav"));
    Calls();
  }
  // The fixture's own control never loads a file here, so both entries belong to the one that left
  // its scope.
  EXPECT_EQ(Calls(), (Log{"Close", "destroyed"}));
  EXPECT_EQ(players.specs.back().role, "page");
}

}  // namespace
}  // namespace lumo
