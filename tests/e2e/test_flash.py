"""Flash movies in title pages, played by the Ruffle emulator the build puts beside the program:
the three ways pages hold a movie paint it (movie paths in another letter case and with
backslashes), a movie a script adds later too; a movie's getURL of a command link opens the popup
it names and a getURL to a frame's name loads that frame; a page without a movie never loads the
emulator, and a shell without it still shows the page and says why the movie cannot play. The
title checker counts the movies as playing.

The movies are written by tests/fixtures/make_swf.py: a blue 200x150 stage with a red
rectangle from (50, 40) of 100x70 pixels, and stages whose first frame calls getURL."""
import json
import os
import subprocess
import time
import unittest

from lumo_e2e import BROWSER_OFFSET, BUILD_DIR, LUMO_BIN, LumoTestCase
import make_swf  # noqa: E402 (tests/fixtures is on the path once lumo_e2e is imported)

POPUP = "CPopupBrowserDlg"
MOVIE_TIMEOUT = 40  # the emulator's WebAssembly is compiled when the first movie needs it


def near(colour, expected, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def url_has(part):
    return lambda u: isinstance(u, str) and part in u.replace("\\", "/").lower()


class FlashTest(LumoTestCase):
    fixture = "legacy-title"

    def setUp(self):
        super().setUp()
        self.title_dir = self.title()
        make_swf.write_movies(os.path.join(self.title_dir, "flash", "movies"))

    def open_page(self, slot, page, **kwargs):
        # The emulator says in the page's console why a movie does not start: a failure's
        # diagnostics show it with the program's standard error.
        kwargs["env"] = dict({"LUMO_WEB_CONSOLE": "1"}, **kwargs.get("env", {}))
        run, rect = self.start_and_load(self.title_dir, **kwargs)
        mark = run.mark()
        run.click_slot(rect, *slot)
        run.wait_load(page, after=mark)
        return run, rect, mark

    def wait_movie(self, run, rect, left, top):
        """Waits until the movie whose box is at page (left, top) shows its stage: the red
        rectangle in the middle, the blue background at a corner."""
        inside = (rect.x + BROWSER_OFFSET + left + 100, rect.y + BROWSER_OFFSET + top + 75)
        corner = (rect.x + BROWSER_OFFSET + left + 10, rect.y + BROWSER_OFFSET + top + 10)
        deadline = time.monotonic() + MOVIE_TIMEOUT
        seen = None
        while time.monotonic() < deadline:
            shot = run.screenshot("movie")
            if shot:
                seen = (run.pixel(shot, *inside), run.pixel(shot, *corner))
                os.remove(shot)
                if near(seen[0], make_swf.RECTANGLE) and near(seen[1], make_swf.BACKGROUND):
                    return
            time.sleep(0.3)
        run.screenshot("movie-missing")
        self.fail("the movie at page (%d, %d) did not paint (rectangle, background: %s)\n%s"
                  % (left, top, seen, run.diagnostics()))

    def test_object_embed_and_typed_object_paint_their_movies_in_the_c_utf8_locale(self):
        # In the C.UTF-8 locale (a fresh Debian's) the engine's language list held no valid
        # tag, and the emulator threw "invalid language tag" and showed nothing.
        run, rect, mark = self.open_page((0, 0), "flash/movies.htm", lang="C.UTF-8")
        loaded = run.wait_event("flash.load", after=mark, page=url_has("flash/movies.htm"))
        # The movie named "Movies\Rect.SWF" is the file flash/movies/rect.swf.
        self.assertTrue(url_has("flash/movies/")(loaded["movie"]), loaded)
        self.assertEqual(loaded["renderer"], "webgl")
        for left in (20, 240, 460):
            with self.subTest(left=left):
                self.wait_movie(run, rect, left, 20)
        # One load of the emulator for the page, whatever the number of movies (one more when
        # the emulator stopped and the page was loaded again).
        self.assertEqual(len(run.since(mark, "flash.load")), 1 + len(run.since(mark, "flash.stopped")))

    def test_the_renderer_named_in_the_environment_draws_the_movies(self):
        # A name Ruffle does not know leaves the default.
        for chosen, used in (("canvas", "canvas"), ("no-such-renderer", "webgl")):
            with self.subTest(chosen=chosen):
                run, rect, mark = self.open_page((0, 1), "flash/dynamic.htm", env={"LUMO_FLASH_RENDERER": chosen})
                loaded = run.wait_event("flash.load", after=mark, page=url_has("flash/dynamic.htm"))
                self.assertEqual(loaded["renderer"], used)
                self.wait_movie(run, rect, 20, 20)
                run.stop()

    def test_a_movie_added_by_script_after_the_load_plays(self):
        run, rect, mark = self.open_page((0, 1), "flash/dynamic.htm")
        run.wait_event("flash.load", after=mark, page=url_has("flash/dynamic.htm"))
        self.wait_movie(run, rect, 20, 20)

    def test_a_movies_getURL_of_a_command_link_opens_its_popup(self):
        run, rect, mark = self.open_page((0, 2), "flash/popup.htm")
        opened = run.wait_event("popup.open", timeout=MOVIE_TIMEOUT, after=mark, page=url_has("flash/pop.htm"))
        self.assertEqual((opened["rect"]["w"], opened["rect"]["h"] - 4), (400, 300))
        run.wait_window(POPUP, after=mark)
        # It reached the main window's dispatcher like a clicked link of the page, with its rights.
        dispatched = run.find_event("dispatch", after=mark, url=lambda u: str(u).lower().startswith("popup:"))
        self.assertEqual(dispatched["title_page"], True)
        run.wait_event("command", after=mark, keyword="POPUP:", outcome="executed")

    def test_a_movies_getURL_to_a_frame_name_loads_that_frame(self):
        run, rect, mark = self.open_page((0, 3), "flash/frames.htm")
        run.wait_event("browser.frame_loaded", timeout=MOVIE_TIMEOUT, after=mark, url=url_has("flash/next.htm"))
        # The page around the frames stays.
        self.assertTrue(url_has("flash/frames.htm")(run.events("browser.load_finished")[-1]["url"]))

    def test_a_page_whose_emulator_stops_is_loaded_again_once(self):
        # stops.htm stops the emulator as it stops itself now and then: the first time only, or
        # with "?always" each time.
        cases = (((1, 1), "", ["true"]), ((1, 2), "?always", ["true", "false"]), ((1, 3), "?muted", ["true"]))
        # The emulator's folder, with a script that throws as its own do when its WebAssembly
        # stops.
        ruffle = os.path.join(self.tmp, "ruffle")
        os.makedirs(ruffle)
        for name in os.listdir(os.path.join(BUILD_DIR, "ruffle")):
            os.symlink(os.path.join(BUILD_DIR, "ruffle", name), os.path.join(ruffle, name))
        with open(os.path.join(ruffle, "throws.js"), "w") as f:
            f.write('setTimeout(function () { throw new Error("stopped"); }, 0);\n')
        for slot, query, retries in cases:
            with self.subTest(query=query):
                run, rect, mark = self.open_page(slot, "flash/stops.htm" + query, env={"LUMO_RUFFLE_DIR": ruffle})
                stopped = run.wait_event("flash.stopped", timeout=MOVIE_TIMEOUT, after=mark)
                self.assertTrue(url_has("flash/stops.htm")(stopped["page"]), stopped)
                self.assertTrue(url_has("flash/movies/rect.swf")(stopped["movie"]), stopped)
                if len(retries) > 1:
                    run.wait_event("flash.stopped", timeout=MOVIE_TIMEOUT, after=mark, retry="false")
                    time.sleep(2.0)  # and no third load
                else:
                    self.wait_movie(run, rect, 20, 20)
                self.assertEqual([e["retry"] for e in run.since(mark, "flash.stopped")], retries)
                self.assertEqual(len(run.since(mark, "flash.load")), 2)
                run.stop()

    def test_a_page_without_a_movie_does_not_load_the_emulator(self):
        # plain.htm holds an <object> of a style sheet and an <embed> of a MIDI file.
        run, rect, mark = self.open_page((1, 0), "flash/plain.htm")
        time.sleep(1.0)
        self.assertEqual(run.since(mark, ("flash.load", "compat.unsupported")), [])

    def test_without_the_emulator_the_page_shows_and_the_trace_says_why(self):
        empty = os.path.join(self.tmp, "no-ruffle")
        os.makedirs(empty)
        run, rect, mark = self.open_page((0, 0), "flash/movies.htm", env={"LUMO_RUFFLE_DIR": empty})
        said = run.wait_event("compat.unsupported", after=mark, what="Flash movie")
        self.assertTrue(url_has("flash/movies.htm")(said["page"]), said)
        self.assertIn("Ruffle", said["reason"])
        self.assertEqual(run.since(mark, "flash.load"), [])
        self.assertTrue(run.running())

    def test_the_checker_says_the_movies_play_and_follows_their_getURL(self):
        out = os.path.join(self.tmp, "check.json")
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        subprocess.run([LUMO_BIN, "check", "--json", out, self.title_dir], env=env, capture_output=True, timeout=60)
        title = json.load(open(out))["titles"][0]
        verdicts = {(l["file"], l["what"].split(" (")[0]): l["verdict"] for l in title["legacy"]}
        works = "works through the compatibility layer"
        self.assertEqual(verdicts[("flash/movies/rect.swf", "Flash movie")], works)
        self.assertEqual(verdicts[("flash/movies.htm", "ActiveX object D27CDB6E-AE6D-11CF-96B8-444553540000")], works)
        self.assertNotIn("legacy", {p["code"] for p in title["problems"] if p["file"].startswith("flash/")})
        self.assertIn("POPUP:400.300.flash/pop.htm", {l["address"] for l in title["links"]})


if __name__ == "__main__":
    unittest.main()
