"""What a reader sees when a title cannot start, when the folder given is a disc's mount point
rather than the title folder, and when the program is started a second time."""
import os
import subprocess
import unittest

from lumo_e2e import LUMO_BIN, LumoTestCase, wait_until


class StartupErrorTest(LumoTestCase):
    def run_lumo(self, args, env):
        return subprocess.run([LUMO_BIN, *args], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=30, text=True, cwd=self.tmp)

    def test_a_title_that_cannot_start_says_why_once_and_ends_with_status_2(self):
        empty = os.path.join(self.tmp, "empty")
        os.makedirs(empty)
        no_page = self.title(folder="no-page")
        os.remove(os.path.join(no_page, "start.htm"))
        x = self.xserver()
        cases = [
            # (what the reader gives, words the line must hold)
            (os.path.join(self.tmp, "missing"), "No such file or directory; give the title folder"),
            (empty, "is not a title folder: it has no start.ini"),
            (no_page, "start.htm is missing"),
        ]
        for given, words in cases:
            with self.subTest(given=os.path.basename(given)):
                trace = os.path.join(self.tmp, os.path.basename(given) + ".trace")
                env = dict(x.env(), LUMO_AUTO_DISMISS="1", XDG_RUNTIME_DIR=self.tmp)
                r = self.run_lumo(["--trace", trace, given], env)
                self.assertEqual(r.returncode, 2, r.stderr)
                lines = [line for line in r.stderr.splitlines() if line.startswith("lumo:")]
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertIn(words, lines[0])
                # The same words in a message box on the display.
                with open(trace, encoding="utf-8") as f:
                    boxes = [line for line in f if '"messagebox"' in line]
                self.assertEqual(len(boxes), 1)
                self.assertIn(words.split(";")[0], boxes[0])

        with self.subTest(given="nothing"):
            r = self.run_lumo([], dict(x.env(), LUMO_AUTO_DISMISS="1", XDG_RUNTIME_DIR=self.tmp))
            self.assertEqual(r.returncode, 2, r.stderr)
            self.assertIn("lumo: no title was given, and the program's folder", r.stderr)

        with self.subTest(given="no display"):
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            r = self.run_lumo([self.title(folder="fine")], env)
            self.assertEqual(r.returncode, 2)
            self.assertEqual(r.stderr.strip().splitlines()[-1],
                             "lumo: cannot open the display (DISPLAY is not set); run it on the desktop, or under xvfb-run")

    def test_short_help_option_and_environment(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        short, long = self.run_lumo(["-h"], env), self.run_lumo(["--help"], env)
        self.assertEqual((short.returncode, short.stdout), (0, long.stdout))
        for name in ("LUMO_AUDIO_SINK", "LUMO_AUTO_DISMISS", "LUMO_WEB_CONSOLE", "XDG_RUNTIME_DIR", "LANGUAGE"):
            self.assertIn(name, long.stdout)

    def test_a_mount_point_whose_autorun_names_the_title_folder(self):
        disc = os.path.join(self.tmp, "disc")
        title = self.title(folder=os.path.join("disc", "SETUP", "Title"))
        with open(os.path.join(disc, "AUTORUN.INF"), "wb") as f:
            f.write(b"[autorun]\r\nopen = setup\\title\\START.EXE\r\nicon=tea.ico\r\n")
        run = self.start(disc)
        run.main_window_rect()
        run.wait_load("start.htm")
        start = run.find_event("app.start")
        self.assertEqual(start.get("program_folder"), os.path.realpath(title) + "/")

    def test_second_start_brings_the_running_copy_to_the_front(self):
        first, _ = self.start_and_load()
        second = self.start(first.title_dir, runtime_dir=first.runtime_dir, name="second")
        self.assertEqual(second.wait_exit(20), 0)
        with open(second.stderr_path, encoding="utf-8") as f:
            self.assertIn("lumo: another copy is running; its window was brought to the front", f.read())
        first.wait_event("popup.ipc", outcome="raised")
        self.assertTrue(first.running())


if __name__ == "__main__":
    unittest.main()
