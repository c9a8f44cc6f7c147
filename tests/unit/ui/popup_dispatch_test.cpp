// The popup's command links, its results, hand-back to the opener, nesting (with its cap),
// addresses sent from outside (WM_COPYDATA), sound notices, right clicks and highlighting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "framework/mci.h"
#include "popup_test_fixture.h"

namespace lumo::test {
namespace {

// ---- Results ----------------------------------------------------------------------------

struct ResultCase {
  // One way for a popup to end. In the rows, result 1 comes with a page for the opener, while
  // result 2 leaves the page as it was.
  const char* name;
  int handBack;
  // Receives the popup and the platform as arguments because the table is built outside any
  // fixture. It runs as a step while the popup is open.
  std::function<void(CPopupBrowserDlg&, FakePlatform&)> act;
  int result;
  const char* page;  // "" : unchanged
};

// The MAINPOPUP: rows lose the leading four letters and keep the rest as written, so
// MainPopup:1.2.B.htm becomes Popup:1.2.B.htm for the opener. They end even a popup that does not
// hand back. With hand-back on, ordinary, POPUP: and NEWWIN: links end the popup too, with their
// text unchanged.
const ResultCase kResults[] = {
    {"mainpopup", 0,
     [](CPopupBrowserDlg& p, FakePlatform&) { PopupTest::BrowserOf(p).Click("mainpopup:400.300.a.htm"); }, 1,
     "popup:400.300.a.htm"},
    {"mainpopup_in_hand_back_popup", 1,
     [](CPopupBrowserDlg& p, FakePlatform&) { PopupTest::BrowserOf(p).Click("MainPopup:1.2.B.htm"); }, 1,
     "Popup:1.2.B.htm"},
    {"ordinary_link_handed_back", 1,
     [](CPopupBrowserDlg& p, FakePlatform&) { PopupTest::BrowserOf(p).Click("file:///D:/t/Chapter2/C_01.htm"); }, 1,
     "file:///D:/t/Chapter2/C_01.htm"},
    {"popup_link_handed_back", 1,
     [](CPopupBrowserDlg& p, FakePlatform&) { PopupTest::BrowserOf(p).Click("popup:300.200.x.htm"); }, 1,
     "popup:300.200.x.htm"},
    {"newwin_link_handed_back", 1,
     [](CPopupBrowserDlg& p, FakePlatform&) { PopupTest::BrowserOf(p).Click("NEWWIN:300.200.x.htm"); }, 1,
     "NEWWIN:300.200.x.htm"},
    {"quit", 1, [](CPopupBrowserDlg& p, FakePlatform&) { PopupTest::BrowserOf(p).Click("quit:"); }, 2, ""},
    {"escape", 0, [](CPopupBrowserDlg& p, FakePlatform& f) { f.HostOf(p)->PressKey(VK_ESCAPE); }, 2, ""},
    {"enter", 1, [](CPopupBrowserDlg& p, FakePlatform& f) { f.HostOf(p)->PressKey(VK_RETURN); }, 2, ""},
    {"close_request", 0, [](CPopupBrowserDlg& p, FakePlatform& f) { f.HostOf(p)->RequestClose(); }, 2, ""},
};

// Puts the row's name into failure messages.
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class PopupResultTest : public PopupTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(PopupResultTest, EndsWithResultAndPage) {
  const ResultCase& c = GetParam();
  CPopupBrowserDlg popup;
  Configure(popup, c.handBack != 0);
  // Kept before the run, because popup.page may have changed by the time it is compared.
  const std::string first = popup.request.page;
  int result = Run(popup, {[&] { c.act(popup, platform); }});
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(popup.page, *c.page ? std::string(c.page) : first);
}

INSTANTIATE_TEST_SUITE_P(Cases, PopupResultTest, ::testing::ValuesIn(kResults),
                         [](const ::testing::TestParamInfo<ResultCase>& info) { return info.param.name; });

// A click that answers true means the load went ahead inside the popup. NEWWIN2: shows that the
// keyword has to match whole, as a mere prefix test would take the link for NEWWIN: and cancel it.
TEST_F(PopupTest, PopupWithoutHandBackFollowsOrdinaryLinksItself) {
  CPopupBrowserDlg popup;
  Configure(popup, false);
  int result = Run(popup, {[&] {
                             EXPECT_TRUE(BrowserOf(popup).Click("file:///D:/t/b.htm"));
                             EXPECT_TRUE(BrowserOf(popup).Click("NEWWIN2:400.300.c.htm"));  // not a popup keyword
                             EXPECT_TRUE(popup.IsRunning());
                           },
                           [&] { BrowserOf(popup).Click("QUIT:"); }});
  // Result 2 comes from the QUIT: link of the second step; the two links before it left the popup
  // running.
  EXPECT_EQ(result, 2);
}

// ---- Dispatch rows acting on the music state --------------------------------------------

struct MusicCase {
  // One link with the music flags before and after it. Both flags are listed in the same order
  // each time, musicOn first.
  const char* name;
  const char* url;
  int musicOn, musicEnabled;        // before
  int musicOnAfter, enabledAfter;   // after
  std::vector<unsigned> sequencer;  // commands sent to the sequencer channel
  std::vector<std::string> media;   // the main window's media control: indicator refreshes and 2005
  // True when the link is a command that must not load as a page.
  bool cancelled;
};

// A disabled PLAYMIDI: still stops the sequencer, but does not play and leaves musicOn at 0. The
// order matters in midiclose: it starts with the flags 1 and 0, the refresh raises musicEnabled to
// 1 and logs Run, then the stop lowers musicOn, which ends at 0 and 1. BACKMUSIC: is no command in
// a popup, so it loads like any page.
const MusicCase kMusic[] = {
    {"playmidi_enabled", "playmidi:song.mid", 1, 1, 1, 1, {MCI_STOP, MCI_PLAY}, {}, true},
    {"playmidi_disabled", "PLAYMIDI:song.mid", 1, 0, 0, 0, {MCI_STOP}, {}, true},
    {"miditoggle_off", "miditoggle:", 1, 1, 0, 0, {MCI_STOP}, {"Pause"}, true},
    {"miditoggle_on", "MIDITOGGLE:", 0, 0, 1, 1, {MCI_PLAY}, {"Run"}, true},
    {"midigoon", "MidiGoOn:", 0, 0, 1, 1, {MCI_PLAY}, {}, true},
    {"midistop", "MIDISTOP:", 1, 1, 0, 0, {MCI_STOP}, {}, true},
    // From here on the indicator is refreshed first (music on: enabled := 1, Run).
    {"midiclose", "MIDICLOSE:", 1, 0, 0, 1, {MCI_STOP}, {"Run"}, true},
    {"ordinary_page", "file:///D:/t/b.htm", 1, 0, 1, 1, {}, {"Run"}, false},
    {"ordinary_page_music_off", "file:///D:/t/b.htm", 0, 1, 0, 0, {}, {"Pause"}, false},
    {"main_window_keyword_is_ordinary", "BACKMUSIC:x.mid", 1, 1, 1, 1, {}, {"Run"}, false},
};

void PrintTo(const MusicCase& c, std::ostream* os) { *os << c.name; }

class PopupMusicTest : public PopupTest, public ::testing::WithParamInterface<MusicCase> {};

// The flags and logs are prepared inside the step, with the popup already open, so that what
// opening it does to the music cannot disturb the row.
TEST_P(PopupMusicTest, ActsOnSequencerAndFlags) {
  const MusicCase& c = GetParam();
  CPopupBrowserDlg popup;
  Configure(popup, false);
  bool loaded = false;
  Run(popup, {[&] {
        // Both logs are emptied so that they hold nothing but the effects of the one click.
        platform.mci.calls.clear();
        platform.mediaLog.clear();
        main.session.music.musicOn = c.musicOn;
        main.session.music.musicEnabled = c.musicEnabled;
        loaded = BrowserOf(popup).Click(c.url);
        // Message 2005 has been handled by the time the link returns.
        EXPECT_EQ(platform.mediaLog, c.media);
        EXPECT_EQ(MciCommands(), c.sequencer);
        EXPECT_EQ(main.session.music.musicOn, c.musicOnAfter);
        EXPECT_EQ(main.session.music.musicEnabled, c.enabledAfter);
        EXPECT_TRUE(popup.IsRunning());
        BrowserOf(popup).Click("QUIT:");
      }});
  // The browser answers true for a load that goes ahead, the opposite of cancelled. Rows that load
  // make no claim about a command in the trace.
  EXPECT_EQ(loaded, !c.cancelled);
  if (c.cancelled) {
    EXPECT_TRUE(Traced("popup.command", "\"outcome\":\"executed\""));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PopupMusicTest, ::testing::ValuesIn(kMusic),
                         [](const ::testing::TestParamInfo<MusicCase>& info) { return info.param.name; });

// ---- PLAYWAVE:, DOMAIN:, RUNEXE: -----------------------------------------------------------

TEST_F(PopupTest, PlaywaveResolvesAgainstMainPageAndPlaysWithPopupAsReceiver) {
  // Devices are numbered from 7 as they are opened: 7 for the first sound, 8 for the second and 9
  // for the background music. The notices below depend on these numbers.
  MCIDEVICEID next = 7;
  // Opening hands out the next number through the parameter block. Stopping reports an invalid
  // device, so the test also shows that a failed stop does not keep the sound from playing.
  platform.mci.handler = [&](MCIDEVICEID, unsigned command, std::uint32_t, void* params) -> MCIERROR {
    if (command == MCI_OPEN) static_cast<MCI_OPEN_PARMS*>(params)->wDeviceID = next++;
    return command == MCI_STOP ? MCIERR_INVALID_DEVICE_ID : 0;
  };
  main.session.music.backgroundMusicPath = "D:\\t\\midi\\bg.mid";
  main.session.music.musicEnabled = true;
  CPopupBrowserDlg popup;
  Configure(popup, true);
  // Taken before the run, because a notice is sent to this handle again after the popup has
  // closed.
  HWND popupHwnd = popup.GetSafeHwnd();
  Run(popup, {[&] {
        platform.mci.calls.clear();
        EXPECT_FALSE(BrowserOf(popup).Click("PLAYWAVE:../snd/a.wav"));
        EXPECT_TRUE(popup.IsRunning());
        // The stop for the music comes first, then the sound is opened and played. The indexes
        // below follow this order, so calls[1] is the open and calls[2] the play.
        ASSERT_EQ(MciCommands(), (std::vector<unsigned>{MCI_STOP, MCI_OPEN, MCI_PLAY}));
        EXPECT_EQ(platform.mci.calls[1].element, "D:\\t\\snd\\a.wav");
        EXPECT_EQ(platform.mci.calls[2].device, 7u);
        EXPECT_EQ(platform.mci.calls[2].callback, popupHwnd);
        EXPECT_EQ(main.session.music.musicOn, 0);

        // A second sound closes the first before it opens.
        platform.mci.calls.clear();
        BrowserOf(popup).Click("playwave:b.wav");
        // The close now sits between stop and open, which moves the open to calls[2].
        ASSERT_EQ(MciCommands(), (std::vector<unsigned>{MCI_STOP, MCI_CLOSE, MCI_OPEN, MCI_PLAY}));
        EXPECT_EQ(platform.mci.calls[2].element, "D:\\t\\unit1\\b.wav");

        // The sound ends: the popup hands the notice to the main window's player, which starts
        // the background music with the popup as receiver.
        platform.mci.calls.clear();
        // Carries 8, the device of the second sound. The message is posted, so nothing has
        // happened yet when this call returns.
        CWnd::PostMessage(popupHwnd, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 8);
        // Queued behind the notice, so these checks run once the notice has been handled. Checking
        // directly after the post would find an empty log.
        platform.loop.Post([&] {
          ASSERT_EQ(MciCommands(), (std::vector<unsigned>{MCI_CLOSE, MCI_OPEN, MCI_PLAY}));
          EXPECT_EQ(platform.mci.calls[1].element, "D:\\t\\midi\\bg.mid");
          EXPECT_EQ(platform.mci.calls[2].callback, popupHwnd);
          BrowserOf(popup).Click("QUIT:");
        });
      }});
  // A notice for the closed popup is lost (the opener has not even destroyed it yet).
  main.session.music.musicEnabled = true;
  // Music is enabled again and the log emptied, so the closed popup is what keeps the notice for
  // device 9 from starting anything.
  platform.mci.calls.clear();
  CWnd::PostMessage(popupHwnd, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 9);
  platform.loop.RunPending();
  EXPECT_TRUE(platform.mci.calls.empty());
}

TEST_F(PopupTest, DomainSendsMainWindowToPageAndStaysOpen) {
  CPopupBrowserDlg popup;
  Configure(popup, true);
  Run(popup, {[&] {
        EXPECT_FALSE(BrowserOf(popup).Click("domain:Unit2/X.htm"));
        EXPECT_TRUE(popup.IsRunning());
        EXPECT_EQ(MainBrowser().navigations, std::vector<std::string>{"D:\\t\\Unit2/X.htm"});
        BrowserOf(popup).Click("QUIT:");
      }});
}

// Checks both who asks and what is asked for. The same script is refused from a foreign page and
// started from a title page, while a document goes to the shell's opener.
TEST_F(PopupTest, RunexeStartsProgramOnlyFromTitlePages) {
  // The files on disk: a script, and a text file with the mode every file has on a disc
  // without Rock Ridge.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lumo-popup-runexe-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "Tools");
  std::ofstream(folder / "Tools/Setup.sh") << "#!/bin/sh\necho set up\n";
  std::filesystem::permissions(folder / "Tools/Setup.sh", std::filesystem::perms(0755));
  std::ofstream(folder / "Tools/about.txt") << "touch /tmp/never\n";
  // Mode 0555 includes the execute bits, so the mode alone would pass this text file off as a
  // program.
  std::filesystem::permissions(folder / "Tools/about.txt", std::filesystem::perms(0555));
  CPopupBrowserDlg popup;
  Configure(popup, true);
  // Set after Configure so that this folder is the one in force; the links below are relative to
  // it.
  popup.request.pageBaseDirectory = folder.string() + "/";
  Run(popup, {[&] {
        // The second argument says whether the page belongs to the title. The refusal still
        // cancels the load, and the trace records it.
        EXPECT_FALSE(BrowserOf(popup).Click("runexe:Tools/Setup.sh", /*fromTitlePage=*/false));
        EXPECT_TRUE(platform.shell.spawned.empty());
        EXPECT_TRUE(Traced("popup.command", "\"outcome\":\"refused\""));

        EXPECT_FALSE(BrowserOf(popup).Click("runexe:Tools/Setup.sh", /*fromTitlePage=*/true));
        ASSERT_EQ(platform.shell.spawned.size(), 1u);
        EXPECT_EQ(platform.shell.spawned[0], std::vector<std::string>{(folder / "Tools/Setup.sh").string()});
        // The program starts in the title folder and not in the Tools folder that holds it.
        EXPECT_EQ(platform.shell.spawnDirs[0], "/title/");

        // A text file is opened as a document, never run.
        EXPECT_FALSE(BrowserOf(popup).Click("runexe:TOOLS/ABOUT.TXT", /*fromTitlePage=*/true));
        // The count remains 1 from the script above, so the text file added no process. Its
        // address in capitals found Tools/about.txt, so letter case does not matter.
        EXPECT_EQ(platform.shell.spawned.size(), 1u);
        EXPECT_EQ(platform.shell.opened, std::vector<std::string>{(folder / "Tools/about.txt").string()});
        EXPECT_TRUE(popup.IsRunning());
        BrowserOf(popup).Click("QUIT:");
      }});
  std::filesystem::remove_all(folder);
}

// ---- Opening further popups ----------------------------------------------------------------

struct FieldCase {
  // A popup link and the size and page the child must take from it.
  const char* link;
  int width, height;
  const char* page;
};

// The first two dots split off width and height, and later dots belong to the page, as in
// Unit1/A.Part.HTM. Numbers may have a leading space and a sign, so " -5" gives -5 and "+7" gives
// 7, while abc gives 0. Without dots, as in POPUP:400, both sizes are 0 and the whole text is the
// page. Negative sizes are passed on as they are.
const FieldCase kFields[] = {
    {"POPUP:400.300.unit1/a.htm", 400, 300, "unit1/a.htm"},
    {"popup:400.300.Unit1/A.Part.HTM", 400, 300, "Unit1/A.Part.HTM"},
    {"POPUP: -5.+7.x.htm", -5, 7, "x.htm"},
    {"POPUP:abc.300.x.htm", 0, 300, "x.htm"},
    {"POPUP:400", 0, 0, "400"},
    {"POPUP:400.300.", 400, 300, ""},
    {"POPUP:-1.-1.a.htm", -1, -1, "a.htm"},
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.link; }

class PopupFieldTest : public PopupTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(PopupFieldTest, ChildTakesFieldsFromLinkAsWritten) {
  const FieldCase& c = GetParam();
  CPopupBrowserDlg popup;
  Configure(popup, false);
  Run(popup, {[&] {
                BrowserOf(popup).Click(c.link);
                // The outer popup needs its own end, since the second step closes the child alone.
                BrowserOf(popup).Click("QUIT:");
              },
              [&] {
                CPopupBrowserDlg* child = Windows().InnermostPopup();
                // Guards the checks below: if no child had opened, the innermost popup would be
                // the outer one and its own request would be read.
                ASSERT_NE(child, &popup);
                EXPECT_EQ(child->request.width, c.width);
                EXPECT_EQ(child->request.height, c.height);
                EXPECT_EQ(child->page, std::string("D:\\t\\") + c.page);
                EXPECT_EQ(child->request.x, 0);
                EXPECT_EQ(child->request.y, 0);
                EXPECT_EQ(child->request.handBack, 1);
                // The child has no parent window; it knows where it came from through opener, and
                // the main window is passed along to it.
                EXPECT_EQ(child->GetParent(), nullptr);
                EXPECT_EQ(child->opener, &popup);
                EXPECT_EQ(child->mainWindow, &main);
                child->EndDialog(2);
              }});
}

// No name generator is given, because the links hold characters that test names do not allow.
// GoogleTest numbers the cases, and PrintTo shows the link.
INSTANTIATE_TEST_SUITE_P(Cases, PopupFieldTest, ::testing::ValuesIn(kFields));

// The steps run in turn, each against whichever popup is innermost at that moment. The depth goes
// from 1 to 2, back to 1, then to 3 and down again, so both a result that is used and one that is
// ignored are covered.
TEST_F(PopupTest, NestedPopupsHandBackToThePopupAndNewwinResultIsIgnored) {
  CPopupBrowserDlg outer;
  Configure(outer, false, 600, 400);
  int result = Run(outer, {// The outer popup opens a POPUP: child (depth 2) ...
                           [&] { BrowserOf(outer).Click("POPUP:300.200.b.htm"); },
                           // ... which hands an ordinary link back: the outer popup shows it.
                           [&] {
                             // The outer popup counts as depth 1. The child's browser is related
                             // to the main window's browser, not to that of the popup which opened
                             // it.
                             EXPECT_EQ(Windows().PopupDepth(), 2);
                             EXPECT_EQ(Inner().related, main.browser.get());
                             Inner().Click("file:///D:/t/c.htm");
                           },
                           [&] {
                             EXPECT_EQ(Windows().InnermostPopup(), &outer);
                             EXPECT_EQ(BrowserOf(outer).loaded.back(), "file:///D:/t/c.htm");
                             // A NEWWIN: child follows links itself and may nest further.
                             BrowserOf(outer).Click("newwin:300.200.d.htm");
                           },
                           [&] {
                             // NEWWIN: opens its child with hand-back off, which is why the next
                             // link loads there and does not end it.
                             EXPECT_EQ(Windows().InnermostPopup()->request.handBack, 0);
                             EXPECT_TRUE(Inner().Click("file:///D:/t/e.htm"));
                             Inner().Click("NEWWIN:200.100.f.htm");
                           },
                           [&] {
                             EXPECT_EQ(Windows().PopupDepth(), 3);
                             Inner().Click("QUIT:");
                           },
                           // Its MAINPOPUP: ends it with result 1, which the outer popup ignores.
                           [&] { Inner().Click("MAINPOPUP:1.1.g.htm"); },
                           [&] {
                             EXPECT_EQ(Windows().PopupDepth(), 1);
                             // The last page is still the one handed back earlier, so the outer
                             // popup loaded nothing for the child's result 1.
                             EXPECT_EQ(BrowserOf(outer).loaded.back(), "file:///D:/t/c.htm");
                             BrowserOf(outer).Click("QUIT:");
                           }});
  EXPECT_EQ(result, 2);
  EXPECT_EQ(Windows().PopupDepth(), 0);
  EXPECT_EQ(Windows().InnermostPopup(), nullptr);
}

TEST_F(PopupTest, NestingIsCappedAndBeyondTheCapPopupsAreRefused) {
  const int cap = CWindowStack::kMaxPopupNesting;
  CPopupBrowserDlg outer;
  Configure(outer, false);
  // The outer popup is already depth 1, so cap - 1 clicks reach the cap, each made in the popup
  // that the click before it opened.
  std::vector<std::function<void()>> steps;
  // A page that opens a NEWWIN: popup from every popup it is shown in.
  for (int i = 1; i < cap; ++i) steps.push_back([] { Inner().Click("NEWWIN:100.100.again.htm"); });
  steps.push_back([&] {
    EXPECT_EQ(Windows().PopupDepth(), cap);
    EXPECT_FALSE(Windows().MayOpenPopup());
    FakeBrowser& inner = Inner();
    // A refused popup must not create a browser, so the number of browsers has to stay the same
    // over both clicks.
    const size_t before = platform.browsers.size();
    EXPECT_FALSE(inner.Click("NEWWIN:100.100.again.htm"));  // cancelled
    EXPECT_FALSE(inner.Click("popup:100.100.again.htm"));
    EXPECT_EQ(platform.browsers.size(), before);  // no window was made
    EXPECT_TRUE(Traced("popup.command", "\"reason\":\"nesting\""));

    // An opener that does not ask first is refused by DoModal itself.
    CPopupBrowserDlg extra;
    Configure(extra, true);
    // The refusal gives 2, the same result as an ordinary close, so an opener has no page to
    // follow. No host window exists for it afterwards.
    EXPECT_EQ(extra.DoModal(), 2);
    EXPECT_EQ(platform.HostOf(extra), nullptr);
    // The popup at the cap is still usable: a refused link does not stop ordinary ones.
    EXPECT_TRUE(inner.Click("file:///D:/t/still-works.htm"));
  });
  // One QUIT: for each open popup, from the innermost outwards. With fewer, the outer popup would
  // stay open.
  for (int i = 0; i < cap; ++i) steps.push_back([] { Inner().Click("QUIT:"); });
  EXPECT_EQ(Run(outer, steps), 2);
  EXPECT_EQ(Windows().PopupDepth(), 0);
  EXPECT_TRUE(Windows().MayOpenPopup());
}

// ---- WM_COPYDATA ---------------------------------------------------------------------------

LRESULT SendCopyData(CPopupBrowserDlg& popup, const std::string& text) {
  COPYDATASTRUCT data;
  data.dwData = 99;
  // The receiver goes by the terminating zero of the text, not by this length.
  data.cbData = 0;  // not read
  data.lpData = text.c_str();
  // Sending returns after the message has been handled, so the pointer into the text stays valid
  // for as long as it is needed.
  return CWnd::SendMessage(popup.GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

// In a hand-back popup an ordinary link would end it with result 1. An address sent from outside
// is shown in place, yet a command such as quit: is carried out and ends the popup with 2.
TEST_F(PopupTest, CopyDataAddressIsShownInHandBackPopupAndCommandsRun) {
  CPopupBrowserDlg popup;
  Configure(popup, true);
  int result = Run(popup, {[&] {
                     SendCopyData(popup, "file:///D:/t/sent.htm");
                     EXPECT_TRUE(popup.IsRunning());
                     EXPECT_EQ(BrowserOf(popup).loaded.back(), "file:///D:/t/sent.htm");
                     // A null payload is ignored.
                     CWnd::SendMessage(popup.GetSafeHwnd(), WM_COPYDATA, 0, 0);
                     SendCopyData(popup, "quit:");
                   }});
  EXPECT_EQ(result, 2);
}

TEST_F(PopupTest, CopyDataNavigationGoesAheadWhileLoadIsPending) {
  CPopupBrowserDlg popup;
  Configure(popup, true);
  Run(popup, {[&] {
        // Keeps the load from completing by itself, so the state during a pending navigation can
        // be examined.
        BrowserOf(popup).autoComplete = false;
        SendCopyData(popup, "file:///D:/t/slow.htm");
        EXPECT_EQ(popup.navigating, 1);
        // A frame of the page loading meanwhile is not handed back either.
        EXPECT_TRUE(BrowserOf(popup).Click("file:///D:/t/frame.htm"));
        // Reports completion by hand. From then on navigating is 0 and the popup hands links back
        // again.
        BrowserOf(popup).events.OnNavigateComplete2(BrowserOf(popup), "file:///D:/t/slow.htm");
        EXPECT_EQ(popup.navigating, 0);
        // Now a link is handed back.
        BrowserOf(popup).Click("file:///D:/t/next.htm");
      }});
  // The handed-back page is the third address; slow.htm and frame.htm both went through while the
  // load was pending.
  EXPECT_EQ(popup.page, "file:///D:/t/next.htm");
}

// ---- Right clicks, highlighting ------------------------------------------------------------

TEST_F(PopupTest, RightClicksFilteredAsTheMainWindowAsks) {
  for (bool flag : {true, false}) {
    // Set before the popup is configured, and expected to arrive in its request as
    // rightButtonFilter.
    main.rightButtonFlag = flag;
    CPopupBrowserDlg popup;
    Configure(popup, true);
    Run(popup, {[&] {
          CWnd& wnd = popup;
          // A result of true means the message is swallowed, so both kinds of right click follow
          // the flag.
          EXPECT_EQ(wnd.PreTranslateMessage({popup.GetSafeHwnd(), WM_RBUTTONDOWN, 0, 0}), flag);
          EXPECT_EQ(wnd.PreTranslateMessage({popup.GetSafeHwnd(), WM_RBUTTONDBLCLK, 0, 0}), flag);
          // An arrow key passes whatever the flag says, while Escape is taken by the popup and
          // ends the run.
          EXPECT_FALSE(wnd.PreTranslateMessage({popup.GetSafeHwnd(), WM_KEYDOWN, VK_LEFT, 0}));
          EXPECT_TRUE(platform.HostOf(popup)->PressKey(VK_ESCAPE));
        }});
    EXPECT_EQ(popup.request.rightButtonFilter, flag);
  }
}

TEST_F(PopupTest, DocumentCompleteHighlightsPendingTermsOnce) {
  CPopupBrowserDlg popup;
  Configure(popup, true);
  Run(popup, {[&] {
        main.session.highlightTerms = {"apple"};
        main.session.highlightPending = true;
        // The term stands in an attribute and in the text. The text alone is wrapped in the font
        // tag; touching the attribute would break the markup.
        BrowserOf(popup).LoadDocument("file:///D:/t/a.htm", {}, "<p class=\"apple\">apple pie</p>");
        EXPECT_FALSE(main.session.highlightPending);
        EXPECT_EQ(BrowserOf(popup).body, "<p class=\"apple\"><font color=\"FF5809\">apple</font> pie</p>");

        // A failed write is not retried: the flag stays cleared.
        main.session.highlightPending = true;
        // The pending flag is expected to drop even though the body cannot be written, so a later
        // document does not get the old terms.
        BrowserOf(popup).failBodyWrite = true;
        BrowserOf(popup).LoadDocument("file:///D:/t/b.htm", {}, "apple");
        EXPECT_FALSE(main.session.highlightPending);

        // Nothing pending: the body is left alone.
        BrowserOf(popup).failBodyWrite = false;
        BrowserOf(popup).LoadDocument("file:///D:/t/c.htm", {}, "apple");
        // The term list still holds apple, so the flag and not the list decides whether a document
        // is marked.
        EXPECT_EQ(BrowserOf(popup).body, "apple");
        popup.EndDialog(2);
      }});
}

}  // namespace
}  // namespace lumo::test
