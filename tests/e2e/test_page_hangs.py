"""A page that stops answering (its script caught in a loop) is not left frozen: once the reader
has pressed a button in it and it has not answered for seven seconds, the shell stops its web
process and loads the page again. A page that hangs again within a minute is given up: its
window is emptied, the reader is told, and the exit window still opens with its page."""
import os
import time
import unittest

from lumo_e2e import LumoTestCase

# Caught in a loop at its first load; green when loaded again (localStorage outlives the
# process). With ?always it loops at every load.
LOOPING = """<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin:0;background:#888">
<script>
var always = location.search === '?always';
if (always || !localStorage.getItem('looped')) {
  localStorage.setItem('looped', '1');
  setTimeout(function () { for (;;) {} }, 300);
} else {
  document.body.style.background = '#0c0';
}
</script></body></html>
"""

UNANSWERED_S = 7


class PageHangTest(LumoTestCase):
    def start_on(self, page, start="start.htm"):
        title_dir = self.title()
        with open(os.path.join(title_dir, start), "w", encoding="utf-8") as f:
            f.write(page)
        return self.start_and_load(title_dir, page=start)

    def assert_colour(self, run, rect, colour, what):
        shot = run.screenshot(what)
        self.assertEqual(run.pixel(shot, rect.x + 500, rect.y + 400), colour, "%s\n%s" % (what, run.diagnostics()))

    def test_a_page_caught_in_a_loop_is_stopped_and_loaded_again(self):
        run, rect = self.start_on(LOOPING)
        mark = run.mark()
        time.sleep(0.5)  # the loop has begun
        run.click(rect.x + 500, rect.y + 400)
        stopping = run.wait_event("browser.stopping", timeout=UNANSWERED_S + 8, after=mark, reason="not answering")
        self.assertIn("start.htm", stopping["url"])
        run.wait_event("browser.crashed", after=mark, reason="stopped")
        run.wait_event("browser.recovered", after=mark, then="reload")
        run.wait_load("start.htm", after=mark)
        self.assertEqual(run.events("messagebox"), [])
        self.assert_colour(run, rect, (0, 0xCC, 0), "loaded again")

    def test_a_page_that_hangs_again_is_given_up_and_the_title_can_still_be_left(self):
        title_dir = self.title()
        with open(os.path.join(title_dir, "loop.htm"), "w", encoding="utf-8") as f:
            f.write(LOOPING)
        with open(os.path.join(title_dir, "start.htm"), "w", encoding="utf-8") as f:
            f.write('<html><body><script>location.href = "loop.htm?always"</script></body></html>')
        run, rect = self.start_and_load(title_dir, page="loop.htm")
        for round in ("reload", "give up"):
            mark = run.mark()
            time.sleep(0.5)  # the loop has begun
            run.click(rect.x + 500, rect.y + 400)
            run.wait_event("browser.recovered", timeout=UNANSWERED_S + 8, after=mark, then=round)
            if round == "reload":
                run.wait_load("loop.htm", after=mark)
        told = run.wait_event("messagebox", after=mark)
        self.assertIn("loop.htm", told["text"])
        run.wait_load("about:blank", after=mark)
        # The exit window's page loads in a process of its own and answers.
        mark = run.mark()
        run.key("Escape", rect)
        run.wait_window("CExitBrowserDlg", after=mark)
        run.wait_load("out.htm", after=mark)
        self.assertIsNone(run.find_event("browser.stopping", after=mark))


if __name__ == "__main__":
    unittest.main()
