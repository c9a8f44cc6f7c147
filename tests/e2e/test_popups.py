"""Popup windows, their nesting and hand-back, and sound effects, on the real engine."""
import os
import socket
import time
import unittest

from lumo_e2e import LumoTestCase, Rect, loud_seconds, read_pcm, wait_until

POPUP = "CPopupBrowserDlg"
DING_SECONDS = 0.4  # tests/fixtures/make_media.py write_wav


class PopupLayoutTest(LumoTestCase):
    # (slot on start.htm, link, expected popup rectangle on a 1024x768 screen, main window 1024x744)
    CASES = [
        ((1, 1), "POPUP:700.500", Rect(0, 0, 700, 504)),
        ((1, 2), "NEWWIN2:900.500", Rect(0, 0, 900, 504)),
        ((2, 3), "POPUP:-1.-1 (template 400x350)", Rect(0, 0, 400, 354)),
        ((1, 3), "NEWWIN:640.480.-1.-1 (centred over the main window)", Rect(192, 130, 640, 484)),
        ((3, 2), "NEWWIN:500.400.100.50", Rect(100, 50, 500, 404)),
    ]

    def test_popup_rectangles_on_a_1024_screen(self):
        run, rect = self.start_and_load()
        for slot, link, expected in self.CASES:
            with self.subTest(link=link):
                mark = run.mark()
                run.click_slot(rect, *slot)
                opened = run.wait_window(POPUP, after=mark)
                self.assertEqual(Rect.from_trace(opened["rect"]), expected)
                run.window_at(expected)
                run.wait_load("pop/p2.htm", after=mark)
                run.key("Escape", expected)
                closed = run.wait_window_closed(POPUP, after=mark)
                self.assertEqual(closed.get("result"), 2, "Escape ends a popup with result 2")
        self.assertTrue(run.running())


class PopupFlowTest(LumoTestCase):
    def test_hand_back_moves_the_main_window(self):
        run, rect = self.start_and_load()
        mark = run.mark()
        run.click_slot(rect, 0, 1)  # POPUP:400.300.pop/p1.htm
        popup = Rect.from_trace(run.wait_window(POPUP, after=mark)["rect"])
        run.wait_load("pop/p1.htm", after=mark)
        mark = run.mark()
        run.click_slot(popup, 0, 0)  # an ordinary link: handed back to the main window
        closed = run.wait_window_closed(POPUP, after=mark)
        self.assertEqual(closed.get("result"), 1)
        run.wait_load("unit1/c_02.htm", after=mark)

    def test_three_nested_popups(self):
        run, rect = self.start_and_load()
        chain = [
            (rect, (2, 0), "pop/n1.htm", Rect(0, 0, 700, 604)),  # NEWWIN2:700.600 from the main window
            (None, (0, 0), "pop/n2.htm", Rect(0, 0, 500, 404)),  # NEWWIN:500.400 from popup one
            (None, (0, 0), "pop/n3.htm", Rect(0, 0, 300, 204)),  # POPUP:300.200 from popup two
        ]
        opener = rect
        start = run.mark()
        for given, slot, page, expected in chain:
            mark = run.mark()
            run.click_slot(given or opener, *slot)
            opened = run.wait_window(POPUP, after=mark)
            self.assertEqual(Rect.from_trace(opened["rect"]), expected, page)
            run.wait_load(page, after=mark)
            opener = expected
        self.assertEqual(len(run.since(start, "window.open")), 3)
        self.assertEqual(run.since(start, "window.close"), [], "all three popups are open at once")
        for _, _, _, expected in chain:
            run.window_at(expected)
        for _, _, page, expected in reversed(chain):
            mark = run.mark()
            run.key("Escape", expected)
            run.wait_window_closed(POPUP, after=mark)
        self.assertTrue(run.running())


class PopupSocketTest(LumoTestCase):
    """Other programs of the same user can send the innermost popup an address (the popup's
    WM_COPYDATA) through the socket in the runtime folder."""

    def send(self, run, line):
        path = os.path.join(run.runtime_dir, "lumo", "popup.sock")
        wait_until(lambda: os.path.exists(path), 10, what="the popup socket %s" % path)
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(5)
            s.connect(path)
            s.sendall(line.encode("utf-8") + b"\n")
            return s.makefile("rb").readline().decode("utf-8").strip()

    def test_address_sent_to_a_popup_is_shown_in_it_and_commands_run(self):
        run, rect = self.start_and_load()
        mark = run.mark()
        run.click_slot(rect, 1, 1)  # POPUP:700.500.pop/p2.htm (hand-back set)
        run.wait_window(POPUP, after=mark)
        run.wait_load("pop/p2.htm", after=mark)

        mark = run.mark()
        self.assertEqual(self.send(run, os.path.join(run.title_dir, "pop", "p3.htm")), "OK")
        run.wait_load("pop/p3.htm", after=mark)
        self.assertEqual(run.since(mark, "window.close"), [], "shown in the popup, not handed back")

        mark = run.mark()
        self.assertEqual(self.send(run, "QUIT:"), "OK")
        self.assertEqual(run.wait_window_closed(POPUP, after=mark).get("result"), 2)
        self.assertTrue(run.running())


class SoundEffectTest(LumoTestCase):
    def open_sound_popup(self, run, rect):
        mark = run.mark()
        run.click_slot(rect, 2, 1)  # POPUP:500.400.pop/sound.htm
        popup = Rect.from_trace(run.wait_window(POPUP, after=mark)["rect"])
        run.wait_load("pop/sound.htm", after=mark)
        return popup

    def test_playwave_is_heard_and_followed_by_the_background_music(self):
        run, rect = self.start_and_load()
        run.wait_event("indicator", html="<b>Mute</b>")  # the music-enabled flag is set
        popup = self.open_sound_popup(run, rect)
        run.click_slot(popup, 0, 0)  # PLAYWAVE:sounds/ding.wav

        def sound_seconds():
            return loud_seconds(read_pcm(run.sound_capture))
        wait_until(lambda: sound_seconds() >= DING_SECONDS * 0.6, 10, 0.2, "the sound effect in the capture")
        # The sound player starts the background music when the effect has ended.
        wait_until(lambda: sound_seconds() >= DING_SECONDS + 1.0, 15, 0.25,
                   "the background music after the sound effect (%s)" % run.sound_capture)

    def test_missing_sound_file_shows_one_message_box(self):
        run, rect = self.start_and_load()
        popup = self.open_sound_popup(run, rect)
        mark = run.mark()
        run.click_slot(popup, 0, 1)  # PLAYWAVE:sounds/missing.wav
        run.wait_event("messagebox", after=mark)
        time.sleep(2.0)
        boxes = run.since(mark, "messagebox")
        self.assertEqual(len(boxes), 1, boxes)
        self.assertTrue(run.running())


if __name__ == "__main__":
    unittest.main()
