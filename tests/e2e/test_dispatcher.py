"""Command links of the main window, clicked with the mouse on the real engine."""
import functools
import http.server
import os
import subprocess
import threading
import time
import unittest

from lumo_e2e import LumoTestCase, Rect, loud_seconds, motif_decorations, read_pcm, wait_until

# Slots (row, col) of the links on the basic fixture's pages.
START = {"toggle": (0, 0), "popup400": (0, 1), "quit": (0, 2), "runexe": (0, 3), "chapter": (1, 0)}
CHAPTER = {"goback": (0, 0), "next": (0, 1), "saveprev": (0, 2), "goprepage": (0, 3)}


def music_heard(run, seconds=1.0, from_byte=0):
    return loud_seconds(read_pcm(run.music_capture, from_byte)) >= seconds


class MusicToggleTest(LumoTestCase):
    def test_toggle_flips_indicator_and_pauses_music(self):
        run, rect = self.start_and_load()
        run.wait_event("indicator", html="<b>Mute</b>")
        wait_until(lambda: music_heard(run, 1.0), 15, 0.25, "music before the toggle")

        mark = run.mark()
        run.click_slot(rect, *START["toggle"])
        e = run.wait_event("indicator", after=mark, html="<b>Music</b>")
        self.assertFalse(e.get("music_on"))
        time.sleep(0.5)  # what was already on its way to the sink
        paused_at = os.path.getsize(run.music_capture)
        time.sleep(2.0)
        during_pause = loud_seconds(read_pcm(run.music_capture, paused_at))
        self.assertLess(during_pause, 0.2, "no music is captured while it is paused")

        mark = run.mark()
        resumed_at = os.path.getsize(run.music_capture)
        run.click_slot(rect, *START["toggle"])
        e = run.wait_event("indicator", after=mark, html="<b>Mute</b>")
        self.assertTrue(e.get("music_on"))
        wait_until(lambda: music_heard(run, 0.5, resumed_at), 10, 0.25, "music after the second toggle")


class PageCommandsTest(LumoTestCase):
    def test_goprepage_and_goback_land_on_the_right_pages(self):
        run, rect = self.start_and_load()
        steps = [
            # (page shown, slot to click, page expected next)
            ("start.htm", START["chapter"], "unit1/c_01.htm"),
            ("unit1/c_01.htm", CHAPTER["next"], "unit1/c_02.htm"),
            ("unit1/c_02.htm", (0, 2), "unit1/c_01.htm"),  # GOPREPAGE: back to the chapter page left
            ("unit1/c_01.htm", CHAPTER["goback"], "unit1/c_00.htm"),  # GOBACK: the chapter's start
            ("unit1/c_00.htm", CHAPTER["goback"], "c_index.htm"),  # GOBACK on c_00: the index above
        ]
        for shown, slot, expected in steps:
            with self.subTest(shown=shown, expected=expected):
                mark = run.mark()
                run.click_slot(rect, *slot)
                e = run.wait_load(expected, after=mark)
                self.assertTrue(e["url"].replace("\\", "/").lower().endswith(expected), e)

    def test_quit_ends_with_status_zero(self):
        run, rect = self.start_and_load()
        run.click_slot(rect, *START["quit"])
        self.assertEqual(run.wait_exit(15), 0)

    def test_runexe_starts_the_title_script(self):
        marker = os.path.join(self.tmp, "runexe-marker.txt")
        run, rect = self.start_and_load(env={"LUMO_E2E_MARKER": marker})
        run.click_slot(rect, *START["runexe"])
        wait_until(lambda: os.path.exists(marker), 10, what="the marker file of tools/mark.sh")
        with open(marker) as f:
            started_as = f.readline().strip()
        self.assertTrue(started_as.replace("\\", "/").lower().endswith("tools/mark.sh"), started_as)
        self.assertTrue(run.running(), "RUNEXE: leaves the title running")


