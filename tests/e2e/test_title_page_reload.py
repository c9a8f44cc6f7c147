"""A title page that reloads itself (location.reload(), which the shell lets the engine load
without raising a navigation) is still a page of the title: its media plays on its own, as it
did before the reload. The page reports the outcome of play() from script, with no gesture of
the reader's, by loading probe.htm?<what> (the shell traces the navigation)."""
import os
import shutil
import unittest

from lumo_e2e import LumoTestCase, wait_until
from test_title_media import make_clip

PAGE = r"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>reload</title></head><body>
<video id="v" src="Media/Clip.MPG" width="320" height="240"></video>
<script>
var round = window.name === 'reloaded' ? 'after' : 'before';
function report(what) { location.href = 'probe.htm?' + round + '-' + what; }
window.addEventListener('load', function () {
  document.getElementById('v').play().then(function () {
    if (round === 'before') {
      window.name = 'reloaded';
      location.reload();
    } else {
      report('play-ok');
    }
  }, function (e) { report('play-' + e.name); });
});
</script></body></html>
"""


@unittest.skipUnless(shutil.which("ffmpeg"), "ffmpeg makes the video fixture")
class TitlePageReloadTest(LumoTestCase):
    def test_a_reloaded_title_page_plays_its_media_on_its_own(self):
        title_dir = self.title()
        make_clip(os.path.join(title_dir, "Media", "Clip.MPG"))
        with open(os.path.join(title_dir, "start.htm"), "w", encoding="utf-8") as f:
            f.write(PAGE)
        with open(os.path.join(title_dir, "probe.htm"), "w", encoding="utf-8") as f:
            f.write("<!DOCTYPE html><html><body>probe</body></html>")
        run, _ = self.start_and_load(title_dir)

        try:
            outcome = wait_until(lambda: next(iter(run.probe_reports()), None), 30, 0.1, "the page's report")
        except AssertionError:
            raise AssertionError("no report\n%s" % run.diagnostics())
        self.assertEqual(outcome, "after-play-ok")


if __name__ == "__main__":
    unittest.main()
