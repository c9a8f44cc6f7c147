"""Media in title pages on the real engine: a <video> whose relative address is written in
another letter case and with a backslash plays on its own (its frames advance on the screen),
play() from the page's script plays a second one, and the title scheme serves each file with
its content type. The page reports what it sees by loading probe.htm?<what> into a hidden
frame (the shell traces the navigation). A page of the web keeps the engine's autoplay rule."""
import functools
import http.server
import os
import shutil
import subprocess
import threading
import unittest

from lumo_e2e import LumoTestCase, wait_until

VIDEO_W, VIDEO_H = 320, 240

PAGE = r"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>media</title>
<style>body{margin:0;background:#000} video{position:absolute;top:0}</style></head><body>
<video id="auto" src="media\clip.mpg" autoplay style="left:0" width="320" height="240"></video>
<video id="scripted" style="left:400px" width="320" height="240"></video>
<iframe name="probe" src="probe.htm" style="position:absolute;left:0;top:600px;width:10px;height:10px"></iframe>
<script>
var sent = {};
var queue = [];
function report(what) {
  if (sent[what]) return;
  sent[what] = true;
  queue.push(what);
}
// One probe load at a time, so none replaces another before the shell saw it.
setInterval(function () {
  if (queue.length) frames.probe.location.href = 'probe.htm?' + encodeURIComponent(queue.shift());
}, 300);
function watch(id) {
  var v = document.getElementById(id);
  v.addEventListener('error', function () { report(id + '-error-' + (v.error && v.error.code)); });
  setInterval(function () {
    if (!v.paused && v.currentTime > 1.5) report(id + '-playing');
  }, 100);
}
watch('auto');
watch('scripted');
window.addEventListener('load', function () {
  var s = document.getElementById('scripted');
  s.src = 'MEDIA/Clip.MPG';
  s.play().then(function () { report('scripted-play-ok'); },
                function (e) { report('scripted-play-' + e.name); });
  var names = ['media/song.WMA', 'media/clip.wmv', 'media/clip.asf', 'media/clip.rm', 'media/core.wasm',
               'media/clip.mpg', 'probe.htm'];
  Promise.all(names.map(function (n) {
    return fetch(n).then(function (r) { return n + '=' + r.headers.get('content-type'); },
                         function () { return n + '=failed'; });
  })).then(function (types) { report('types:' + types.join('|')); });
});
</script></body></html>
"""


def sound_page(markup, script):
    """A title page that reports what its script sees, one probe load at a time."""
    return ("""<!DOCTYPE html><html><head><meta charset="utf-8"><title>sounds</title></head><body>
<iframe name="probe" src="probe.htm" style="width:10px;height:10px"></iframe>%s
<script>
var queue = [];
function report(what) { queue.push(what); }
setInterval(function () {
  if (queue.length) frames.probe.location.href = 'probe.htm?' + encodeURIComponent(queue.shift());
}, 300);
%s</script></body></html>
""" % (markup, script))


# Sounds made by script outside the document, as pages play a click or a spoken word.
AUDIO_PAGE = sound_page('<audio id="gone" src="media/gone.wav"></audio>', r"""
var made = new Audio('media\\DING.wav');
made.addEventListener('error', function () { report('made-error'); });
report('kinds-' + (made instanceof Audio) + '-' + (made instanceof HTMLAudioElement) + '-' + made.isConnected);
window.addEventListener('load', function () {
  made.play().then(function () {
    var waited = setInterval(function () {
      if (!made.paused && made.currentTime > 0.5) { clearInterval(waited); report('made-playing'); }
    }, 100);
  }, function (e) { report('made-play-' + e.name); });
  var later = new Audio();
  later.src = 'Media/ding.WAV';
  later.play().then(function () { report('later-play-ok'); }, function (e) { report('later-play-' + e.name); });
  // Played after its address was found to name no file.
  var gone = document.getElementById('gone');
  function playGone() {
    gone.play().then(function () { report('gone-play-ok'); }, function (e) { report('gone-play-' + e.name); });
  }
  if (gone.error) playGone(); else gone.addEventListener('error', playGone);
  new Audio('media/none.wav').play().then(function () { report('missing-play-ok'); },
                                          function (e) { report('missing-play-' + e.name); });
});
""")
# One made by createElement, in a page that holds no media element and never reads Audio.
CREATED_PAGE = sound_page("", r"""
var created = document.createElement('AUDIO');
created.src = 'media/Ding.wav';
created.play().then(function () { report('created-play-ok'); }, function (e) { report('created-play-' + e.name); });
""")
# Made by a script file, in a page whose own markup never names Audio.
FILE_PAGE = sound_page("", "").replace("</script></body>", '</script><script src="Sounds.JS"></script></body>')
SOUNDS_JS = r"""var fromFile = new Audio('media/ding.wav');
fromFile.play().then(function () { report('file-play-ok'); }, function (e) { report('file-play-' + e.name); });
"""
# Made by a frame with its parent's Audio; the parent's markup never names it.
FRAME_PAGE = sound_page('<iframe name="inner" src="inner.htm" style="width:10px;height:10px"></iframe>', "")
INNER_PAGE = r"""<!DOCTYPE html><html><body><script>
var fromParent = new parent.Audio('Media/DING.wav');
fromParent.play().then(function () { parent.report('parent-play-ok'); },
                       function (e) { parent.report('parent-play-' + e.name); });
</script></body></html>
"""


def make_clip(path):
    """A 4 s MPEG-1 clip with sound: red for its first second, green after it."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", "color=c=red:s=%dx%d:r=25:d=4" % (VIDEO_W, VIDEO_H),
                    "-f", "lavfi", "-i", "sine=frequency=440:duration=4",
                    "-vf", "geq=r='if(lt(T,1),255,0)':g='if(lt(T,1),0,255)':b=0",
                    "-c:v", "mpeg1video", "-q:v", "2", "-c:a", "mp2", "-f", "mpeg", path],
                   check=True, timeout=60)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@unittest.skipUnless(shutil.which("ffmpeg"), "ffmpeg makes the video fixture")
