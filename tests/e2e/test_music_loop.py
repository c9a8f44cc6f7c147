"""Background music that loops: a short MIDI file played many times over, as a title's music
is (play count 999), keeps playing and leaves standard error free of GStreamer complaints."""
import os
import unittest

from lumo_e2e import LumoTestCase, capture_seconds, make_media, wait_until


class LoopingMidiTest(LumoTestCase):
    def test_short_midi_loops_without_critical_messages(self):
        title = self.title()
        # Two notes of a sixteenth each: a quarter of a second per loop.
        make_media.write_midi(os.path.join(title, "midi", "bg.mid"), notes=(60, 64), ticks_per_note=24)
        run, _ = self.start_and_load(title)
        run.wait_event("indicator", timeout=10)
        # Two seconds of music from a quarter-second file: it has been played at least eight times.
        wait_until(lambda: capture_seconds(run.music_capture) >= 2.0, 20, interval=0.25,
                   what="two seconds of looped music in %s" % run.music_capture)
        self.assertEqual(run.events("media.error"), [])
        run.stop()
        with open(run.stderr_path, encoding="utf-8", errors="replace") as f:
            critical = [line for line in f if "CRITICAL" in line]
        self.assertEqual(critical, [], "no CRITICAL line on standard error")


if __name__ == "__main__":
    unittest.main()
