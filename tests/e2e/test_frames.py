"""Frames and the windows pages open, on the real engine: a title-bar frame holds the music
indicator, a text frame the links; target="_blank" and window.open give windows of their own."""
import os
import time
import unittest

from lumo_e2e import LumoTestCase, Rect, loud_seconds, read_pcm, wait_until

POPUP = "CPopupBrowserDlg"
BAR_HEIGHT = 100  # the title-bar frame; the text frame's page pixel (x, y) is (x, y + 100)
DING_SECONDS = 0.4

PAGE = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>%s</title><style>%s</style></head>'
        '<body>%s</body></html>')


class FramesTest(LumoTestCase):
    def setUp(self):
        super().setUp()
        self.title_dir = self.title()
        with open(os.path.join(self.title_dir, "start.htm"), encoding="utf-8") as f:
            self.style = f.read().split("<style>")[1].split("</style>")[0]
        self.write("start.htm", '<!DOCTYPE html><html><head><meta charset="utf-8"><title>frames</title></head>'
                                '<frameset rows="%d,*" frameborder="0" border="0" framespacing="0">'
                                '<frame src="Bar.htm" scrolling="no"><frame src="text.htm"></frameset></html>'
                   % BAR_HEIGHT)
        self.page("bar.htm", '<div id="top1" style="position:absolute;left:20px;top:20px"><b>Music</b></div>')
        self.page("text.htm",
                  self.link(0, 0, "MIDITOGGLE:") + self.link(0, 1, "text2.htm")
                  + self.link(0, 2, "win.htm", 'target="_blank"')
                  + self.link(0, 3, "javascript:void(window.open('win.htm','w','width=300,height=200,left=50,top=40'))")
                  + self.link(1, 0, "POPUP:500.400.pop/sound.htm"))
        self.page("text2.htm", self.link(0, 0, "text.htm"))
        self.page("win.htm", self.link(0, 0, "javascript:window.close()"))

    def write(self, name, text):
        with open(os.path.join(self.title_dir, name), "w", encoding="utf-8") as f:
            f.write(text)

    def page(self, name, body):
        self.write(name, PAGE % (name, self.style, body))

    def link(self, row, col, href, extra=""):
        return '<a class="b r%d c%d" href="%s" %s>%s</a>' % (row, col, href, extra, href[:20])

    def click_text(self, run, rect, row, col):
        run.click_page(rect, 20 + 220 * col + 100, BAR_HEIGHT + 20 + 80 * row + 30)

    def test_indicator_in_a_frame_follows_the_music_and_frame_loads(self):
        run, rect = self.start_and_load(self.title_dir)
        run.wait_event("indicator", html="<b>Mute</b>")
        mark = run.mark()
        self.click_text(run, rect, 0, 0)  # MIDITOGGLE:
        run.wait_event("indicator", after=mark, html="<b>Music</b>")
        # A link followed inside the text frame: its load completes a document of the page.
        mark = run.mark()
        self.click_text(run, rect, 0, 1)
        run.wait_event("browser.frame_loaded", after=mark, url=lambda u: "text2.htm" in str(u).lower())
        run.wait_event("indicator", after=mark, html="<b>Music</b>")

    def test_playwave_then_background_music_with_the_indicator_in_a_frame(self):
        run, rect = self.start_and_load(self.title_dir)
        run.wait_event("indicator", html="<b>Mute</b>")  # the music-enabled flag is set
        mark = run.mark()
        self.click_text(run, rect, 1, 0)
        popup = Rect.from_trace(run.wait_window(POPUP, after=mark)["rect"])
        run.wait_load("pop/sound.htm", after=mark)
        run.click_slot(popup, 0, 0)  # PLAYWAVE:sounds/ding.wav

        def sound_seconds():
            return loud_seconds(read_pcm(run.sound_capture))
        wait_until(lambda: sound_seconds() >= DING_SECONDS * 0.6, 10, 0.2, "the sound effect in the capture")
        wait_until(lambda: sound_seconds() >= DING_SECONDS + 1.0, 15, 0.25, "the background music after the sound")

    def open_window(self, slot):
        """Starts the title, clicks a link of the text frame that opens win.htm in a window of its
        own; answers (run, the trace mark before the click, the window's rectangle)."""
        run, rect = self.start_and_load(self.title_dir)
        run.wait_event("indicator", html="<b>Mute</b>")
        mark = run.mark()
        self.click_text(run, rect, *slot)
        opened = run.wait_window(POPUP, after=mark)
        run.wait_load("win.htm", after=mark)
        return run, mark, Rect.from_trace(opened["rect"])

    def test_target_blank_opens_a_window_whose_page_is_not_the_main_windows(self):
        run, mark, window = self.open_window((0, 2))
        self.assertEqual(window.tuple()[2:], (800, 604))
        self.assertIsNone(run.find_event("page", after=mark, path=lambda p: "win.htm" in str(p)),
                          "the new window's page is not recorded as the main window's")
        run.key("Escape", window)
        self.assertEqual(run.wait_window_closed(POPUP, after=mark).get("result"), 2)

    def test_window_open_uses_its_features_and_window_close_ends_it(self):
        run, mark, window = self.open_window((0, 3))
        self.assertEqual(window.tuple(), (50, 40, 300, 204))
        time.sleep(0.3)
        run.click_slot(window, 0, 0)  # javascript:window.close()
        self.assertEqual(run.wait_window_closed(POPUP, after=mark).get("result"), 2)
        self.assertTrue(run.running())


if __name__ == "__main__":
    unittest.main()
