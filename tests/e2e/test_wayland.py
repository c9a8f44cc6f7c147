"""The demo title under a headless Wayland compositor (weston's headless backend): a program
cannot place its own windows there, so the title is scaled into one stage window and its
popup and exit window are views inside it. The page drives itself (there is no input
injection into a headless compositor): it opens a popup, the popup closes itself, and the
page asks to leave, which shows the exit window."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from lumo_e2e import REPO, LumoTestCase, Rect, end_process, wait_until

WESTON = shutil.which("weston")

# Appended to the demo's English start page: the steps a reader would click, on timers.
DRIVER = """
<script>
if (!sessionStorage.getItem('lumoDriven')) {
  sessionStorage.setItem('lumoDriven', '1');
  setTimeout(function () { location.href = 'POPUP:460.360.notes/about.htm'; }, 800);
  setTimeout(function () { location.href = 'QESC:'; }, 4000);
}
</script>
"""
POPUP_DRIVER = "<script>setTimeout(function () { location.href = 'QUIT:'; }, 1000);</script>\n"


class Weston:
    """A private headless Wayland compositor, 1920x1080."""

    def __init__(self, logdir, width=1920, height=1080, scale=1):
        self.runtime = tempfile.mkdtemp(prefix="lumo-wl-")
        os.chmod(self.runtime, 0o700)
        self.socket = os.path.join(self.runtime, "wayland-lumo")
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.log = open(os.path.join(logdir, "weston.log"), "wb")
        self.proc = subprocess.Popen(
            [WESTON, "--backend=headless-backend.so", "--width=%d" % width, "--height=%d" % height,
             "--scale=%d" % scale, "--socket=wayland-lumo", "--idle-time=0", "--no-config"],
            env=env, stdout=self.log, stderr=self.log, start_new_session=True)
        wait_until(lambda: os.path.exists(self.socket) or self.proc.poll() is not None, 15, what="weston's socket")
        if self.proc.poll() is not None:
            raise RuntimeError("weston ended at start (exit %s)" % self.proc.poll())

    def env(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env["WAYLAND_DISPLAY"] = self.socket  # an absolute path: lumo has a runtime folder of its own
        return env

    def stop(self):
        end_process(self.proc)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


@unittest.skipUnless(WESTON, "weston is not installed (scripts/setup-debian.sh test)")
class WaylandTest(LumoTestCase):
    def demo_title(self):
        title = os.path.join(self.tmp, "demo")
        shutil.copytree(os.path.join(REPO, "examples", "demo-title"), title, symlinks=True)
        for page, script in (("start.htm", DRIVER), (os.path.join("notes", "about.htm"), POPUP_DRIVER)):
            with open(os.path.join(title, "English", page), "a", encoding="utf-8") as f:
                f.write(script)
        return title

    def test_demo_title_popup_and_exit_window_inside_the_stage(self):
        compositor = Weston(self.tmp)
        self.addCleanup(compositor.stop)
        run = self.start(self.demo_title(), x=compositor, env={"GDK_BACKEND": "wayland"})
        self.assertEqual(run.main_window_rect(), Rect(0, 0, 1024, 744), "laid out in the stage's pixels")
        self.assertEqual(run.wait_event("display.kept").get("plan"), "scale", "Wayland always scales")
        self.assertIsNone(run.find_event("display.change"))
        self.assertEqual(run.events("messagebox"), [], "no failure message")

        popup = run.wait_window("CPopupBrowserDlg", timeout=20)
        self.assertEqual(Rect.from_trace(popup["rect"]), Rect(0, 0, 460, 364))
        run.wait_load("about.htm")
        run.wait_window_closed("CPopupBrowserDlg", timeout=20)

        exit_window = run.wait_window("CExitBrowserDlg", timeout=20)
        self.assertEqual(Rect.from_trace(exit_window["rect"]), Rect(192, 132, 640, 480), "centred over the main window")
        run.wait_load("out", after=0)
        fits = [e for e in run.events("stage") if e.get("op") == "fit"]
        self.assertTrue(fits, "the stage was fitted to the compositor's output")
        self.assertEqual(Rect.from_trace(fits[-1]["rect"]), Rect(240, 0, 1440, 1080))
        self.assertTrue(run.running())
        run.stop()  # before the compositor goes


if __name__ == "__main__":
    unittest.main()
