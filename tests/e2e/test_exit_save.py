"""Leaving the title through the exit window, and saving a page through the real file chooser."""
import filecmp
import os
import time
import unittest

from lumo_e2e import LumoTestCase, Rect, send_close_request, wait_until

EXIT = "CExitBrowserDlg"
# start.ini EXITWIN 640x480, centred over the 1024x744 main window.
EXIT_RECT = Rect(192, 132, 640, 480)


class ExitSequenceTest(LumoTestCase):
    def escape_opens_exit_window(self, run, main, out_page):
        mark = run.mark()
        run.key("Escape", main)
        opened = run.wait_window(EXIT, after=mark)
        self.assertEqual(Rect.from_trace(opened["rect"]), EXIT_RECT)
        run.window_at(EXIT_RECT)
        run.wait_load(out_page, after=mark)
        return mark

    def test_escape_cancel_escape_ok_escape(self):
        run, main = self.start_and_load()
        scratch = run.find_event("scratch.created")

        # Escape on start.htm asks on out.htm; CANCEL: goes back to the title.
        self.escape_opens_exit_window(run, main, "/out.htm")
        mark = run.mark()
        run.click_slot(EXIT_RECT, 0, 1)  # CANCEL:
        self.assertEqual(run.wait_window_closed(EXIT, after=mark).get("result"), 2)
        time.sleep(0.5)
        self.assertEqual(run.since(mark, "browser.load_finished"), [], "the title's page stays")

        # On a Chinese chapter page the question is asked on out_C.htm; OK: shows pw.htm.
        mark = run.mark()
        run.click_slot(main, 1, 0)
        run.wait_load("unit1/c_01.htm", after=mark)
        self.escape_opens_exit_window(run, main, "/out_c.htm")
        mark = run.mark()
        run.click_slot(EXIT_RECT, 0, 0)  # OK:
        self.assertEqual(run.wait_window_closed(EXIT, after=mark).get("result"), 1)
        run.wait_load("/pw.htm", after=mark)

        # The next request to leave ends the program without asking again.
        mark = run.mark()
        run.key("Escape", main)
        self.assertEqual(run.wait_exit(15), 0)
        self.assertEqual(run.since(mark, "window.open"), [], "no second question after confirming")
        if scratch is not None:
            self.assertFalse(os.path.exists(scratch["path"]), "the scratch directory is removed at exit")


    def test_close_request_with_escape_and_enter_in_the_exit_window(self):
        run, main = self.start_and_load()
        main_window = run.window_at(main)

        def close_request_opens_exit_window():
            mark = run.mark()
            send_close_request(run.x.display, main_window.id)
            run.wait_window(EXIT, after=mark)
            run.wait_load("/out.htm", after=mark)
            return mark

        close_request_opens_exit_window()
        mark = run.mark()
        run.key("Escape", EXIT_RECT)  # Escape in the exit window: stay
        self.assertEqual(run.wait_window_closed(EXIT, after=mark).get("result"), 2)

        close_request_opens_exit_window()
        mark = run.mark()
        run.key("Return", EXIT_RECT)  # Enter in the exit window: leave
        self.assertEqual(run.wait_window_closed(EXIT, after=mark).get("result"), 1)
        run.wait_load("/pw.htm", after=mark)

        send_close_request(run.x.display, main_window.id)
        self.assertEqual(run.wait_exit(15), 0)


class SavePageTest(LumoTestCase):
    def test_save_through_the_file_chooser(self):
        run, main = self.start_and_load()
        mark = run.mark()
        run.click_slot(main, 1, 0)
        run.wait_load("unit1/c_01.htm", after=mark)
        time.sleep(0.5)
        before = {w.id for w in run.toplevels()}

        run.click_slot(main, 0, 2)  # SAVEFILE:

        def dialog():
            fresh = [w for w in run.toplevels() if w.id not in before and w.rect.w > 100 and w.rect.h > 100]
            return fresh[-1] if fresh else None
        chooser = wait_until(dialog, 30, 0.25, "the save dialog")
        time.sleep(1.0)  # let the chooser settle (it loads the folder and selects the name)

        target_dir = os.path.join(self.tmp, "saved")
        os.makedirs(target_dir)
        target = os.path.join(target_dir, "lesson.htm")
        run.key("ctrl+a", chooser.rect)
        run.type_text(target)
        time.sleep(0.5)
        run.key("Return")

        title = os.path.join(run.title_dir, "unit1")
        expected = [
            (os.path.join(title, "c_01.htm"), target),
            (os.path.join(title, "pagecontrol.js"), os.path.join(target_dir, "pagecontrol.js")),
            (os.path.join(title, "style.css"), os.path.join(target_dir, "style.css")),
            (os.path.join(title, "images", "dot.gif"), os.path.join(target_dir, "images", "dot.gif")),
            (os.path.join(title, "swf", "clip.swf"), os.path.join(target_dir, "swf", "clip.swf")),
        ]
        wait_until(lambda: all(os.path.exists(d) for _, d in expected), 15, 0.25,
                   "the saved files in %s (%s)" % (target_dir, os.listdir(target_dir)))
        time.sleep(0.3)
        for source, dest in expected:
            with self.subTest(file=os.path.relpath(dest, target_dir)):
                self.assertTrue(filecmp.cmp(source, dest, shallow=False), "%s is a copy of %s" % (dest, source))
        self.assertTrue(run.running())


if __name__ == "__main__":
    unittest.main()
