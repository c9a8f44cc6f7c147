// The GStreamer media control and MCI service playing real files into capture files: sound
// that really comes out, gapless loops, notifications on the UI thread, errors at open.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "controls/web_browser.h"
#include "framework/mci.h"
#include "framework/platform.h"
#include "framework/trace.h"
#include "framework/window.h"
#include "gst_audio.h"
#include "gst_media.h"
#include "media/missing_plugin.h"
#include "media/sound_player.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// The UI loop on the default GMainContext, as the GTK program runs it; the rest of the
// platform is not needed here.
class GLibLoop : public IUiLoop {
 public:
  // The task moves to the heap because it has to outlive this call. The idle source owns that
  // copy, and its destroy notify deletes it when the source goes, whether or not the task ever
  // ran. Neither lambda captures anything, which lets them convert to the C callbacks GLib takes.
  void Post(std::function<void()> task) override {
    auto* heap = new std::function<void()>(std::move(task));
    // Idle sources may be added from any thread and land on the default context. The default
    // priority, higher than the usual idle one, lets posted tasks take turns with ordinary sources
    // instead of waiting until those are quiet.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          // Makes the task one-shot: the source is removed, which also runs the destroy notify
          // that frees the copy.
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
  // `done` is asked before each blocking iteration, so a condition that already holds dispatches
  // nothing. A condition changed on another thread needs a Wakeup(), or the wait can go on
  // sleeping.
  void RunUntil(const std::function<bool()>& done) override {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
  }
  void Wakeup() override { g_main_context_wakeup(nullptr); }
  bool IsUiThread() const override { return std::this_thread::get_id() == ui_; }

 private:
  // Taken when the object is made, so the loop must be constructed on the thread that later
  // iterates the context.
  std::thread::id ui_ = std::this_thread::get_id();
};

// Registers itself as the process-wide platform for as long as it lives, so two must not overlap:
// the first to go would clear the pointer for both. Display() and Shell() return references and
// have nothing to refer to here, so reaching either ends the process.
class LoopOnlyPlatform : public IPlatform {
 public:
  LoopOnlyPlatform() { SetPlatform(this); }
  ~LoopOnlyPlatform() override { SetPlatform(nullptr); }
  IUiLoop& Loop() override { return loop; }
  std::unique_ptr<IWindowHost> CreateWindowHost(CWnd&, const WindowSpec&) override { return nullptr; }
  std::unique_ptr<CWebBrowser2> CreateBrowser(IWindowHost&, IWebBrowserEvents&, CWebBrowser2*) override {
    return nullptr;
  }
  std::unique_ptr<CActiveMovie3> CreateMediaPlayer() override { return CreateGstActiveMovie(); }
  IMci& Mci() override { return GstMci(); }
  IDisplayMode& Display() override { std::abort(); }
  IShell& Shell() override { std::abort(); }
  Size ScreenSize() override { return {1024, 768}; }
  // Answers at once, so no test waits for a reader; the texts are kept for tests that count or
  // search them.
  int MessageBox(CWnd*, const std::string& text, const std::string&, unsigned) override {
    boxes.push_back(text);
    return IDOK;
  }
  void MessageBeep(unsigned) override {}
  std::optional<std::string> SaveFileDialog(const SaveFileRequest&) override { return std::nullopt; }