class TitleMediaTest(LumoTestCase):
    def setUp(self):
        super().setUp()
        self.title_dir = self.title()
        make_clip(os.path.join(self.title_dir, "Media", "Clip.MPG"))
        for name in ("Song.wma", "CLIP.WMV", "Clip.asf", "clip.RM", "core.wasm"):
            with open(os.path.join(self.title_dir, "Media", name), "wb") as f:
                f.write(b"\0" * 64)
        with open(os.path.join(self.title_dir, "start.htm"), "w", encoding="utf-8") as f:
            f.write(PAGE)
        with open(os.path.join(self.title_dir, "probe.htm"), "w", encoding="utf-8") as f:
            f.write("<!DOCTYPE html><html><body>probe</body></html>")

    def probes(self, run):
        return list(dict.fromkeys(run.probe_reports(("dispatch", "browser.frame_loaded"))))

    def wait_probe(self, run, prefix, timeout=20):
        def seen():
            return next((p for p in self.probes(run) if p.startswith(prefix)), None)
        try:
            return wait_until(seen, timeout, 0.1, "the page's report %r" % prefix)
        except AssertionError:
            raise AssertionError("no report %r; the page reported %s\n%s" % (prefix, self.probes(run), run.diagnostics()))

    def test_video_with_a_relative_mixed_case_address_plays_and_play_from_script_works(self):
        run, rect = self.start_and_load(self.title_dir)
        self.wait_probe(run, "auto-playing")
        self.wait_probe(run, "scripted-play-ok")
        self.wait_probe(run, "scripted-playing")
        self.assertFalse([p for p in self.probes(run) if "-error-" in p or "NotAllowed" in p], self.probes(run))
        # The shell gave the player the real file, found without regard to letter case.
        clip = os.path.join(os.path.realpath(self.title_dir), "Media", "Clip.MPG")
        addresses = {e.get("address") for e in run.events("browser.media_address")}
        self.assertIn("file://" + clip, addresses)

        # Past its first second the clip is green: its frames advanced on the screen.
        def green(x, y):
            shot = run.screenshot("video")
            r, g, b = run.pixel(shot, rect.x + x - 2, rect.y + y - 2)
            return g > 150 and r < 100
        wait_until(lambda: green(VIDEO_W // 2, VIDEO_H // 2), 10, 0.3, "the autoplaying video's later frames")
        wait_until(lambda: green(400 + VIDEO_W // 2, VIDEO_H // 2), 10, 0.3, "the scripted video's later frames")

    def test_sounds_made_by_new_audio_outside_the_document_play(self):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                        os.path.join(self.title_dir, "Media", "Ding.wav")], check=True, timeout=60)
        with open(os.path.join(self.title_dir, "start.htm"), "w", encoding="utf-8") as f:
            f.write(AUDIO_PAGE)
        run, _ = self.start_and_load(self.title_dir)
        self.assertEqual(self.wait_probe(run, "kinds-"), "kinds-true-true-false")
        self.wait_probe(run, "made-playing")
        self.assertEqual(self.wait_probe(run, "later-play-"), "later-play-ok")
        # A file that is not there fails as the engine fails it, and does not leave play() waiting.
        self.assertEqual(self.wait_probe(run, "missing-play-"), "missing-play-NotSupportedError")
        self.assertEqual(self.wait_probe(run, "gone-play-"), "gone-play-NotSupportedError")
        self.assertNotIn("made-error", self.probes(run))
        ding = "file://" + os.path.join(os.path.realpath(self.title_dir), "Media", "Ding.wav")
        self.assertIn(ding, {e.get("address") for e in run.events("browser.media_address")})
        run.stop()

        with open(os.path.join(self.title_dir, "start.htm"), "w", encoding="utf-8") as f:
            f.write(CREATED_PAGE)
        run, _ = self.start_and_load(self.title_dir)
        self.assertEqual(self.wait_probe(run, "created-play-"), "created-play-ok")
        run.stop()

        for page, files, report in ((FILE_PAGE, {"sounds.js": SOUNDS_JS}, "file-play-"),
                                    (FRAME_PAGE, {"inner.htm": INNER_PAGE}, "parent-play-")):
            for name, text in dict(files, **{"start.htm": page}).items():
                with open(os.path.join(self.title_dir, name), "w", encoding="utf-8") as f:
                    f.write(text)
            run, _ = self.start_and_load(self.title_dir)
            self.assertEqual(self.wait_probe(run, report), report + "ok")
            run.stop()

    @unittest.skipUnless(shutil.which("xorriso"), "xorriso makes the disc image")
    def test_video_of_a_title_on_a_disc_image_plays_from_its_copy_in_the_scratch_folder(self):
        image = os.path.join(self.tmp, "title.iso")
        subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-o", image, self.title_dir],
                       check=True, timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        run, _ = self.start_and_load(image)
        self.wait_probe(run, "auto-playing")
        self.wait_probe(run, "scripted-playing")
        addresses = [e.get("address", "") for e in run.events("browser.media_address")]
        self.assertTrue(addresses and all("/disc/" in a and a.endswith("/Media/Clip.MPG") for a in addresses),
                        addresses)

    def test_pages_of_the_web_keep_the_engines_autoplay_rule(self):
        web = os.path.join(self.tmp, "web")
        os.makedirs(web)
        shutil.copy(os.path.join(self.title_dir, "Media", "Clip.MPG"), os.path.join(web, "clip.mpg"))
        with open(os.path.join(web, "web.htm"), "w", encoding="utf-8") as f:
            f.write("<!DOCTYPE html><html><body><video id='w' src='clip.mpg'></video><script>"
                    "document.getElementById('w').play().then("
                    "function () { location.href = 'probe.htm?web-play-ok'; },"
                    "function (e) { location.href = 'probe.htm?web-play-' + e.name; });"
                    "</script></body></html>")
        handler = functools.partial(QuietHandler, directory=web)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        with open(os.path.join(self.title_dir, "start.htm"), "w", encoding="utf-8") as f:
            f.write("<!DOCTYPE html><html><body><script>setTimeout(function () {"
                    "location.href = 'http://127.0.0.1:%d/web.htm'; }, 200);</script></body></html>"
                    % server.server_address[1])
        run, _ = self.start_and_load(self.title_dir)
        self.assertEqual(self.wait_probe(run, "web-play-"), "web-play-NotAllowedError")

    def test_files_are_served_with_their_content_types(self):
        run, _ = self.start_and_load(self.title_dir)
        report = self.wait_probe(run, "types:")
        types = dict(item.split("=", 1) for item in report[len("types:"):].split("|"))
        self.assertEqual(types, {
            "media/song.WMA": "audio/x-ms-wma",
            "media/clip.wmv": "video/x-ms-wmv",
            "media/clip.asf": "video/x-ms-asf",
            "media/clip.rm": "application/vnd.rn-realmedia",
            "media/core.wasm": "application/wasm",
            "media/clip.mpg": "video/mpeg",
            "probe.htm": "text/html; charset=UTF-8",
        })


if __name__ == "__main__":
    unittest.main()
