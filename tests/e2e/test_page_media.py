"""Page media on the real program: a page's <bgsound> plays through the shell's audio output
(captured by LUMO_AUDIO_SINK) while the page is shown and stops when the page is left; media
players of the time (Windows Media Player 6.4 and 7, RealPlayer, QuickTime, an <embed> of a
video file) show the video's pixels in place at their size and answer the methods pages call;
a link to a media file plays it in a window of its own and the main window keeps its page; a
file whose GStreamer plug-in is missing is named once in a message."""
import os
import subprocess
import time
import unittest

from lumo_e2e import LumoTestCase, capture_seconds, read_pcm, loud_seconds, wait_until

# media/index.htm's links (slots of the fixture grid).
SOUND, PLAYERS, MPEG_LINK, WMV_LINK = (0, 0), (0, 1), (0, 2), (0, 3)
MAGENTA = (255, 0, 255)


def pixel(run, x, y):
    """The colour of screen pixel (x, y)."""
    out = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                         env=run.tool_env, capture_output=True, text=True, timeout=10).stdout
    for line in out.splitlines():
        if line.startswith("0,0:"):
            rgb = line.split("(")[1].split(")")[0].split(",")[:3]
            return tuple(int(float(v)) for v in rgb)
    return None


def near(colour, expected, tolerance=60):
    return colour is not None and all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class PageMediaTest(LumoTestCase):
    fixture = "legacy-title"

    def open_media_index(self, **kwargs):
        run, rect = self.start_and_load(**kwargs)
        mark = run.mark()
        run.click_slot(rect, 4, 0)
        run.wait_load("media/index.htm", after=mark)
        return run, rect

    def page_capture(self, run):
        return os.path.join(run.workdir, run.name + "-page.raw")

    def test_bgsound_plays_with_its_page_and_stops_when_it_is_left(self):
        run, rect = self.open_media_index()
        capture = self.page_capture(run)
        mark = run.mark()
        run.click_slot(rect, *SOUND)
        run.wait_load("media/sound.htm", after=mark)
        run.wait_event("page.sound", op="load", tag="bgsound", after=mark, timeout=10)
        # A 0.4 s tone looped for ever: more than a second of it is heard.
        wait_until(lambda: capture_seconds(capture) >= 1.5, 15, interval=0.1, what="the page's sound in %s" % capture)
        self.assertGreater(loud_seconds(read_pcm(capture)), 1.0, "the captured sound is the tone, not silence")
        hidden = run.find_event("page.sound", op="load", tag="embed", after=mark)
        self.assertIsNotNone(hidden, "the hidden embed was announced")
        self.assertFalse(hidden["autostart"])
        # Leaving the page silences it.
        mark = run.mark()
        run.click_slot(rect, 0, 0)
        run.wait_load("media/index.htm", after=mark)
        run.wait_event("page.sound", op="stop", after=mark, timeout=5)
        time.sleep(0.5)
        size = os.path.getsize(capture)
        time.sleep(1.5)
        self.assertLess(os.path.getsize(capture) - size, 44100 * 4 * 0.2, "the sound stopped with its page")
        page = run.events("page")[-1]
        self.assertTrue(page["path"].lower().endswith("index.htm"))

    def test_media_players_show_the_video_in_place_and_answer_their_methods(self):
        run, rect = self.open_media_index()
        mark = run.mark()
        run.click_slot(rect, *PLAYERS)
        run.wait_load("media/players.htm", after=mark)
        # Page pixel (x, y) is screen pixel rect + (-2, -2).
        ox, oy = rect.x - 2, rect.y - 2
        centres = {"wmp64": (100, 160), "wmp7": (320, 160), "real": (540, 160), "qt": (760, 160), "embed": (100, 360)}
        for name, (x, y) in centres.items():
            wait_until(lambda: near(pixel(run, ox + x, oy + y), MAGENTA), 15, interval=0.25,
                       what="the video's magenta in %s at %d,%d (now %s)" % (name, x, y, pixel(run, ox + x, oy + y)))
        # Outside the 160x120 player the page's white shows: the video keeps its size.
        self.assertTrue(near(pixel(run, ox + 100, oy + 100 + 125), (255, 255, 255)))
        wait_until(lambda: near(pixel(run, ox + 290, oy + 350), (0, 192, 0)), 5,
                   what="the probe painted green (now %s)" % (pixel(run, ox + 290, oy + 350),))

    def test_a_link_to_a_media_file_plays_in_a_window_of_its_own(self):
        run, rect = self.open_media_index()
        mark = run.mark()
        run.click_slot(rect, *MPEG_LINK)
        opened = run.wait_window("CMediaWindowDlg", after=mark)
        window = opened["rect"]
        self.assertEqual((window["w"], window["h"]), (160, 120), "the window has the picture's size")
        x, y = window["x"] + 80, window["y"] + 60
        wait_until(lambda: near(pixel(run, x, y), MAGENTA), 10, interval=0.2,
                   what="the clip's magenta in its window (now %s)" % (pixel(run, x, y),))
        # Its sound goes to the shell's output too.
        capture = os.path.join(run.workdir, run.name + "-video.raw")
        wait_until(lambda: capture_seconds(capture) > 0.5, 10, what="the clip's sound in %s" % capture)
        # The 3 s clip ends and its window closes; the main window still shows its page.
        run.wait_window_closed("CMediaWindowDlg", after=mark, timeout=15)
        self.assertEqual([e for e in run.since(mark, "page")], [], "the media file is no page")
        self.assertIsNone(run.find_event("browser.load_finished", after=mark, url=lambda u: "clip" in u.lower()))

    def test_a_missing_plugin_is_named_once(self):
        # Without its decoder (ranked out of use), a WMV file cannot be decoded.
        run, rect = self.open_media_index(env={"GST_PLUGIN_FEATURE_RANK": "avdec_wmv2:NONE,avdec_wmav2:NONE"})
        for _ in range(2):
            mark = run.mark()
            run.click_slot(rect, *WMV_LINK)
            run.wait_event("media.missing_plugin", after=mark, timeout=15)
            time.sleep(0.5)
        boxes = [e for e in run.events("messagebox") if "GStreamer" in e.get("text", "")]
        self.assertEqual(len(boxes), 1, "said once: %s" % boxes)
        self.assertIn("clip.wmv", boxes[0]["text"])
        self.assertIn("gstreamer1.0-libav", boxes[0]["text"])
        self.assertIsNone(run.find_event("window.open", **{"class": "CMediaWindowDlg"}))

    def test_the_missing_plugin_message_is_in_the_readers_language(self):
        run, rect = self.open_media_index(lang="zh_CN.UTF-8",
                                          env={"GST_PLUGIN_FEATURE_RANK": "avdec_wmv2:NONE,avdec_wmav2:NONE"})
        run.click_slot(rect, *WMV_LINK)
        run.wait_event("media.missing_plugin", timeout=15)
        box = run.wait_event("messagebox", text=lambda t: "GStreamer" in t, timeout=5)
        self.assertIn("无法播放", box["text"])


if __name__ == "__main__":
    unittest.main()