  GLibLoop loop;
  std::vector<std::string> boxes;
};

// Iterates the main context until `done` or the timeout; answers `done()`.
bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // A steady clock keeps the deadline right even when the system time is changed during the test.
  auto end = std::chrono::steady_clock::now() + timeout;
  // The condition comes before the clock, so one that is already true succeeds even with a zero
  // timeout.
  while (!done() && std::chrono::steady_clock::now() < end) {
    // The iteration does not block, so the deadline is still checked when no source ever fires. It
    // returns FALSE when nothing was dispatched, and the short sleep then keeps the loop from
    // spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Asked once more because the loop may have ended on the deadline just as the last iteration
  // made it true. `done` must therefore bear being called repeatedly.
  return done();
}

void PumpFor(std::chrono::milliseconds time) {
  // The condition never holds, so the whole time passes. Unlike a plain sleep, this still delivers
  // posted tasks and notifications.
  Pump([] { return false; }, time);
}

// Matches the event name with its closing quote, so "media.end" is not found inside a longer name.
// An event of an earlier play also counts while its line is still captured.
bool Traced(const std::string& event) {
  for (const auto& line : Trace::Captured())
    if (line.find("\"ev\":\"" + event + "\"") != std::string::npos) return true;
  return false;
}

// Writes the lowest byte first whatever the host's byte order: 44100 is 0xAC44, so four bytes come
// out as 44 AC 00 00.
void PutLE(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// 16-bit stereo PCM of a 440 Hz tone.
std::vector<std::int16_t> Tone(int rate, double seconds) {
  std::vector<std::int16_t> pcm;
  // Frames, not samples: 44100 * 0.2 gives 8820 frames, which become 17640 samples because each
  // frame is pushed once per channel.
  int frames = static_cast<int>(rate * seconds);
  for (int i = 0; i < frames; ++i) {
    // The peak of 12000 stays well inside the 16-bit range, so nothing clips. In 0.2 seconds 440
    // Hz makes exactly 88 cycles, so a repeated tone joins its own start smoothly.
    auto s = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 440 * i / rate));
    pcm.push_back(s);
    pcm.push_back(s);
  }
  return pcm;
}

