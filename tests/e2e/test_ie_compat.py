"""IE-era script and style in title pages: the probe page paints a cell per shim (green when it
works), showModalDialog keeps the opener's script waiting until the dialog is closed and then
hands it the value, what cannot work (VBScript, unknown ActiveX controls, Java applets) is traced
with its page, and a page of the web gets none of the shims."""
import functools
import http.server
import os
import re
import shutil
import subprocess
import threading
import time
import unittest
import urllib.parse

from lumo_e2e import LumoTestCase, Rect, slot_center, wait_until

# The probes of ie/probes.htm, in the order they paint their cells (ten a row from page pixel
# (20, 200), 50 pixels apart).
PROBES = [
    "document.all truthy", "document.all by id", "document.all by name", "document.all.item",
    "document.all.tags", "attachEvent window.event", "cancelBubble returnValue", "keyCode",
    "detachEvent", "window.external", "currentStyle", "pixelLeft", "createStyleSheet",
    "window.navigate", "frames()", "alpha in style", "alpha in linked sheet", "alpha in attribute",
    "-ms-filter", "style.filter", "filters.alpha", "native filter", "showModalDialog", "execScript",
    "frame has shims", "createPopup",
]
# Probes that only the shims can pass: a page of the web fails them.
SHIM_ONLY = ["document.all truthy", "attachEvent window.event", "window.external", "currentStyle",
             "pixelLeft", "createStyleSheet", "alpha in style", "alpha in attribute", "showModalDialog",
             "createPopup"]
GREEN, RED = (0, 170, 0), (221, 0, 0)


def pixels(path):
    """The screenshot at `path` as (width, bytes of RGB rows)."""
    out = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    size = subprocess.run(["identify", "-format", "%w", path], capture_output=True, check=True, text=True).stdout
    return int(size), out


def at(shot, x, y):
    width, data = shot
    i = (y * width + x) * 3
    return tuple(data[i:i + 3])


