"""The main window is black wherever its browser control does not cover it: with no MAINWIN
size in start.ini (an 800x600 window holding a 20x22 control) and with a size smaller than
the window. The pixels are read from a screenshot of the X screen."""
import os
import time
import unittest

from lumo_e2e import LumoTestCase, Rect, write_ini


class MainWindowBackdropTest(LumoTestCase):
    # (MAINWIN size or None, main window, points inside the window but outside the control,
    #  a point inside the control), points relative to the window
    CASES = [
        (None, Rect(112, 84, 800, 600), [(30, 30), (400, 300), (790, 590), (5, 300)], (5, 5)),
        ((400, 300), Rect(112, 84, 800, 600), [(500, 100), (100, 400), (790, 590)], (100, 100)),
    ]

    def test_outside_the_control_is_black(self):
        for mainwin, window, outside, inside in self.CASES:
            with self.subTest(mainwin=mainwin):
                x = self.xserver(1024, 768)
                title = self.title(folder="title-%s" % ("%dx%d" % mainwin if mainwin else "none"))
                sections = [("MIDI", [("filename", "bg.mid")])]
                if mainwin:
                    sections.append(("MAINWIN", [("SizeX", mainwin[0]), ("SizeY", mainwin[1])]))
                write_ini(os.path.join(title, "start.ini"), sections)
                run = self.start(title, x=x)
                self.assertEqual(run.main_window_rect(), window)
                run.wait_load("start.htm")
                run.window_at(window, timeout=10)
                time.sleep(0.5)  # the page's first paint
                shot = run.screenshot("backdrop")
                self.assertIsNotNone(shot, "screenshot")
                for px, py in outside:
                    self.assertEqual(run.pixel(shot, window.x + px, window.y + py), (0, 0, 0),
                                     "window pixel (%d, %d) outside the control, in %s" % (px, py, shot))
                # The page (white) is shown inside the control.
                self.assertNotEqual(run.pixel(shot, window.x + inside[0], window.y + inside[1]), (0, 0, 0),
                                    "the page inside the control")
                run.stop()


if __name__ == "__main__":
    unittest.main()
