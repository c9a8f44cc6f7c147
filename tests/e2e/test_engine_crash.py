"""When the engine's web process that shows the pages dies (killed here, as the kernel kills a
process that runs out of memory), the page is loaded again in a new one; when that one dies too
within a minute, the page is given up, the reader is told and lumo goes on."""
import os
import signal
import unittest

from lumo_e2e import LumoTestCase, wait_until
from test_engine_start import group_processes

PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin:0;background:#0c0"></body></html>
"""


def web_processes(pgid):
    return [pid for pid, name in group_processes(pgid) if name.startswith("WebKitWebProces")]


class EngineCrashTest(LumoTestCase):
    def test_a_page_whose_process_dies_is_loaded_again_and_given_up_the_second_time(self):
        title_dir = self.title()
        with open(os.path.join(title_dir, "start.htm"), "w", encoding="utf-8") as f:
            f.write(PAGE)
        run, rect = self.start_and_load(title_dir)
        for then in ("reload", "give up"):
            mark = run.mark()
            for pid in wait_until(lambda: web_processes(run.pgid), 10, 0.1, "the web process"):
                os.kill(pid, signal.SIGKILL)
            run.wait_event("browser.crashed", after=mark, reason="crashed")
            run.wait_event("browser.recovered", after=mark, then=then)
            if then == "reload":
                run.wait_load("start.htm", after=mark)
                shot = run.screenshot("loaded-again")
                self.assertEqual(run.pixel(shot, rect.x + 500, rect.y + 400), (0, 0xCC, 0), run.diagnostics())
        self.assertIn("start.htm", run.wait_event("messagebox", after=mark)["text"])
        self.assertIsNone(run.proc.poll(), "lumo goes on")


if __name__ == "__main__":
    unittest.main()