class WebPageTest(LumoTestCase):
    """Programs are started only from the title's own pages: a page from the web (here a local
    HTTP server on the loopback address) may not start them."""

    def serve(self, folder):
        class QuietHandler(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass
        handler = functools.partial(QuietHandler, directory=folder)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return "http://127.0.0.1:%d/" % server.server_address[1]

    def test_runexe_from_a_web_page_is_refused(self):
        web = os.path.join(self.tmp, "web")
        os.makedirs(web)
        title = self.title()
        with open(os.path.join(title, "start.htm"), encoding="utf-8") as f:
            style = f.read().split("<style>")[1].split("</style>")[0]
        with open(os.path.join(web, "web.htm"), "w", encoding="utf-8") as f:
            f.write('<!DOCTYPE html><html><head><meta charset="utf-8"><title>web</title><style>%s</style></head>'
                    '<body><a class="b r0 c0" href="RUNEXE:tools/mark.sh">RUNEXE:</a></body></html>' % style)
        base = self.serve(web)
        with open(os.path.join(title, "start.htm"), encoding="utf-8") as f:
            start = f.read()
        with open(os.path.join(title, "start.htm"), "w", encoding="utf-8") as f:
            f.write(start.replace('href="unit1/c_00.htm"', 'href="%sweb.htm"' % base))  # slot (3, 3)

        marker = os.path.join(self.tmp, "web-marker.txt")
        run, rect = self.start_and_load(title, env={"LUMO_E2E_MARKER": marker, "no_proxy": "*"})
        mark = run.mark()
        run.click_slot(rect, 3, 3)
        run.wait_load(base + "web.htm", after=mark)
        mark = run.mark()
        run.click_slot(rect, 0, 0)
        refused = run.wait_event("command", after=mark, keyword="RUNEXE:")
        self.assertTrue(str(refused.get("outcome")).startswith("refused"), refused)
        time.sleep(1.0)
        self.assertFalse(os.path.exists(marker), "no program started from a web page")


class PopupLinkTest(LumoTestCase):
    def test_popup_opens_a_borderless_window_of_the_requested_size(self):
        run, rect = self.start_and_load()
        mark = run.mark()
        run.click_slot(rect, *START["popup400"])
        opened = run.wait_window("CPopupBrowserDlg", after=mark)
        expected = Rect(0, 0, 400, 304)  # 1024 screen: width x (height + 4), at x, y = 0, 0
        self.assertEqual(Rect.from_trace(opened["rect"]), expected)
        window = run.window_at(expected)
        decorations = motif_decorations(run.tool_env, window.id)
        self.assertIn(decorations, (0, None), "no decorations requested")
        if decorations is None:
            # Without Motif hints the window must be one no window manager decorates.
            info = subprocess.run(["xwininfo", "-id", window.id], env=run.tool_env, stdout=subprocess.PIPE,
                                  text=True, timeout=10).stdout
            self.assertIn("Override Redirect State: yes", info)
        run.key("Escape", expected)
        closed = run.wait_window_closed("CPopupBrowserDlg", after=mark)
        self.assertEqual(closed.get("result"), 2)


class LanguageSwitchTest(LumoTestCase):
    fixture = "bilingual"

    def test_start_page_follows_the_locale(self):
        for lang, folder in (("en_US.UTF-8", "english/start.htm"), ("zh_CN.UTF-8", "chinese/start.htm")):
            with self.subTest(lang=lang):
                run = self.start(self.title(folder="title-" + lang), lang=lang)
                run.wait_load(folder)
                run.stop()

    def test_change_switches_the_page_set(self):
        run, rect = self.start_and_load(page="english/start.htm")
        mark = run.mark()
        run.click_slot(rect, 0, 0)  # CHANGE: toggles to the Chinese set
        run.wait_load("chinese/start.htm", after=mark)
        # The Chinese page is GBK without a charset: the engine must read it as GBK, and the
        # dispatcher must decode the title it reads from the file.
        indicator = run.wait_event("indicator", after=mark, html="<b>静音</b>")
        self.assertTrue(indicator.get("music_on"))
        page = run.find_event("page", after=mark)
        if page is not None:
            self.assertEqual(page.get("title"), "中文首页")
        mark = run.mark()
        run.click_slot(rect, 0, 1)  # CHANGE:English.htm selects English
        run.wait_load("english/start.htm", after=mark)


if __name__ == "__main__":
    unittest.main()
