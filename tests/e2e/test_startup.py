"""Start-up of the real program: command line, main window placement, single instance, music,
the music indicator and the key filter."""
import os
import signal
import subprocess
import time
import unittest

from lumo_e2e import LUMO_BIN, LumoTestCase, Rect, capture_seconds, lumo_available, loud_seconds, read_pcm, \
    wait_until, write_ini

# The shell's own text in the English the harness runs in (tests/e2e/test_messages.py: other languages).
DISPLAY_FAILURE_TEXT = "This system needs a display resolution of 1024*768; changing it automatically failed"


class CommandLineTest(unittest.TestCase):
    """--help and --version answer as GNU programs do, without any display."""

    def test_help_and_version(self):
        if not lumo_available():
            self.fail("lumo program not found at %s" % LUMO_BIN)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        for option, expected in (("--help", "Usage:"), ("--version", "lumo")):
            with self.subTest(option=option):
                r = subprocess.run([LUMO_BIN, option], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   timeout=20, text=True)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(expected, r.stdout)


class MainWindowPlacementTest(LumoTestCase):
    # (screen width, height, MAINWIN section or None, expected main window rectangle)
    CASES = [
        (1024, 768, (1024, 740), Rect(0, 0, 1024, 744)),
        # 800 wide with SizeX 1024: laid out for the 800 screen measured before any mode change.
        (800, 600, (1024, 740), Rect(0, 0, 1024, 764)),
        # No MAINWIN on a 1024 screen: 800 by 600, centred on the screen.
        (1024, 768, None, Rect(112, 84, 800, 600)),
    ]

    def test_main_window_rectangle(self):
        for width, height, mainwin, expected in self.CASES:
            with self.subTest(screen="%dx%d" % (width, height), mainwin=mainwin):
                x = self.xserver(width, height)
                title = self.title(folder="title-%dx%d-%s" % (width, height, "cfg" if mainwin else "none"))
                if mainwin is None:
                    write_ini(os.path.join(title, "start.ini"), [("MIDI", [("filename", "bg.mid")])])
                # Today's switch (auto would scale where the screen cannot be switched).
                run = self.start(title, x=x, args=("--display=switch",))
                rect = run.main_window_rect()
                self.assertEqual(rect, expected, "main window rectangle in the trace")
                run.window_at(expected, timeout=10)
                if width != 1024:
                    self.check_display_mode_attempt(run)
                run.stop()

    def test_keep_display_mode_option(self):
        x = self.xserver(800, 600)
        run = self.start(self.title(), x=x, args=("--keep-display-mode",))
        self.assertEqual(run.main_window_rect(), Rect(0, 0, 1024, 764))
        run.wait_load("start.htm")
        self.assertIsNone(run.find_event("display.change"), "the display mode is left alone")
        self.assertEqual(run.events("messagebox"), [])

    def check_display_mode_attempt(self, run):
        """A screen that is not 1024 wide is switched to 1024x768; where the X server cannot
        (Xvfb offers only the mode it was started with), the failure message is shown once and
        the program goes on. Whichever happened must be consistent with the screen."""
        boxes = [e for e in run.events("messagebox") if e.get("text") == DISPLAY_FAILURE_TEXT]
        screen = subprocess.run(["xwininfo", "-root"], env=run.tool_env, stdout=subprocess.PIPE, text=True,
                                timeout=10).stdout
        switched = "Width: 1024" in screen
        if switched:
            self.assertEqual(boxes, [], "no failure message when the mode was switched")
        else:
            self.assertEqual(len(boxes), 1, "one display-mode failure message")
        self.assertTrue(run.running(), "the program goes on after the display-mode attempt")


class StartUpTest(LumoTestCase):
    def test_second_start_exits_while_first_runs(self):
        first, _ = self.start_and_load()
        second = self.start(first.title_dir, runtime_dir=first.runtime_dir, name="second")
        self.assertEqual(second.wait_exit(20), 0, "a second start ends with status 0")
        self.assertIsNone(second.find_event("window.open", **{"class": "CMainBrowserDlg"}),
                          "the second start opens no main window")
        time.sleep(0.5)
        self.assertTrue(first.running(), "the first copy keeps running")
        mains = first.events("window.open")
        self.assertEqual(len([e for e in mains if e.get("class") == "CMainBrowserDlg"]), 1)
        self.assertEqual(first.events("window.close"), [], "the first copy's windows stay open")

    def test_lock_is_free_after_a_crash(self):
        first, _ = self.start_and_load()
        os.killpg(first.pgid, signal.SIGKILL)
        first.wait_exit(10)
        again = self.start(first.title_dir, runtime_dir=first.runtime_dir, name="after-crash")
        again.main_window_rect()
        again.wait_load("start.htm")

    def test_music_plays_and_indicator_says_mute(self):
        run, _ = self.start_and_load()
        indicator = run.wait_event("indicator", timeout=10)
        self.assertEqual(indicator.get("html"), "<b>Mute</b>")
        self.assertTrue(indicator.get("music_on"))

        def heard():
            return loud_seconds(read_pcm(run.music_capture)) >= 1.0
        wait_until(heard, 15, interval=0.25, what="a second of non-silent music in %s" % run.music_capture)

    def test_reload_and_arrow_keys_change_nothing(self):
        run, rect = self.start_and_load()
        run.wait_event("indicator", timeout=10)
        mark = run.mark()
        for key in ("F5", "Left", "Right", "Up", "Down", "Return"):
            run.key(key, rect)
            time.sleep(0.2)
        time.sleep(1.5)
        later = run.events()[mark:]
        moved = [e for e in later if e.get("ev") in ("dispatch", "browser.load_finished", "page", "window.close")]
        self.assertEqual(moved, [], "no navigation and no window change after F5, arrows and Enter")
        dropped = {e.get("key") for e in later if e.get("ev") == "input.dropped"}
        self.assertTrue({0x74, 0x25, 0x26, 0x27, 0x28} <= dropped, "the keys reached the filter: %s" % dropped)
        self.assertTrue(run.running())


if __name__ == "__main__":
    unittest.main()
