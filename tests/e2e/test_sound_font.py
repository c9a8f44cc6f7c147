"""The sound font of the background music: the one the user's settings name, else the system's
default; with none at all, the trace says so plainly and nothing else is tried."""
import os
import shutil
import unittest

from lumo_e2e import LumoTestCase, capture_seconds, make_media, wait_until

SYSTEM_FONT = "/usr/share/sounds/sf2/default-GM.sf2"


class SoundFontTest(LumoTestCase):
    def music_title(self):
        title = self.title()
        make_media.write_midi(os.path.join(title, "midi", "bg.mid"), notes=(60, 64, 67), ticks_per_note=48)
        return title

    @unittest.skipUnless(os.path.isfile(SYSTEM_FONT), "no system sound font")
    def test_the_settings_name_the_sound_font(self):
        font = os.path.join(self.tmp, "fonts", "My Font.sf2")
        os.makedirs(os.path.dirname(font))
        shutil.copyfile(SYSTEM_FONT, font)
        config = os.path.join(self.tmp, "config")
        os.makedirs(os.path.join(config, "lumo"))
        with open(os.path.join(config, "lumo", "registry.ini"), "w", encoding="utf-8") as f:
            f.write("[lumo.ApplicationWorkParameters\\main]\nMidiSoundFont=%s\n" % font)
        run, _ = self.start_and_load(self.music_title(), env={"XDG_CONFIG_HOME": config})
        wait_until(lambda: capture_seconds(run.music_capture) >= 0.5, 20, interval=0.1,
                   what="music in %s" % run.music_capture)
        chosen = [e.get("path") for e in run.events("media.soundfont") if "path" in e]
        self.assertEqual(chosen, [font])
        self.assertEqual(run.events("media.error"), [])

    def test_without_a_sound_font_the_trace_says_so(self):
        empty = os.path.join(self.tmp, "no-data")
        os.makedirs(empty)
        run, _ = self.start_and_load(self.music_title(), env={"XDG_DATA_DIRS": empty})
        error = run.wait_event("media.error", timeout=10)
        self.assertIn("no General MIDI sound font", error.get("error", ""))
        self.assertNotIn("plug-in", error.get("error", ""))
        self.assertFalse(os.path.exists(run.music_capture) and capture_seconds(run.music_capture) > 0)


if __name__ == "__main__":
    unittest.main()
