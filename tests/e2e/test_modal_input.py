"""A modal window takes the input: the windows below it ignore clicks and keys until it has
ended, and then take them again. Real clicks and keys through the X server, no window manager."""
import os
import time
import unittest

from lumo_e2e import LumoTestCase, Rect, wait_until

POPUP = "CPopupBrowserDlg"
EXIT = "CExitBrowserDlg"
QUIET_SECONDS = 1.0  # how long a window is watched for a reaction that must not come

# Trace events that show a window reacting to a click or key.
REACTIONS = ("dispatch", "command", "popup.command", "window.open", "window.close", "input.dropped",
             "messagebox")

STYLE = ('body{margin:0;background:#fff}a{position:absolute;display:block;width:200px;height:60px;'
         'background:#dde3f0;color:#000;line-height:60px;text-align:center}')


def page(title, links):
    """A page whose links lie in the harness's slot grid: {(row, col): href}."""
    body = "".join('<a style="left:%dpx;top:%dpx" href="%s">%s</a>\n' % (20 + 220 * c, 20 + 80 * r, href, href)
                   for (r, c), href in sorted(links.items()))
    return ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>%s</title><style>%s</style></head>'
            "<body>\n%s</body></html>" % (title, STYLE, body))


# The main window is 1024x744 at 0,0. Its slot (8,3) (x 778, y 688) lies outside every window
# opened over it here and opens a popup of its own; a right click at OUTSIDE_POINT likewise.
OUTSIDE_SLOT = (8, 3)
OUTSIDE_POINT = (900, 700)
MAIN_LINKS = {(0, 0): "NEWWIN2:500.400.pop/m1.htm", (0, 1): "POPUP:400.300.pop/m2.htm",
              (1, 0): "POPUP:500.400.pop/sound.htm", OUTSIDE_SLOT: "POPUP:300.200.pop/m3.htm"}
ONE = Rect(0, 0, 500, 404)
# Popup one: slot (0,0) opens popup two at 0,0; slot (3,1) (x 338, y 288) lies inside popup
# one but outside popup two.
ONE_LINKS = {(0, 0): "POPUP:300.200.pop/m2.htm", (3, 1): "POPUP:300.200.pop/m3.htm"}
TWO = Rect(0, 0, 300, 204)
OTHER = Rect(0, 0, 300, 204)  # the popup that the outside links open
SOUND = Rect(0, 0, 500, 404)  # pop/sound.htm of the fixture: (0,0) a sound, (0,1) a missing one

# Windows run over the main window: (what, how it is opened, class, rectangle, its page).
OVER_MAIN = [
    ("a popup without hand-back (NEWWIN2:)", ("click", (0, 0)), POPUP, ONE, "pop/m1.htm"),
    ("a popup with hand-back (POPUP:)", ("click", (0, 1)), POPUP, Rect(0, 0, 400, 304), "pop/m2.htm"),
    ("the always-on-top exit window (Escape)", ("key", "Escape"), EXIT, Rect(192, 132, 640, 480), "/out.htm"),
]