def near(colour, expected, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class IeCompatTest(LumoTestCase):
    fixture = "legacy-title"

    def cells(self, run, rect):
        """Waits until every probe cell is painted; answers {probe: colour}."""
        result = {}

        def painted():
            path = run.screenshot("probes")
            if not path:
                return False
            shot = pixels(path)
            result.clear()
            for i, name in enumerate(PROBES):
                px, py = 20 + (i % 10) * 50 + 20, 200 + (i // 10) * 50 + 20
                result[name] = at(shot, rect.x - 2 + px, rect.y - 2 + py)
            result["__summary"] = at(shot, rect.x - 2 + 40, rect.y - 2 + 420)
            result["__swatches"] = [at(shot, rect.x - 2 + x, rect.y - 2 + 530) for x in (50, 130, 210)]
            return all(near(c, GREEN) or near(c, RED) for k, c in result.items() if not k.startswith("__"))

        wait_until(painted, 15, interval=0.5, what="the probe cells painted")
        return result

    def test_probes_paint_green_in_a_title_page(self):
        run, rect = self.start_and_load()
        mark = run.mark()
        run.click_slot(rect, 2, 0)
        run.wait_load("ie/probes.htm", after=mark)
        cells = self.cells(run, rect)
        failed = [name for name in PROBES if not near(cells[name], GREEN)]
        self.assertEqual(failed, [], "probes that failed: %s" % failed)
        self.assertTrue(near(cells["__summary"], GREEN))
        # The alpha filter renders: black at 50 % over white is mid grey, from a style sheet, a
        # style attribute and style.filter set from script.
        for colour in cells["__swatches"]:
            self.assertTrue(near(colour, (128, 128, 128), 10), cells["__swatches"])

    def test_create_popup_shows_a_box_until_hidden_or_a_press_elsewhere(self):
        run, rect = self.start_and_load()
        mark = run.mark()
        run.click_slot(rect, 2, 0)
        run.wait_load("ie/probes.htm", after=mark)
        self.cells(run, rect)
        BLUE = (0, 0, 204)
        # The popups' boxes in page pixels: 30, 50 from the anchor at (700, 360); at the
        # screen's (600, 520), the top window's origin.
        at_element, on_screen = (730, 410, 100, 60), (600, 520, 100, 60)
        hide, elsewhere = (575, 500), (900, 700)
        cases = [
            # button that shows it, its box, what takes it away
            ("element", (575, 380), at_element, hide),
            ("screen", (575, 440), on_screen, hide),
            ("element", (575, 380), at_element, elsewhere),
            ("screen", (575, 440), on_screen, elsewhere),
        ]

        def colours(box):
            shot = pixels(run.screenshot("popup"))
            x, y, w, h = box
            points = [(x + 3, y + 3), (x + w - 4, y + h - 4), (x + w // 2, y + h // 2)]
            outside = [(x - 4, y + h // 2), (x + w + 3, y + h // 2)]
            return ([at(shot, rect.x - 2 + px, rect.y - 2 + py) for px, py in points],
                    [at(shot, rect.x - 2 + px, rect.y - 2 + py) for px, py in outside])

        for name, button, box, away in cases:
            with self.subTest(popup=name, closed_by=away):
                run.click_page(rect, *button)
                wait_until(lambda: all(near(c, BLUE) for c in colours(box)[0]), 10, interval=0.3,
                           what="the %s popup's box painted" % name)
                # Borderless and of the asked size: the page shows right beside it.
                self.assertFalse(any(near(c, BLUE) for c in colours(box)[1]), colours(box))
                run.click_page(rect, *away)
                wait_until(lambda: not any(near(c, BLUE) for c in colours(box)[0]), 10, interval=0.3,
                           what="the %s popup gone" % name)
        self.assertTrue(run.running())

    def test_window_navigate_goes_to_the_page(self):
        run, rect = self.start_and_load()
        mark = run.mark()
        run.click_slot(rect, 2, 3)
        run.wait_load("ie/navigated.htm", after=mark)

    def open_dialog(self, col, modal):
        """Goes to the dialog opener page and clicks its link in slot (0, col), which opens a
        modal or modeless dialog; returns the run, the mark before the click, the dialog's "open"
        event and the dialog's window."""
        run, rect = self.start_and_load()
        mark = run.mark()
        run.click_slot(rect, 2, 1)
        run.wait_load("ie/dialog-opener.htm", after=mark)
        mark = run.mark()
        run.click_slot(rect, 0, col)
        opened = run.wait_event("compat.dialog", after=mark, op="open", modal=modal)
        popup = run.wait_event("popup.open", after=mark)
        return run, mark, opened, Rect.from_trace(popup["rect"])

    def test_modal_dialog_holds_the_opener_until_closed(self):
        run, mark, opened, dialog = self.open_dialog(0, modal=True)
        self.assertTrue(opened["title_page"])
        self.assertIn("ie/dialog.htm", opened["url"])
        # Placed and sized by dialogLeft, dialogTop and dialogWidth.
        self.assertEqual((dialog.x, dialog.y, dialog.w), (100, 80, 300))
        run.wait_load("ie/dialog.htm", after=mark)
        # The dialog's page read its arguments; the opener's script still waits.
        time.sleep(1.0)
        self.assertIsNone(run.find_event("dispatch", after=mark, url=re.compile("got.htm")))
        closing = run.mark()
        run.click_page(dialog, 100, 50)
        closed = run.wait_event("compat.dialog", after=closing, op="close")
        self.assertEqual(closed["value"], '{"answer":"hello-3"}')
        got = run.wait_event("dispatch", after=closing, url=re.compile("got.htm"))
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(got["url"]).query)
        self.assertEqual(query["value"], ['{"answer":"hello-3"}'])
        self.assertGreaterEqual(int(query["waited"][0]), 1000)
        events = run.since(closing)
        self.assertLess(events.index(closed), events.index(got))

    def test_modeless_dialog_lets_the_opener_go_on(self):
        run, mark, _, dialog = self.open_dialog(1, modal=False)
        # 20em by 15em, centred on the screen.
        self.assertEqual(dialog.w, 320)
        run.wait_event("dispatch", after=mark, url=re.compile(r"got.htm\?modeless=handle"))
        closing = run.mark()
        run.key("Escape", dialog)
        run.wait_event("compat.dialog", after=closing, op="close")

    def test_a_modeless_dialog_and_its_opener_both_take_input(self):
        run, mark, opened, dialog = self.open_dialog(2, modal=False)
        self.assertEqual((dialog.x, dialog.y, dialog.w), (600, 400, 300))
        run.wait_load("ie/dialog.htm", after=mark)
        main = run.main_window_rect()
        # A click and a key on the opener's page reach it while the dialog is shown above it.
        run.click_slot(main, 1, 0)
        run.key("a", main)

        def painted(shot, points):
            return all(near(at(shot, x, y), GREEN) for x, y in points)

        probes = [(main.x - 2 + 120, main.y - 2 + 130), (main.x - 2 + 340, main.y - 2 + 130)]
        # The dialog's page read its arguments; its window is above the opener's.
        args = (dialog.x - 2 + 120, dialog.y - 2 + 120)
        wait_until(lambda: painted(pixels(run.screenshot("modeless")), probes + [args]), 10,
                   interval=0.3, what="the opener's probes and the dialog's arguments painted")
        self.assertIsNone(run.find_event("compat.dialog", after=mark, op="close"))
        # window.close() in the dialog's page closes it; the opener goes on.
        closing = run.mark()
        run.click_page(dialog, 100, 50)
        run.wait_event("compat.dialog", after=closing, op="close", modal=False)
        run.wait_window_closed("CPopupBrowserDlg", after=closing)
        wait_until(lambda: not near(at(pixels(run.screenshot("closed")), *args), GREEN), 10,
                   interval=0.3, what="the dialog's window gone")
        self.assertTrue(run.running())

    def test_what_cannot_work_is_traced(self):
        run, rect = self.start_and_load()
        mark = run.mark()
        run.click_slot(rect, 2, 2)
        run.wait_load("ie/unsupported.htm", after=mark)
        expected = [
            ("VBScript", ""), ("VBScript", "tools.vbs"), ("VBScript", "execScript"),
            ("ActiveX control", "clsid:12345678-1234-1234-1234-123456789ABC"),
            ("ActiveX control", "Shockwave Director (clsid:166B1BCA-3F9C-11CF-8075-444553540000)"),
            ("Java applet", "Clock.class"), ("Java applet", ""),
        ]

        def found():
            seen = [(e["what"], e["detail"]) for e in run.since(mark, "compat.unsupported")]
            return sorted(seen) == sorted(expected)

        wait_until(found, 10, what="the unsupported content traced")
        for e in run.since(mark, "compat.unsupported"):
            self.assertTrue(e["page"].endswith("ie/unsupported.htm"), e)
        # The page's own script ran on, and the program still answers.
        path = run.screenshot("unsupported")
        self.assertTrue(near(at(pixels(path), rect.x - 2 + 120, rect.y - 2 + 330), GREEN))
        mark = run.mark()
        run.key("BackSpace")
        self.assertTrue(run.running())

    def serve_ie_pages(self):
        """Serves a copy of the fixture's ie/ pages from the loopback address; answers the base
        address and a title whose "a page of the web" link goes to `page` there."""
        web = os.path.join(self.tmp, "web")
        shutil.copytree(os.path.join(os.path.dirname(__file__), "..", "fixtures", "legacy-title", "ie"), web)
        handler = functools.partial(QuietHandler, directory=web)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return web, "http://127.0.0.1:%d/" % server.server_address[1]

    def start_on_web_page(self, base, page, wait=True):
        title_dir = self.title()
        with open(os.path.join(title_dir, "ie", "web.htm"), "w") as f:
            f.write('<!DOCTYPE html><html><body><script>location.href = "%s%s";</script></body></html>' % (base, page))
        run, rect = self.start_and_load(title_dir)
        mark = run.mark()
        run.click_slot(rect, 3, 0)
        if wait:
            run.wait_load(base + page, after=mark)
        return run, rect

    def test_a_dialog_a_page_of_the_web_opens_has_web_rights(self):
        web, base = self.serve_ie_pages()
        with open(os.path.join(web, "asks.htm"), "w") as f:
            f.write('<!DOCTYPE html><html><body><script>window.onload = function () {'
                    ' var x = new XMLHttpRequest(); x.open("POST", "lumo-dialog:///modal", false);'
                    ' x.setRequestHeader("Content-Type", "application/x-www-form-urlencoded");'
                    ' x.send("url=" + encodeURIComponent("%sdialog.htm") + "&args=1");'
                    ' location.href = "got.htm?web=" + x.responseText; };</script></body></html>' % base)
        # The page's load ends only when its onload handler, which waits for the dialog, does.
        run, rect = self.start_on_web_page(base, "asks.htm", wait=False)
        opened = run.wait_event("compat.dialog", op="open")
        self.assertFalse(opened["title_page"])
        popup = run.wait_event("popup.open")
        run.wait_load(base + "dialog.htm")
        mark = run.mark()
        run.key("Escape", Rect.from_trace(popup["rect"]))
        run.wait_event("compat.dialog", after=mark, op="close", value="")
        run.wait_event("dispatch", after=mark, url=re.compile(r"got.htm\?web=null"))

    def test_a_page_of_the_web_gets_no_shims(self):
        web, base = self.serve_ie_pages()
        run, rect = self.start_on_web_page(base, "probes.htm")
        cells = self.cells(run, rect)
        shimmed = [name for name in SHIM_ONLY if not near(cells[name], RED)]
        self.assertEqual(shimmed, [], "a page of the web got these shims: %s" % shimmed)
        # What the engine does by itself stays: document.all(...) calls and window.event.
        self.assertTrue(near(cells["document.all by id"], GREEN))


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class ModelessInStageTest(LumoTestCase):
    """In the scaled stage (a 1920x1080 screen) a modeless dialog over the main window is drawn
    inside the stage and stays modeless: the opener takes clicks and keys beside it, and keys go
    where the last click was."""
    fixture = "legacy-title"

    def test_a_modeless_dialog_in_the_stage_and_its_opener_both_take_input(self):
        from test_display_modes import SCREEN, STAGE, on_screen, page_point
        run = self.start(self.title(), x=self.xserver(*SCREEN), args=("--display=scale",))
        run.wait_load("start.htm")
        wait_until(lambda: [e for e in run.events("stage") if e.get("op") == "fit"
                            and Rect.from_trace(e["rect"]) == STAGE], 10, what="the stage fit to the screen")
        main = Rect(0, 0, 1024, 744)
        mark = run.mark()
        run.click(*on_screen(STAGE, *page_point(main, *slot_center(2, 1))))
        run.wait_load("ie/dialog-opener.htm", after=mark)
        mark = run.mark()
        run.click(*on_screen(STAGE, *page_point(main, *slot_center(0, 2))))
        run.wait_event("compat.dialog", after=mark, op="open", modal=False)
        dialog = Rect.from_trace(run.wait_event("popup.open", after=mark)["rect"])
        run.wait_load("ie/dialog.htm", after=mark)
        run.click(*on_screen(STAGE, *page_point(main, *slot_center(1, 0))))
        time.sleep(0.3)
        run.key("a")
        points = [page_point(main, 120, 130), page_point(main, 340, 130), page_point(dialog, 120, 120)]

        def painted():
            shot = pixels(run.screenshot("modeless-stage"))
            return all(near(at(shot, *on_screen(STAGE, x, y)), GREEN) for x, y in points)

        wait_until(painted, 10, interval=0.3, what="the opener's probes and the dialog's arguments painted")
        self.assertIsNone(run.find_event("compat.dialog", after=mark, op="close"))
        # Escape goes to the dialog once it is clicked, and closes it.
        closing = run.mark()
        run.click(*on_screen(STAGE, *page_point(dialog, 250, 150)))
        time.sleep(0.3)
        run.key("Escape")
        run.wait_event("compat.dialog", after=closing, op="close", modal=False)
        self.assertTrue(run.running())


if __name__ == "__main__":
    unittest.main()
