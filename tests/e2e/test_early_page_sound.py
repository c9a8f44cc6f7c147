"""A page's script that calls a sound element's methods while the page is still being read
(an inline script right after the <embed> and <object>) finds them, and the sound it starts
plays through the shell's audio output."""
import os
import unittest

from lumo_e2e import LumoTestCase, capture_seconds, loud_seconds, read_pcm, wait_until
import test_page_media
from test_page_media import near, pixel

EARLY_LINK = (1, 2)  # media/index.htm: early-sound.htm


class EarlyPageSoundTest(LumoTestCase):
    fixture = "legacy-title"
    open_media_index = test_page_media.PageMediaTest.open_media_index

    def test_a_sound_called_while_the_page_is_read_plays(self):
        run, rect = self.open_media_index()
        capture = os.path.join(run.workdir, run.name + "-page.raw")
        mark = run.mark()
        run.click_slot(rect, *EARLY_LINK)
        run.wait_load("early-sound.htm", after=mark)
        # The script found play() and stop() (the probe it wrote is green, red when missing).
        ox, oy = rect.x - 2, rect.y - 2
        wait_until(lambda: near(pixel(run, ox + 120, oy + 130), (0, 192, 0)), 5,
                   what="the probe painted green (now %s)" % (pixel(run, ox + 120, oy + 130),))
        run.wait_event("page.sound", op="play", after=mark, timeout=5)
        self.assertIsNotNone(run.find_event("page.sound", op="load", tag="object", after=mark),
                             "the object's sound was announced too")
        # The embed it started loops.
        wait_until(lambda: capture_seconds(capture) >= 1.5, 15, interval=0.1, what="the page's sound in %s" % capture)
        self.assertGreater(loud_seconds(read_pcm(capture)), 1.0, "the captured sound is the tone, not silence")


if __name__ == "__main__":
    unittest.main()
