"""A page's script that calls a sound element's methods while the page is still being read
(an inline script right after the <embed> and <object>) finds them, and the sound it starts
plays through the shell's audio output until the page is left."""
import os
import time
import unittest

from lumo_e2e import LumoTestCase, capture_seconds, loud_seconds, read_pcm, wait_until
from test_page_media import near, pixel

EARLY_LINK = (1, 2)  # media/index.htm: early-sound.htm


class EarlyPageSoundTest(LumoTestCase):
    fixture = "legacy-title"

    def test_a_sound_called_while_the_page_is_read_plays(self):
        run, rect = self.start_and_load()
        mark = run.mark()
        run.click_slot(rect, 4, 0)
        run.wait_load("media/index.htm", after=mark)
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
        # The embed loops until the page is left.
        wait_until(lambda: capture_seconds(capture) >= 1.5, 15, interval=0.1, what="the page's sound in %s" % capture)
        self.assertGreater(loud_seconds(read_pcm(capture)), 1.0, "the captured sound is the tone, not silence")
        mark = run.mark()
        run.click_slot(rect, 0, 0)
        run.wait_load("media/index.htm", after=mark)
        run.wait_event("page.sound", op="stop", after=mark, timeout=5)
        time.sleep(0.5)
        size = os.path.getsize(capture)
        time.sleep(1.5)
        self.assertLess(os.path.getsize(capture) - size, 44100 * 4 * 0.2, "the sound stopped with its page")


if __name__ == "__main__":
    unittest.main()
