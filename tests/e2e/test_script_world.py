"""The shell's page scripts (IE shims, the scan for what cannot run, the Flash loader) serve the
title's pages and the blank frames those pages write themselves, and no page of the web."""
import os
import unittest

from lumo_e2e import LumoTestCase, wait_until

# A blank frame written by script and a srcdoc frame, each holding VBScript and a Flash movie.
# The blank frame's script shows whether the IE shims reached it (its document.all is then
# truthy): it asks for an image and writes an applet named after the answer.
MOVIE = "<embed type='application/x-shockwave-flash' src='movie%d.swf' width='20' height='20'>"
PROBE = ('var a = document.all ? "yes" : "no"; new Image().src = "shims-" + a + ".gif";'
         'document.write("<applet code=shims-" + a + ".class></applet>");')
BODY = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>frames</title></head><body>'
        '<iframe id="w"></iframe>'
        '<iframe srcdoc="<script language=VBScript>MsgBox 2</script>' + MOVIE % 2 + '"></iframe>'
        '<script>var d = document.getElementById("w").contentDocument; d.open();'
        "d.write('<script language=VBScript>MsgBox 1</scr' + 'ipt>" + (MOVIE % 1).replace("'", "\\'") + "');"
        "d.write('<script>" + PROBE + "</scr' + 'ipt>');"
        'd.close();</script></body></html>')