class ModalInputTest(LumoTestCase):
    def start_title(self, **kwargs):
        title = self.title()
        pages = {"start.htm": page("modal start", MAIN_LINKS), "pop/m1.htm": page("one", ONE_LINKS),
                 "pop/m2.htm": page("two", {}), "pop/m3.htm": page("other", {})}
        for name, text in pages.items():
            with open(os.path.join(title, name), "w", encoding="utf-8") as f:
                f.write(text)
        return self.start_and_load(title, **kwargs)

    def open_window(self, run, cls, expected, page_part, act):
        mark = run.mark()
        act()
        opened = run.wait_window(cls, after=mark)
        self.assertEqual(Rect.from_trace(opened["rect"]), expected, page_part)
        run.wait_load(page_part, after=mark)
        run.window_at(expected)
        return opened["hwnd"]

    def open_popup(self, run, opener, slot, page_part, expected):
        return self.open_window(run, POPUP, expected, page_part, lambda: run.click_slot(opener, *slot))

    def close_window(self, run, cls, rect, hwnd):
        mark = run.mark()
        run.key("Escape", rect)
        closed = run.wait_window_closed(cls, after=mark)
        self.assertEqual(closed.get("hwnd"), hwnd, "Escape ends the window on top")

    def assert_ignored(self, run, what, act):
        """`act` (clicks or keys on a window below the one on top) causes nothing."""
        mark = run.mark()
        act()
        time.sleep(QUIET_SECONDS)
        self.assertEqual(run.since(mark, REACTIONS), [], what)

    def assert_opens_other(self, run, opener, slot):
        """The outside link of a window works: it opens its popup, which Escape ends again."""
        hwnd = self.open_popup(run, opener, slot, "pop/m3.htm", OTHER)
        self.close_window(run, POPUP, OTHER, hwnd)

    def assert_main_takes_input(self, run, main):
        self.assert_opens_other(run, main, OUTSIDE_SLOT)
        mark = run.mark()
        run.key("F5", main)
        run.wait_event("input.dropped", after=mark)  # its key filter sees F5 again

    def test_main_window_ignores_clicks_and_keys_while_a_window_runs_over_it(self):
        run, main = self.start_title()
        for what, (how, arg), cls, rect, page_part in OVER_MAIN:
            with self.subTest(window=what):
                act = (lambda: run.click_slot(main, *arg)) if how == "click" else (lambda: run.key(arg, main))
                hwnd = self.open_window(run, cls, rect, page_part, act)
                self.assert_ignored(run, "a click on a link of the main window",
                                    lambda: run.click_slot(main, *OUTSIDE_SLOT))
                self.assert_ignored(run, "a right click on the main window",
                                    lambda: run.click(*OUTSIDE_POINT, button=3))
                self.assert_ignored(run, "F5 on the main window", lambda: run.key("F5", main))
                run.window_at(rect)

                self.close_window(run, cls, rect, hwnd)
                self.assert_main_takes_input(run, main)
        self.assertTrue(run.running())

    def test_popup_below_a_popup_ignores_clicks_until_the_upper_one_ends(self):
        run, main = self.start_title()
        one = self.open_popup(run, main, (0, 0), "pop/m1.htm", ONE)
        two = self.open_popup(run, ONE, (0, 0), "pop/m2.htm", TWO)

        self.assert_ignored(run, "a click on popup one below popup two", lambda: run.click_slot(ONE, 3, 1))
        self.assert_ignored(run, "a click on the main window below both",
                            lambda: run.click_slot(main, *OUTSIDE_SLOT))
        run.window_at(TWO)

        self.close_window(run, POPUP, TWO, two)
        self.assert_opens_other(run, ONE, (3, 1))
        self.assert_ignored(run, "a click on the main window while popup one still runs",
                            lambda: run.click_slot(main, *OUTSIDE_SLOT))

        self.close_window(run, POPUP, ONE, one)
        self.assert_main_takes_input(run, main)
        self.assertTrue(run.running())

    def test_message_box_over_a_popup_takes_the_input_and_gives_it_back(self):
        run, main = self.start_title(auto_dismiss=False)
        self.open_popup(run, main, (1, 0), "pop/sound.htm", SOUND)
        before = {w.id for w in run.toplevels()}
        mark = run.mark()
        run.click_slot(SOUND, 0, 1)  # PLAYWAVE: of a missing file: a message box
        run.wait_event("messagebox", after=mark)

        def box():
            new = [w for w in run.toplevels() if w.id not in before]
            return new[-1] if new else None
        shown = wait_until(box, 10, what="the message box's X window")
        self.assert_ignored(run, "a click on the popup below the message box", lambda: run.click_slot(SOUND, 1, 1))

        run.key("Return", shown.rect)  # the box's OK button has the focus
        wait_until(lambda: box() is None, 10, what="the message box to close")
        mark = run.mark()
        run.click_slot(SOUND, 1, 1)  # MIDITOGGLE: works in the popup again
        run.wait_event("popup.command", after=mark, keyword="MIDITOGGLE:")
        self.assertTrue(run.running())


if __name__ == "__main__":
    unittest.main()
