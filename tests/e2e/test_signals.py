"""The end of the program by signals and crashes: the display mode comes back and the scratch
folder goes whatever ended the shell (SIGKILL, a plug-in's segmentation fault, an abort), a
SIGTERM ends it within about two seconds even while its UI thread is stuck, and the user
signals end nothing.

The screen is 1280x1024 and offers a 1024x768 mode (made through RandR for the test), so the
shell really switches the display mode at start."""
import os
import signal
import subprocess
import time
import unittest

from lumo_e2e import ExtraMode, LumoTestCase, wait_until

SCREEN = (1280, 1024)
BUILD_DIR = os.environ.get("LUMO_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
MISBEHAVE = os.path.join(BUILD_DIR, "tests", "plugin_libs", "misbehave.so")
CRASH_LINE = "lumo: the shell ended"


class SignalTest(LumoTestCase):
    def setUp(self):
        super().setUp()
        self.x = self.xserver(*SCREEN)
        mode = ExtraMode(self.x.display)
        self.addCleanup(mode.close)

    def screen_width(self, run):
        out = subprocess.run(["xwininfo", "-root"], env=run.tool_env, stdout=subprocess.PIPE, text=True,
                             timeout=10).stdout
        for line in out.splitlines():
            if line.strip().startswith("Width:"):
                return int(line.split()[1])
        return None

    def scratch(self, run):
        return os.path.join(run.runtime_dir, "%ps%tmp%")

    def stderr_lines(self, run):
        with open(run.stderr_path, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f]

    def start_switched(self, behaviour=None, name="lumo"):
        """Starts the shell on the basic title, with the misbehaving plug-in when `behaviour` is
        given, and waits until the display is switched and the scratch folder is there."""
        title = self.title(folder="title-" + name)
        if behaviour:
            if not os.path.exists(MISBEHAVE):
                self.fail("the test plug-in is not built: %s" % MISBEHAVE)
            component = os.path.join(title, "Component")
            os.symlink(MISBEHAVE, os.path.join(component, "misbehave.so"))
            with open(os.path.join(component, "misbehave.ini"), "w") as f:
                f.write(behaviour + "\n")
            with open(os.path.join(component, "AddIn.ini"), "w", encoding="utf-8") as f:
                f.write("[插件数目]\n插件数目=1\n[插件列表]\n0=Misbehave\n[Misbehave]\n"
                        "DLL文件名=misbehave.so\nDLL对应的初始化文件=misbehave.ini\nDLL处理的协议=misbehave;\n")
        run = self.start(title, x=self.x, name=name)
        run.wait_event("display.change", ok=True)
        if behaviour in (None, "stall"):  # the others may have crashed and been put back already
            self.assertEqual(self.screen_width(run), 1024, "the display is switched for the run")
            self.assertTrue(os.path.isdir(self.scratch(run)))
        return run

    def assert_put_back(self, run, timeout=3):
        wait_until(lambda: self.screen_width(run) == SCREEN[0], timeout, what="the display mode restored")
        wait_until(lambda: not os.path.lexists(self.scratch(run)), timeout, what="the scratch folder removed")

    def test_crash_puts_display_and_scratch_back(self):
        # (case, plug-in behaviour, how the shell is ended, what the report names)
        cases = [
            ("sigkill", None, lambda run: os.kill(run.proc.pid, signal.SIGKILL), None),
            ("segv", "segv", None, "signal 11"),
            ("abort", "abort", None, "signal 6"),
        ]
        for case, behaviour, end, cause in cases:
            with self.subTest(case=case):
                run = self.start_switched(behaviour, name=case)
                if end:
                    run.wait_load("start.htm")
                    end(run)
                status = run.wait_exit(20)
                self.assertLess(status, 0, "the shell itself died of a signal")
                self.assert_put_back(run)
                wait_until(lambda: any(CRASH_LINE in l for l in self.stderr_lines(run)), 3, what="the report line")
                reports = [l for l in self.stderr_lines(run) if CRASH_LINE in l]
                self.assertEqual(len(reports), 1, reports)
                self.assertTrue(reports[0].endswith("; display restored, scratch folder removed"), reports[0])
                if cause:
                    self.assertIn(cause, reports[0])
                run.stop()

    def test_sigterm_ends_a_stuck_ui_thread_within_the_limit(self):
        run = self.start_switched("stall", name="stall")
        run.wait_event("plugin.call", export="RecordAction", timeout=20)
        time.sleep(0.3)
        self.assertTrue(run.running())
        sent = time.monotonic()
        run.proc.send_signal(signal.SIGTERM)
        status = run.wait_exit(10)
        took = time.monotonic() - sent
        self.assertEqual(status, 128 + signal.SIGTERM)
        self.assertLess(took, 3.5, "ended %.1f s after SIGTERM" % took)
        # The shell put everything back itself: no crash report from the guardian.
        self.assertEqual(self.screen_width(run), SCREEN[0])
        self.assertFalse(os.path.lexists(self.scratch(run)))
        lines = self.stderr_lines(run)
        self.assertTrue(any("did not end within 2 s of signal 15" in l for l in lines), lines)
        time.sleep(0.3)
        self.assertEqual([l for l in self.stderr_lines(run) if CRASH_LINE in l], [])

    def test_user_signals_end_nothing_and_sigterm_ends_the_normal_way(self):
        run = self.start_switched(name="usr")
        run.wait_load("start.htm")
        for sig in (signal.SIGUSR1, signal.SIGUSR2, signal.SIGPIPE):
            run.proc.send_signal(sig)
        time.sleep(1.0)
        self.assertTrue(run.running(), "SIGUSR1, SIGUSR2 and SIGPIPE leave the shell running")
        run.wait_load("start.htm")
        run.proc.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait_exit(5), 128 + signal.SIGTERM)
        self.assertEqual(self.screen_width(run), SCREEN[0])
        self.assertFalse(os.path.lexists(self.scratch(run)))
        self.assertIsNotNone(run.find_event("display.restore", ok=True), "the launcher restored the mode")
        time.sleep(0.3)
        self.assertEqual([l for l in self.stderr_lines(run) if CRASH_LINE in l or "did not end" in l], [])


if __name__ == "__main__":
    unittest.main()
