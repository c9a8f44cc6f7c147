"""A page sound whose GStreamer plug-in is missing (the WAV demuxer ranked out of use) is named
once in a message, like a media file of a link: which plug-in, for which file."""
import unittest

from lumo_e2e import LumoTestCase
import test_page_media

SOUND = (0, 0)  # media/index.htm: sound.htm, whose <bgsound> is ..\Sounds\DING.WAV


class PageSoundMissingPluginTest(LumoTestCase):
    fixture = "legacy-title"
    open_media_index = test_page_media.PageMediaTest.open_media_index

    def test_a_page_sounds_missing_plugin_is_named_once(self):
        run, rect = self.open_media_index(env={"GST_PLUGIN_FEATURE_RANK": "wavparse:NONE"})
        for _ in range(2):
            mark = run.mark()
            run.click_slot(rect, *SOUND)
            run.wait_load("media/sound.htm", after=mark)
            missing = run.wait_event("media.missing_plugin", after=mark, timeout=15)
            self.assertEqual(missing["file"].lower(), "ding.wav")
            mark = run.mark()
            run.click_slot(rect, 0, 0)
            run.wait_load("media/index.htm", after=mark)
        boxes = [e for e in run.events("messagebox") if "GStreamer" in e.get("text", "")]
        self.assertEqual(len(boxes), 1, "said once: %s" % boxes)
        self.assertIn("DING.WAV".lower(), boxes[0]["text"].lower())
        self.assertIn("gstreamer1.0-plugins-good", boxes[0]["text"])


if __name__ == "__main__":
    unittest.main()
