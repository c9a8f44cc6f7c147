"""A window that follows its own links (opened by NEWWIN:) plays a link to a media file as the
main window does: in a media window of its own over it, at the picture's size; the window
keeps its page, which stays open when the clip has ended."""
import unittest

from lumo_e2e import LumoTestCase, Rect, wait_until
import test_page_media
from test_page_media import MAGENTA, near, pixel

NEWWIN_LINK = (1, 1)  # media/index.htm: NEWWIN:400.300.300.240.media/popup.htm
MPEG_LINK = (0, 0)    # media/popup.htm: Clip.MPG


class PopupMediaLinkTest(LumoTestCase):
    fixture = "legacy-title"
    open_media_index = test_page_media.PageMediaTest.open_media_index

    def test_a_media_link_in_a_newwin_window_plays_in_a_media_window(self):
        run, rect = self.open_media_index()
        mark = run.mark()
        run.click_slot(rect, *NEWWIN_LINK)
        popup = Rect.from_trace(run.wait_window("CPopupBrowserDlg", after=mark)["rect"])
        run.wait_load("media/popup.htm", after=mark)
        mark = run.mark()
        run.click_slot(popup, *MPEG_LINK)
        opened = run.wait_window("CMediaWindowDlg", after=mark)
        window = Rect.from_trace(opened["rect"])
        self.assertEqual((window.w, window.h), (160, 120), "the window has the picture's size")
        self.assertLessEqual(abs((window.x + window.w // 2) - (popup.x + popup.w // 2)), 2, "centred over the popup")
        self.assertLessEqual(abs((window.y + window.h // 2) - (popup.y + popup.h // 2)), 2, "centred over the popup")
        x, y = window.x + 80, window.y + 60
        wait_until(lambda: near(pixel(run, x, y), MAGENTA), 10, interval=0.2,
                   what="the clip's magenta in its window (now %s)" % (pixel(run, x, y),))
        # The 3 s clip ends and its window closes; the popup is still open on its own page.
        run.wait_window_closed("CMediaWindowDlg", after=mark, timeout=15)
        self.assertIsNone(run.find_event("window.close", after=mark, **{"class": "CPopupBrowserDlg"}),
                          "the popup stays open")
        self.assertIsNone(run.find_event("browser.load_finished", after=mark, url=lambda u: "clip" in u.lower()),
                          "the popup did not load the file as a page")
        self.assertEqual(run.since(mark, "page"), [], "the media file is no page")


if __name__ == "__main__":
    unittest.main()
