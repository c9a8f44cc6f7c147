"""A page's alert, confirm and prompt boxes are the shell's message boxes, titled with the title's
caption; the page gets the reader's answers. A page that shows boxes in a loop has its further
boxes answered at once after four back to back, and goes on. A box holds the input of the title
and keeps its page waiting until the reader answers."""
import os
import time
import unittest

from lumo_e2e import LumoTestCase, wait_until

# Reports each answer by loading probe.htm?<answers> (the shell traces the navigation).
ANSWERS = """<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<script>
window.addEventListener('load', function () {
  alert('Read this first');
  var confirmed = confirm('Go on?');
  var typed = prompt('Your name', 'Ann');
  var boxes = 0;
  for (var i = 0; i < 50; i++) { alert('again ' + i); boxes++; }
  location.href = 'probe.htm?' + [confirmed, typed === null ? 'null' : typed, boxes].join(',');
});
</script></body></html>
"""

ALERT = """<!DOCTYPE html><html style="height:100%"><head><meta charset="utf-8"></head>
<body style="margin:0;height:100%;background:#888" onclick="alert('read me'); document.body.style.background = '#0c0'">
</body></html>
"""

CAPTION = "测试标题"  # the fixture's StatusName


class ScriptBoxTest(LumoTestCase):
    def start_on(self, page, **kwargs):
        title_dir = self.title()
        with open(os.path.join(title_dir, "start.htm"), "w", encoding="utf-8") as f:
            f.write(page)
        with open(os.path.join(title_dir, "probe.htm"), "w", encoding="utf-8") as f:
            f.write("<!DOCTYPE html><html><body>probe</body></html>")
        return self.start_and_load(title_dir, **kwargs)

    def test_boxes_are_the_shells_and_a_loop_of_them_ends(self):
        run, _ = self.start_on(ANSWERS)

        answers = wait_until(lambda: next(iter(run.probe_reports()), None), 20, 0.1, "the page's answers")
        # Answered as a test answers: the confirm and the prompt cancelled. The boxes come back
        # to back, so after four (the page's first three and the loop's first) the loop's boxes
        # are answered without being shown.
        self.assertEqual(answers, "false,null,50")
        boxes = run.events("messagebox")
        self.assertEqual([b["text"] for b in boxes[:4]], ["Read this first", "Go on?", "Your name", "again 0"])
        self.assertEqual({b["caption"] for b in boxes}, {CAPTION})
        self.assertEqual(boxes[2].get("prompt"), "Ann")
        # Four boxes back to back, unless a busy machine let more than 0.3 s pass between two.
        skipped = len(run.events("browser.box_skipped"))
        self.assertEqual(len(boxes) + skipped, 3 + 50)
        self.assertGreaterEqual(skipped, 40)

    def test_a_box_holds_the_page_until_the_reader_answers(self):
        run, rect = self.start_on(ALERT, auto_dismiss=False)
        before = {w.id for w in run.toplevels()}
        mark = run.mark()
        run.click(rect.x + 500, rect.y + 400)
        run.wait_event("messagebox", after=mark, text="read me", caption=CAPTION)

        def box():
            new = [w for w in run.toplevels() if w.id not in before]
            return new[-1] if new else None
        shown = wait_until(box, 10, what="the box's X window")
        # The box holds the input: a click beside it reaches no page, which goes on waiting.
        run.click(rect.x + 50, rect.y + 50)
        time.sleep(1)
        self.assertEqual(len(run.since(mark, "messagebox")), 1)
        self.assertIsNone(run.find_event("browser.stopping", after=mark))
        run.key("Return", shown.rect)  # the box's OK button has the focus
        wait_until(lambda: box() is None, 10, what="the box to close")
        shot = run.screenshot("answered")
        self.assertEqual(run.pixel(shot, rect.x + 500, rect.y + 400), (0, 0xCC, 0), run.diagnostics())


if __name__ == "__main__":
    unittest.main()