// `pcm` must hold whole stereo frames, left then right, since the header fields below are fixed
// for two 16-bit channels.
void WriteWav(const fs::path& path, int rate, const std::vector<std::int16_t>& pcm) {
  std::string data(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
  std::string wav = "RIFF";
  // The RIFF size counts what follows this field: 36 bytes of remaining header plus the samples.
  // For the 0.2 second tone that is 36 + 35280 = 35316.
  PutLE(wav, 36 + data.size(), 4);
  wav += "WAVEfmt ";
  PutLE(wav, 16, 4);
  PutLE(wav, 1, 2);  // PCM
  PutLE(wav, 2, 2);  // channels
  PutLE(wav, rate, 4);
  // Four bytes a frame, two channels of two bytes each, so 44100 Hz gives 176400 bytes a second.
  PutLE(wav, rate * 4, 4);  // byte rate
  PutLE(wav, 4, 2);         // block align
  PutLE(wav, 16, 2);        // bits
  wav += "data";
  PutLE(wav, data.size(), 4);
  wav += data;
  std::ofstream(path, std::ios::binary) << wav;
}

// A 68-byte MIDI file: four quarter-second notes on a piano.
void WriteMidi(const fs::path& path) {
  const unsigned char bytes[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,
                                 0,    0,    0,    1,    0,    0x60,            // format 0, 96 ticks
                                 'M',  'T',  'r',  'k',  0,    0,    0,    46,  //
                                 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,      // tempo 500000
                                 0x00, 0xC0, 0x00,                              // piano
                                 0x00, 0x90, 60,   100,  0x30, 0x80, 60,   0,   // C
                                 0x00, 0x90, 64,   100,  0x30, 0x80, 64,   0,   // E
                                 0x00, 0x90, 67,   100,  0x30, 0x80, 67,   0,   // G
                                 0x00, 0x90, 72,   100,  0x30, 0x80, 72,   0,   // C
                                 0x00, 0xFF, 0x2F, 0x00};
  // The track length 46 in the table is written by hand. It and this total must change together
  // when an event is added: 14 bytes of file header, 8 of track header and 46 of events make 68.
  static_assert(sizeof bytes == 68);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A file that does not exist reads as no samples instead of failing here, so the caller's size or
// loudness check is what reports it. An odd last byte is dropped by the halving.
std::vector<std::int16_t> ReadRaw(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

double Rms(const std::vector<std::int16_t>& samples) {
  // Without this an empty capture would divide zero by zero; 0 makes the callers' "louder than"
  // checks fail plainly.
  if (samples.empty()) return 0;
  double sum = 0;
  // Widened before multiplying, so the sum is kept in double and cannot overflow an int over
  // thousands of samples.
  for (auto s : samples) sum += double(s) * s;
  return std::sqrt(sum / samples.size());
}

// Receives MM_MCINOTIFY and notes the code and the thread it came on.
class NotifyWindow : public CWnd {
 public:
  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override {
    if (message == MM_MCINOTIFY) {
      codes.push_back(wParam);
      devices.push_back(static_cast<MCIDEVICEID>(lParam));
      // Once one notice arrives on another thread this stays false. It starts true, so it only
      // means something together with a check that a code did arrive.
      onUiThread = onUiThread && Platform().Loop().IsUiThread();
    }
    return 0;
  }
  std::vector<WPARAM> codes;
  std::vector<MCIDEVICEID> devices;
  bool onUiThread = true;
};

// Gives each test its own folder, sound files and capture sink. Objects local to a test body are
// gone before TearDown() deletes the folder, while `platform` outlives both.
class MediaPlatformTest : public ::testing::Test {
 protected:
  // Equals the rate in the sink's caps, so the tone needs no resampling and captures can be
  // compared with it sample for sample.
  static constexpr int kRate = 44100;

  void SetUp() override {
    dir = fs::temp_directory_path() / ("lumo-media-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left; old captures would otherwise
    // be appended to.
    fs::remove_all(dir);
    // The capital M matters: tests ask for "midi", so they also check that letter case is ignored.
    fs::create_directories(dir / "Midi");
    tone = Tone(kRate, 0.2);
    WriteWav(dir / "tone.wav", kRate, tone);
    WriteWav(dir / "low.wav", 22050, Tone(22050, 0.1));
    WriteMidi(dir / "Midi" / "Song.MID");
    std::ofstream(dir / "notes.txt") << "just some text, no sound at all\n";
    std::ofstream(dir / "broken.wav") << "RIFF\x10\0\0\0WAVEjunkjunkjunkjunk";
    // The tests find the movie's output in music.raw and the MCI devices' output in sound.raw, so
    // %r has to be replaced by those names. With append=true successive plays follow each other in
    // one file, which the loop and replay tests count on.
    std::string sink =
        "audio/x-raw,format=S16LE,rate=44100,channels=2 ! filesink location=" + dir.string() + "/%r.raw append=true";
    // The last argument overwrites the value a previous test left, which points into a folder that
    // has been deleted.
    setenv("LUMO_AUDIO_SINK", sink.c_str(), 1);
    Trace::CaptureInMemory();
  }

  void TearDown() override { fs::remove_all(dir); }

  // Only joins the names; it does not check that the file exists or that the case is right, and
  // several tests pass names that are deliberately off.
  std::string Path(const std::string& name) { return (dir / name).string(); }

  LoopOnlyPlatform platform;
  fs::path dir;
  std::vector<std::int16_t> tone;
};

TEST_F(MediaPlatformTest, MidiBackgroundMusicComesOutOfTheCaptureSink) {
  auto movie = CreateGstActiveMovie();
  // Written as titles write it: other letter case, backslash separator.
  movie->SetFileName(dir.string() + "\\midi\\song.mid");
  movie->SetAutoStart(true);
  movie->SetPlayCount(1);
  movie->SetVolume(0);
  // Also stops on an error, so a failed play is reported by the next line at once instead of after
  // ten seconds.
  ASSERT_TRUE(Pump([] { return Traced("media.end") || Traced("media.error"); }, std::chrono::seconds(10)));
  ASSERT_FALSE(Traced("media.error"));
  auto samples = ReadRaw(dir / "music.raw");
  // Four notes of 0x30 = 48 ticks, at 96 ticks to a half-second beat, last 0.25 seconds each. That
  // is about 88200 stereo samples; the check asks for more than 44100.
  EXPECT_GT(samples.size(), size_t(kRate * 2 * 0.5));  // the notes last one second
  // Silence of the right length would pass the size check, so the loudness is checked too.
  EXPECT_GT(Rms(samples), 300.0);
}

TEST_F(MediaPlatformTest, PlayCountLoopsWithoutAGap) {
  auto movie = CreateGstActiveMovie();
  movie->SetFileName(Path("tone.wav"));
  movie->SetAutoStart(true);
  movie->SetPlayCount(3);
  // Zero means no attenuation, so the samples must come through unchanged for the exact comparison
  // below.
  movie->SetVolume(0);
  ASSERT_TRUE(Pump([] { return Traced("media.end"); }, std::chrono::seconds(10)));
  auto samples = ReadRaw(dir / "music.raw");
  // Three times 17640 is 52920 samples. One frame of silence between plays, or one lost, changes
  // the count.
  ASSERT_EQ(samples.size(), tone.size() * 3);
  for (int play = 0; play < 3; ++play)
    EXPECT_TRUE(std::equal(tone.begin(), tone.end(), samples.begin() + play * tone.size())) << "play " << play;
}

TEST_F(MediaPlatformTest, VolumeAttenuatesAndStopRunPlaysAgainFromTheStart) {
  auto movie = CreateGstActiveMovie();
  movie->SetFileName(Path("tone.wav"));
  movie->SetVolume(-2000);  // 20 dB down: a tenth of the amplitude
  // Auto start was not asked for, so this call is what begins the play.
  movie->Run();
  ASSERT_TRUE(Pump([] { return Traced("media.end"); }, std::chrono::seconds(10)));
  auto once = ReadRaw(dir / "music.raw");
  ASSERT_EQ(once.size(), tone.size());
  EXPECT_NEAR(Rms(once) / Rms(tone), 0.1, 0.01);

  // Starts a fresh capture; the "media.end" of the first play would otherwise satisfy the next
  // wait immediately.
  Trace::CaptureInMemory();
  movie->Run();
  PumpFor(std::chrono::milliseconds(100));  // half the tone
  movie->Stop();
  movie->Run();
  ASSERT_TRUE(Pump([] { return Traced("media.end"); }, std::chrono::seconds(10)));
  // The stopped play was cut short; the one after Stop is whole.
  auto all = ReadRaw(dir / "music.raw");
  // The file still holds the first play. Adding part of the stopped one and a whole third gives
  // more than 35280 and fewer than 52920 samples.
  EXPECT_GT(all.size(), tone.size() * 2);
  EXPECT_LT(all.size(), tone.size() * 3);
}

TEST_F(MediaPlatformTest, MissingMusicFileStaysSilent) {
  auto movie = CreateGstActiveMovie();
  movie->SetFileName(Path("midi/none.mid"));
  movie->SetAutoStart(true);
  movie->SetPlayCount(999);
  movie->Run();
  movie->Pause();
  movie->Stop();
  // Nothing has iterated the main context, so the error must be traced by the calls themselves.
  // Run(), Pause() and Stop() must also bear having no file loaded.
  EXPECT_TRUE(Traced("media.error"));
  EXPECT_FALSE(fs::exists(dir / "music.raw"));
}

TEST_F(MediaPlatformTest, SoundPlaysAndSuccessArrivesOnTheUiThread) {
  NotifyWindow window;
  MCI_OPEN_PARMS open;
  // The file on disk is tone.wav, so the open has to find it without regard to letter case.
  open.lpstrElementName = Path("TONE.WAV");
  ASSERT_EQ(GstMci().SendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, &open), 0u);
  ASSERT_NE(open.wDeviceID, 0u);
  MCI_PLAY_PARMS play;
  play.dwCallback = window.GetSafeHwnd();
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(GstMci().SendCommand(open.wDeviceID, MCI_PLAY, MCI_NOTIFY, &play), 0u);
  ASSERT_TRUE(Pump([&] { return !window.codes.empty(); }, std::chrono::seconds(10)));
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(window.codes, (std::vector<WPARAM>{MCI_NOTIFY_SUCCESSFUL}));
  EXPECT_EQ(window.devices, (std::vector<MCIDEVICEID>{open.wDeviceID}));
  EXPECT_TRUE(window.onUiThread);
  EXPECT_GE(took, std::chrono::milliseconds(180));  // the capture runs in real time

  MCI_STATUS_PARMS status;
  status.dwItem = MCI_STATUS_MODE;
  EXPECT_EQ(GstMci().SendCommand(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM, &status), 0u);
  EXPECT_EQ(status.dwReturn, MCI_MODE_STOP);
  EXPECT_EQ(GstMci().SendCommand(open.wDeviceID, MCI_CLOSE, 0, nullptr), 0u);
  // A closed id is no longer valid, so a second close is refused rather than quietly accepted.
  EXPECT_EQ(GstMci().SendCommand(open.wDeviceID, MCI_CLOSE, 0, nullptr), MCIERR_INVALID_DEVICE_ID);
  PumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(window.codes.size(), 1u);  // nothing was pending at the close

  auto samples = ReadRaw(dir / "sound.raw");
  EXPECT_EQ(samples.size(), tone.size());
  EXPECT_GT(Rms(samples), 1000.0);
}

TEST_F(MediaPlatformTest, SequencerPlaysMidiAndRefusesOtherFiles) {
  NotifyWindow window;
  MCI_OPEN_PARMS open;
  open.deviceTypeId = MCI_DEVTYPE_SEQUENCER;
  open.lpstrElementName = Path("midi/song.mid");
  // The same flags serve both opens in this test, so only the kind of file can explain why the
  // second is refused.
  const std::uint32_t flags = MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT | MCI_WAIT;
  ASSERT_EQ(GstMci().SendCommand(0, MCI_OPEN, flags, &open), 0u);
  char info[64] = {};
  MCI_INFO_PARMS infoParams;
  infoParams.lpstrReturn = info;
  infoParams.dwRetSize = sizeof info;
  EXPECT_EQ(GstMci().SendCommand(open.wDeviceID, MCI_INFO, MCI_INFO_PRODUCT, &infoParams), 0u);
  EXPECT_NE(std::string(info).find("sequencer"), std::string::npos);
  MCI_PLAY_PARMS play;
  play.dwCallback = window.GetSafeHwnd();
  ASSERT_EQ(GstMci().SendCommand(open.wDeviceID, MCI_PLAY, MCI_NOTIFY, &play), 0u);
  ASSERT_TRUE(Pump([&] { return !window.codes.empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(window.codes, (std::vector<WPARAM>{MCI_NOTIFY_SUCCESSFUL}));
  EXPECT_GT(Rms(ReadRaw(dir / "sound.raw")), 300.0);
  GstMci().SendCommand(open.wDeviceID, MCI_CLOSE, 0, nullptr);

  MCI_OPEN_PARMS wave;
  wave.deviceTypeId = MCI_DEVTYPE_SEQUENCER;
  wave.lpstrElementName = Path("tone.wav");
  // The file exists and plays as a sound, but a sequencer takes only MIDI: the answer is an
  // invalid file, not a missing one.
  EXPECT_EQ(GstMci().SendCommand(0, MCI_OPEN, flags, &wave), MCIERR_INVALID_FILE);
}

TEST_F(MediaPlatformTest, OpenFailsForMissingAndUnplayableFiles) {
  struct Case {
    const char* file;
    // True where the exact code is checked. "Midi" exists but is a folder, and it must count as
    // not found like a name that is absent.
    bool missing;
  } cases[] = {{"gone.wav", true}, {"Midi", true}, {"notes.txt", false}, {"broken.wav", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    MCI_OPEN_PARMS open;
    open.lpstrElementName = Path(c.file);
    MCIERROR error = GstMci().SendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, &open);
    if (c.missing)
      EXPECT_EQ(error, MCIERR_FILE_NOT_FOUND);
    else
      EXPECT_NE(error, 0u);
    std::string text;
    // Whatever code an open fails with must have a text, since a caller may show it.
    EXPECT_TRUE(GstMci().GetErrorString(error, text));
    EXPECT_EQ(open.wDeviceID, 0u);
  }
  EXPECT_TRUE(Traced("sound.error"));
}

TEST_F(MediaPlatformTest, NewerCommandsSupersedeOrAbortThePendingNotification) {
  NotifyWindow first, second;
  MCI_OPEN_PARMS open;
  open.lpstrElementName = Path("tone.wav");
  ASSERT_EQ(GstMci().SendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, &open), 0u);
  MCI_PLAY_PARMS play;
  play.dwCallback = first.GetSafeHwnd();
  ASSERT_EQ(GstMci().SendCommand(open.wDeviceID, MCI_PLAY, MCI_NOTIFY, &play), 0u);
  play.dwCallback = second.GetSafeHwnd();
  // Playing again on the same device replaces the notification still pending, so the first window
  // is told it was superseded. The close then aborts the second. Nothing is pumped between the
  // commands, so the order does not depend on timing in the loop.
  ASSERT_EQ(GstMci().SendCommand(open.wDeviceID, MCI_PLAY, MCI_NOTIFY, &play), 0u);
  ASSERT_EQ(GstMci().SendCommand(open.wDeviceID, MCI_CLOSE, 0, nullptr), 0u);
  // Longer than the 200 ms tone, so a success notice that wrongly survived the close would have
  // time to arrive.
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(first.codes, (std::vector<WPARAM>{MCI_NOTIFY_SUPERSEDED}));
  EXPECT_EQ(second.codes, (std::vector<WPARAM>{MCI_NOTIFY_ABORTED}));
}

TEST_F(MediaPlatformTest, UnknownDevicesAndCommands) {
  MCI_GENERIC_PARMS generic;
  for (MCIDEVICEID id : {0u, 9999u})
    for (unsigned command : {MCI_PLAY, MCI_STOP, MCI_CLOSE, MCI_STATUS, MCI_INFO})
      EXPECT_EQ(GstMci().SendCommand(id, command, 0, &generic), MCIERR_INVALID_DEVICE_ID);
  MCI_OPEN_PARMS open;
  open.lpstrDeviceType = "laserdisc";
  EXPECT_EQ(GstMci().SendCommand(0, MCI_OPEN, MCI_OPEN_TYPE, &open), MCIERR_INVALID_DEVICE_NAME);
  EXPECT_EQ(GstMci().SendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, nullptr), MCIERR_NULL_PARAMETER_BLOCK);
  std::string text;
  EXPECT_FALSE(GstMci().GetErrorString(12345, text));
}

TEST_F(MediaPlatformTest, UnusableSinkFailsTheOpenAndSilencesTheMusic) {
  // The first sink names an element that does not exist and cannot be built. The second can be
  // built but has no folder to write its file in. The two must give different errors.
  struct Case {
    std::string sink;
    MCIERROR error;
  } cases[] = {{"no-such-element-anywhere", MCIERR_CANNOT_LOAD_DRIVER},
               {"filesink location=" + dir.string() + "/no/such/dir/x.raw", MCIERR_HARDWARE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sink);
    setenv("LUMO_AUDIO_SINK", c.sink.c_str(), 1);
    MCI_OPEN_PARMS open;
    open.lpstrElementName = Path("tone.wav");
    EXPECT_EQ(GstMci().SendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, &open), c.error);

    Trace::CaptureInMemory();
    auto movie = CreateGstActiveMovie();
    movie->SetFileName(Path("tone.wav"));
    movie->SetAutoStart(true);
    // Unlike the missing-file test this pumps, so the error may also arrive through the main loop.
    EXPECT_TRUE(Pump([] { return Traced("media.error"); }, std::chrono::seconds(5)));
  }
}

// The sound player on the real service: two sounds in quick succession leave only the
// second playing; the first one's notice says it was aborted.
TEST_F(MediaPlatformTest, SoundPlayerReplacesASoundStillPlaying) {
  NotifyWindow window;
  CSoundPlayer player;
  // Closing a player that has nothing open must do no harm.
  player.Close();
  ASSERT_EQ(player.Play(window.GetSafeHwnd(), Path("tone.wav")), 0u);
  // A quarter of the 200 ms tone, so the first sound is still playing when it is closed.
  PumpFor(std::chrono::milliseconds(50));
  player.Close();
  // This file is 22050 Hz, so it also has to be converted to the sink's rate.
  ASSERT_EQ(player.Play(window.GetSafeHwnd(), Path("low.wav")), 0u);
  ASSERT_TRUE(Pump([&] { return window.codes.size() == 2; }, std::chrono::seconds(10)));
  EXPECT_EQ(window.codes, (std::vector<WPARAM>{MCI_NOTIFY_ABORTED, MCI_NOTIFY_SUCCESSFUL}));
  EXPECT_TRUE(platform.boxes.empty());
  player.Close();

  // A failed Play() both returns the error and tells the reader, here with the first and only box.
  EXPECT_NE(player.Play(window.GetSafeHwnd(), Path("nothing.wav")), 0u);
  EXPECT_EQ(platform.boxes.size(), 1u);
}

// A sound, then the background music started from its notification on the same player, as
// the main window does while the music is enabled: both land one after the other in the
// appended capture.
TEST_F(MediaPlatformTest, SoundFollowedByMusicFillOneAppendedCapture) {
  struct Looper : CWnd {
    LRESULT WindowProc(unsigned message, WPARAM code, LPARAM) override {
      if (message != MM_MCINOTIFY) return 0;
      codes.push_back(code);
      // The code is stored before this test, so a size of 1 means the first notice. Without that
      // limit the music's own success would start it again and again.
      if (code == MCI_NOTIFY_SUCCESSFUL && codes.size() == 1) {
        player->Close();
        player->Play(GetSafeHwnd(), music);
      }
      return 0;
    }
    // Not owned. The test declares the player before the window, so it outlives this pointer.
    CSoundPlayer* player = nullptr;
    std::string music;
    std::vector<WPARAM> codes;
  };
  CSoundPlayer player;
  Looper window;
  window.player = &player;
  window.music = dir.string() + "/midi\\song.mid";
  ASSERT_EQ(player.Play(window.GetSafeHwnd(), Path("tone.wav")), 0u);
  ASSERT_TRUE(Pump([&] { return window.codes.size() == 2; }, std::chrono::seconds(10)));
  EXPECT_EQ(window.codes, (std::vector<WPARAM>{MCI_NOTIFY_SUCCESSFUL, MCI_NOTIFY_SUCCESSFUL}));
  player.Close();

  auto samples = ReadRaw(dir / "sound.raw");
  // kRate counts samples here, which is half a second of stereo: the capture must exceed 17640 +
  // 44100 = 61740.
  ASSERT_GT(samples.size(), tone.size() + kRate);  // the tone, then a second of music
  EXPECT_TRUE(std::equal(tone.begin(), tone.end(), samples.begin()));
  EXPECT_GT(Rms(std::vector<std::int16_t>(samples.begin() + tone.size(), samples.end())), 300.0);
}

// A stream that needs a plug-in that is not installed (here the WAV demuxer, ranked out of use)
// fails naming it, and the reader is told which plug-in, once, for the file that needed it.
TEST_F(MediaPlatformTest, AMissingPluginIsNamedInTheErrorAndToldOnce) {
  gst::EnsureInitialized();
  // The lookup returns a reference of its own, which is released after the loop.
  GstPluginFeature* wavparse = gst_registry_lookup_feature(gst_registry_get(), "wavparse");
  ASSERT_NE(wavparse, nullptr);
  // The registry is shared by the whole process, so the rank is kept and put back; later tests
  // need the demuxer again.
  const guint rank = gst_plugin_feature_get_rank(wavparse);
  gst_plugin_feature_set_rank(wavparse, GST_RANK_NONE);
  // Forgets what was reported earlier in this process, so the count of boxes begins at nothing.
  ResetMissingPluginReports();
  // The second round plays the same file: it must trace the missing plug-in again but not show
  // another box.
  for (int play = 0; play < 2; ++play) {
    Trace::CaptureInMemory();
    auto movie = CreateGstActiveMovie();
    movie->SetFileName(Path("tone.wav"));
    movie->SetAutoStart(true);
    EXPECT_TRUE(Pump([] { return Traced("media.missing_plugin"); }, std::chrono::seconds(10))) << "play " << play;
    PumpFor(std::chrono::milliseconds(50));
  }
  // Restored before the ASSERT below, which would leave the test early on failure.
  gst_plugin_feature_set_rank(wavparse, rank);
  gst_object_unref(wavparse);
  ResetMissingPluginReports();
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_NE(platform.boxes[0].find("tone.wav"), std::string::npos) << platform.boxes[0];
  EXPECT_NE(platform.boxes[0].find("gstreamer1.0-plugins-good"), std::string::npos) << platform.boxes[0];
}

}  // namespace
}  // namespace lumo
