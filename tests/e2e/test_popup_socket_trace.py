"""The popup socket's answers and its clients served side by side, and a trace that stays valid
JSON for a title in a folder whose name is GBK, on the real program."""
import json
import os
import select
import socket
import unittest

from lumo_e2e import LumoTestCase, wait_until

MUSIC_GBK = b"\xd2\xf4\xc0\xd6"  # 音乐 in GBK, as a title copied from a Chinese Windows disc names it


class PopupSocketAnswerTest(LumoTestCase):
    def connect(self, run):
        path = os.path.join(run.runtime_dir, "lumo", "popup.sock")
        wait_until(lambda: os.path.exists(path), 10, what="the popup socket %s" % path)
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(s.close)
        s.settimeout(15)
        s.connect(path)
        return s

    def test_no_popup_is_answered_and_an_idle_client_delays_no_other(self):
        run, _ = self.start_and_load()
        idle = self.connect(run)  # sends nothing
        busy = self.connect(run)
        busy.sendall(b"pop/p3.htm\n")
        self.assertEqual(busy.makefile("rb").readline().strip(), b"ERR no popup")
        readable, _, _ = select.select([idle], [], [], 0)
        self.assertEqual(readable, [], "the idle client is still waiting for its own timeout")
        # Then its own timeout closes it.
        self.assertEqual(idle.makefile("rb").readline().strip(), b"ERR timeout")
        self.assertTrue(run.running())


class TraceEncodingTest(LumoTestCase):
    def test_title_in_a_gbk_folder_gives_valid_json_lines(self):
        folder = os.path.join(os.fsencode(self.tmp), MUSIC_GBK)
        title = self.title(folder=os.fsdecode(folder))
        run, _ = self.start_and_load(title)
        run.stop()
        with open(run.trace_path, "rb") as f:
            lines = [line for line in f.read().split(b"\n") if line.strip()]
        self.assertTrue(lines)
        events = []
        for line in lines:
            events.append(json.loads(line.decode("utf-8")))  # strict: no replacement
        start = next(e for e in events if e.get("ev") == "app.start")
        self.assertIn("音乐", start["program_folder"])
        self.assertIn(MUSIC_GBK, bytes.fromhex(start["program_folder_hex"]))


if __name__ == "__main__":
    unittest.main()