class ScriptWorldTest(LumoTestCase):
    def setUp(self):
        super().setUp()
        self.web_site()
        self.title_dir = self.title()

    def test_blank_frames_of_a_title_page_get_the_scripts(self):
        with open(os.path.join(self.title_dir, "start.htm"), "w", encoding="utf-8") as f:
            f.write(BODY)
        run, _ = self.start_and_load(self.title_dir)
        traced = lambda: [e for e in run.events("compat.unsupported") if e.get("what") == "VBScript"]
        movies = lambda: run.events("flash.load") + [
            e for e in run.events("compat.unsupported") if e.get("what") == "Flash movie"]
        wait_until(lambda: len(traced()) == 2 and len(movies()) == 2, 10,
                   what="the VBScript and the movie of both blank frames traced")
        applets = lambda: [e["detail"] for e in run.events("compat.unsupported") if e.get("what") == "Java applet"]
        wait_until(applets, 5, what="the blank frame's probe")
        self.assertEqual(applets(), ["shims-yes.class"])

    def test_movies_that_external_scripts_write_are_found_once_the_page_is_parsed(self):
        # The page's markup holds no legacy tag, so it is not watched while it is parsed: what its
        # external scripts write then is found at its end.
        with open(os.path.join(self.title_dir, "write.js"), "w", encoding="utf-8") as f:
            f.write('document.write("<em" + "bed type=\'application/x-shockwave-flash\' src=\'w.swf\'>");')
        with open(os.path.join(self.title_dir, "start.htm"), "w", encoding="utf-8") as f:
            f.write('<!DOCTYPE html><html><head><meta charset="utf-8"><title>written</title></head><body>'
                    '<script src="write.js"></script><p>after</p></body></html>')
        run, _ = self.start_and_load(self.title_dir)
        movies = lambda: [e for e in run.events(("flash.load", "compat.unsupported"))
                          if e.get("movie", e.get("file", "")).endswith("w.swf")]
        wait_until(movies, 10, what="the written movie found")

    def test_blank_frames_of_a_web_page_get_none(self):
        with open(os.path.join(self.web, "page.htm"), "w", encoding="utf-8") as f:
            f.write(BODY)
        with open(os.path.join(self.title_dir, "start.htm"), "w", encoding="utf-8") as f:
            f.write('<!DOCTYPE html><html><body><script>location.href = "%spage.htm";</script></body></html>'
                    % self.base)
        run, _ = self.start(self.title_dir, env={"no_proxy": "*"}), None
        wait_until(lambda: "/shims-no.gif" in self.requests or "/shims-yes.gif" in self.requests, 15,
                   what="the web page's blank frame probe")
        self.assertIn("/shims-no.gif", self.requests)
        self.assertEqual(run.events(("flash.load", "compat.unsupported")), [])

    # A page's first IE name decides when the shims start; each case reports to result.htm
    # whether they had started before (they must not have: a page that never asks pays nothing)
    # and what the name gave.
    TRIGGER_CASES = [
        # A bare global call: the trap's getter gets no this.
        ("execScript('window.__ran = 7'); var got = window.__ran;", "7"),
        ("var got = document.all ? 'truthy' : 'falsy';", "truthy"),
        ("var b = document.body; b.attachEvent('onclick', function () { window.__clicked = window.event.type; });"
         "b.fireEvent('onclick'); var got = window.__clicked;", "click"),
        ("document.body.style.pixelLeft = 12; var got = document.body.style.left;", "12px"),
    ]

    def report(self, script, markup="", later=False):
        """Runs `script` in the title's start page, after `markup`; answers the address it reports
        to, which the script sets as `report` (the query of result.htm), or goes to itself when
        `later`."""
        go = "" if later else 'location.href = "result.htm?" + report;'
        with open(os.path.join(self.title_dir, "start.htm"), "w", encoding="utf-8") as f:
            f.write('<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>%s<script>%s%s'
                    '</script></body></html>' % (markup, script, go))
        run, _ = self.start_and_load(self.title_dir)
        result = lambda: [e["url"] for e in run.events("dispatch") if "result.htm" in e.get("url", "")]
        wait_until(result, 10, what="the page's report")
        run.stop()
        return result()[0]

    def test_ie_shims_start_at_the_first_name_a_page_touches(self):
        for first, expected in self.TRIGGER_CASES:
            with self.subTest(first=first):
                url = self.report('var early = !!window.__lumoIeShims;' + first +
                                  'var report = "early=" + early + "&got=" + encodeURIComponent(got);')
                self.assertTrue(url.endswith("result.htm?early=false&got=" + expected), url)

    def test_every_name_the_ie_shims_give_is_held_until_they_start(self):
        # Own names of the objects the shims change, before and after they start: a name that
        # appears only after was not held, and a page reading it first would find nothing.
        url = self.report(
            'var targets = { window: window, document: document, EventTarget: EventTarget.prototype,'
            '  Object: Object.prototype, CSSStyleSheet: CSSStyleSheet.prototype };'
            'var before = {}, missing = [];'
            'for (var k in targets) before[k] = Object.getOwnPropertyNames(targets[k]);'
            'var early = !!window.__lumoIeShims; document.all;'
            'for (var k in targets) Object.getOwnPropertyNames(targets[k]).forEach(function (n) {'
            '  if (before[k].indexOf(n) < 0 && n !== "__lumoIeShims") missing.push(k + "." + n); });'
            'var report = "early=" + early + "&missing=" + missing.join(",");')
        self.assertTrue(url.endswith("result.htm?early=false&missing="), url)

    def test_a_static_page_gets_no_traps(self):
        # A page that only its markup makes (here: no script file) names none of the shims' names,
        # and holds none; with a script file it holds them until it touches one.
        with open(os.path.join(self.title_dir, "empty.js"), "w", encoding="utf-8") as f:
            f.write("var nothing;")
        script = 'var report = "names=" + Object.getOwnPropertyNames(EventTarget.prototype).length;'
        names = lambda url: int(url.rsplit("names=", 1)[1])
        static = names(self.report(script))
        held = names(self.report(script, '<script src="empty.js"></script>'))
        self.assertGreater(held, static)

    def test_the_alpha_filter_shows_in_pages_that_name_nothing_of_ie(self):
        # Wherever the filter is written, the page shows it at half opacity; only the first case's
        # markup holds the filter itself.
        files = {
            "half.css": ".half{filter:alpha(opacity=50)}",
            "write.js": 'document.write(\'<div id="x" style="filter:alpha(opacity=50)">x</div>\');',
            "later.js": 'window.addEventListener("load", function () { var d = document.createElement("div");'
                        ' d.id = "x"; d.setAttribute("style", "filter:alpha(opacity=50)"); document.body.appendChild(d); });',
            "fade.js": 'window.addEventListener("load", function () {'
                       ' document.getElementById("x").style.filter = "alpha(opacity=50)"; });',
            "dim.js": 'document.getElementById("x").style.filter = "alpha(opacity=50)";',
        }
        for name, text in files.items():
            with open(os.path.join(self.title_dir, name), "w", encoding="utf-8") as f:
                f.write(text)
        cases = [
            ("in the markup", '<div id="x" style="filter:alpha(opacity=50)">x</div>'),
            ("in a linked style sheet", '<link rel="stylesheet" href="half.css"><div id="x" class="half">x</div>'),
            ("written by a script file", '<script src="write.js"></script>'),
            ("added by a script file later", '<script src="later.js"></script>'),
            ("set by a script file's handler", '<script src="fade.js"></script><div id="x">x</div>'),
            ("set by a script file as it runs", '<div id="x">x</div><script src="dim.js"></script>'),
            ("set by the page's script as it runs",
             '<div id="x">x</div><script>document.getElementById("x").style.filter = "alpha(opacity=50)";</script>'),
        ]
        # The report waits for the page's load and a little more: a linked sheet is read then.
        script = ('window.onload = function () { setTimeout(function () {'
                  ' var x = document.getElementById("x");'
                  ' var report = "opacity=" + (x ? getComputedStyle(x).opacity : "none");'
                  ' location.href = "result.htm?" + report; }, 500); };')
        for what, markup in cases:
            with self.subTest(what):
                url = self.report(script, markup, later=True)
                self.assertTrue(url.endswith("result.htm?opacity=0.5"), url)


if __name__ == "__main__":
    unittest.main()
