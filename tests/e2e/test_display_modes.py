"""Display modes on a 1920x1080 screen that cannot be switched (Xvfb offers only the mode it
was started with): the title's 1024x768 stage enlarged to 1440x1080 in the middle, black
around it; clicks reach the links under the pointer; popups open at their scaled places; the
screen mode never changes; a decorated window; Alt+Enter; the shell's keys."""
import os
import re
import struct
import subprocess
import time
import unittest

from lumo_e2e import BROWSER_OFFSET, LumoTestCase, Rect, motif_decorations, run_tool, slot_center, wait_until

SCREEN = (1920, 1080)
SCALE = 1080 / 768                    # 1.40625
STAGE = Rect(240, 0, 1440, 1080)      # where the stage lies on the screen


def on_screen(stage, px, py):
    """The screen pixel of stage pixel (px, py) when the stage lies at `stage`."""
    s = stage.w / 1024
    return int(stage.x + (px + 0.5) * s), int(stage.y + (py + 0.5) * s)


def page_point(window, px, py):
    """Stage pixel of page pixel (px, py) in a window at stage rectangle `window`."""
    return window.x + BROWSER_OFFSET + px, window.y + BROWSER_OFFSET + py


def pixel(env, png, x, y):
    """(r, g, b) of one pixel of a PNG, read with ImageMagick."""
    out = subprocess.run(["convert", png, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"], env=env,
                         stdout=subprocess.PIPE, text=True, timeout=20).stdout
    m = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1])
    return tuple(int(v) for v in m.groups())


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return struct.unpack(">II", head[16:24])


class DisplayModeTestCase(LumoTestCase):
    def start_mode(self, *args, **kwargs):
        x = self.xserver(*SCREEN)
        run = self.start(self.title(), x=x, args=args, **kwargs)
        run.main_window_rect()
        run.wait_load("start.htm")
        return run

    def stage_fit(self, run, timeout=10):
        """The last stage fit the program reported, once it is the screen's (not the first guess)."""
        def fitted():
            fits = [e for e in run.events("stage") if e.get("op") == "fit"]
            return fits[-1] if fits else None
        return Rect.from_trace(wait_until(fitted, timeout, what="the stage fit")["rect"])

    def root_size(self, run):
        out = run_tool(["xwininfo", "-root"], run.tool_env).stdout
        return (int(re.search(r"Width: (\d+)", out).group(1)), int(re.search(r"Height: (\d+)", out).group(1)))

    def assert_screen_untouched(self, run):
        self.assertEqual(self.root_size(run), SCREEN, "the screen mode never changes")
        self.assertIsNone(run.find_event("display.change"), "no switch was tried")
        self.assertEqual(run.events("messagebox"), [], "no failure message: the title shows well")


class ScaleModeTest(DisplayModeTestCase):
    def test_stage_scaled_centred_clicks_and_popups_at_their_scaled_places(self):
        run = self.start_mode("--display=scale")
        # The rules keep the 1024x768 world: the main window is laid out for a 1024 screen.
        self.assertEqual(run.main_window_rect(), Rect(0, 0, 1024, 744))
        self.assertEqual(self.stage_fit(run), STAGE)
        run.window_at(Rect(0, 0, *SCREEN))  # one window over the screen, the stage inside it
        time.sleep(0.5)
        shot = run.screenshot("scale")
        self.assertEqual(pixel(run.tool_env, shot, 100, 540), (0, 0, 0), "black left of the stage")
        self.assertEqual(pixel(run.tool_env, shot, 1820, 540), (0, 0, 0), "black right of the stage")
        # The page's link block at slot (0, 0) (#dde3f0), scaled.
        self.assertEqual(pixel(run.tool_env, shot, *on_screen(STAGE, *page_point(Rect(0, 0, 1024, 744), 30, 30))),
                         (0xdd, 0xe3, 0xf0), "the page is drawn scaled into the stage")

        # A popup at its stage place (0, 0): a click on its first link's scaled place hands the
        # link back to the main window.
        main = Rect(0, 0, 1024, 744)
        mark = run.mark()
        run.click(*on_screen(STAGE, *page_point(main, *slot_center(0, 1))))
        popup = Rect.from_trace(run.wait_window("CPopupBrowserDlg", after=mark)["rect"])
        self.assertEqual(popup, Rect(0, 0, 400, 304), "the popup is placed in stage pixels")
        run.wait_load("p1.htm", after=mark)
        time.sleep(0.3)
        run.click(*on_screen(STAGE, *page_point(popup, *slot_center(0, 0))))
        run.wait_window_closed("CPopupBrowserDlg", after=mark)
        run.wait_load("c_02.htm", after=mark)

        # A click on a scaled link of the main window reaches that link: on c_02.htm the second
        # slot of the first row is c_01.htm, its neighbours are command links.
        mark = run.mark()
        run.click(*on_screen(STAGE, *page_point(main, *slot_center(0, 1))))
        run.wait_load("c_01.htm", after=mark)
        self.assertEqual(run.since(mark, "command"), [], "no neighbouring link was hit")
        self.assert_screen_untouched(run)

    def test_page_reads_a_1024_screen_and_escape_closes_a_popup(self):
        x = self.xserver(*SCREEN)
        title = self.title()
        start = os.path.join(title, "start.htm")
        with open(start, encoding="utf-8") as f:
            page = f.read()
        # The page writes the screen it reads into the music indicator, which the trace shows.
        page = page.replace('<div id="top1"><b>Music</b></div>',
                            '<div id="top1"><b>Music</b></div><script>document.getElementById("top1").innerHTML += '
                            '" " + screen.width + "x" + screen.height + " " + screen.availWidth;</script>')
        with open(start, "w", encoding="utf-8") as f:
            f.write(page)
        run = self.start(title, x=x, args=("--display=scale",))
        run.wait_load("start.htm")
        self.assertEqual(run.wait_event("indicator").get("html"), "<b>Mute</b> 1024x768 1024")
        self.stage_fit(run)
        main = Rect(0, 0, 1024, 744)
        mark = run.mark()
        run.click(*on_screen(STAGE, *page_point(main, *slot_center(0, 1))))
        run.wait_window("CPopupBrowserDlg", after=mark)
        run.wait_load("p1.htm", after=mark)
        time.sleep(0.3)
        # The main window's links take no click while the popup is open.
        run.click(*on_screen(STAGE, *page_point(main, *slot_center(1, 0))))
        time.sleep(0.5)
        self.assertIsNone(run.find_event("page", after=mark, path=re.compile("c_01")), "the page below is modal")
        run.key("Escape")
        run.wait_window_closed("CPopupBrowserDlg", after=mark)

    def test_nested_main_window_at_its_scaled_place_closes_by_its_link(self):
        x = self.xserver(*SCREEN)
        title = self.title()
        start = os.path.join(title, "start.htm")
        with open(start, encoding="utf-8") as f:
            page = f.read()
        with open(start, "w", encoding="utf-8") as f:
            f.write(page.replace("</body>", '<a class="b r4 c0" href="NEWMAIN:nested.htm">nested</a></body>'))
        # A page that fills its window with one colour, a QUIT: link in the first slot.
        with open(os.path.join(title, "nested.htm"), "w", encoding="utf-8") as f:
            f.write('<html><body style="margin:0;background:#804020"><a href="QUIT:" style="position:absolute;'
                    'left:20px;top:20px;width:200px;height:60px;background:#dde3f0">quit</a></body></html>')
        run = self.start(title, x=x, args=("--display=scale",))
        main = run.main_window_rect()
        run.wait_load("start.htm")
        self.stage_fit(run)
        mark = run.mark()
        run.click(*on_screen(STAGE, *page_point(main, *slot_center(4, 0))))
        nested = Rect.from_trace(run.wait_window("CMainBrowserDlg", after=mark)["rect"])
        # An 800-wide screen for the nested window's rules, the title 1024 wide: 20 px taller.
        self.assertEqual(nested, Rect(0, 0, 1024, 764), "placed in stage pixels")
        run.wait_load("nested.htm", after=mark)
        time.sleep(0.5)
        shot = run.screenshot("nested")
        brown = (0x80, 0x40, 0x20)
        self.assertEqual(pixel(run.tool_env, shot, *on_screen(STAGE, *page_point(nested, 600, 400))), brown,
                         "its page is drawn over the main window, scaled")
        self.assertEqual(pixel(run.tool_env, shot, *on_screen(STAGE, 600, 755)), brown,
                         "down to its own bottom, below the main window's")
        self.assertEqual(pixel(run.tool_env, shot, 100, 540), (0, 0, 0), "black left of the stage")

        run.click(*on_screen(STAGE, *page_point(nested, *slot_center(0, 0))))  # QUIT:
        run.wait_window_closed("CMainBrowserDlg", after=mark)
        time.sleep(0.5)
        shot = run.screenshot("nested-closed")
        self.assertEqual(pixel(run.tool_env, shot, *on_screen(STAGE, *page_point(main, 600, 400))), (255, 255, 255),
                         "the main page is seen again")
        self.assertTrue(run.running(), "only the nested window ended")
        # The main window follows its links again.
        mark = run.mark()
        run.click(*on_screen(STAGE, *page_point(main, *slot_center(1, 0))))
        run.wait_load("c_01.htm", after=mark)

    def test_exit_window_at_its_scaled_place_and_cancel_by_its_link(self):
        run = self.start_mode("--display=scale")
        self.stage_fit(run)
        mark = run.mark()
        run.key("Escape")
        exit_window = Rect.from_trace(run.wait_window("CExitBrowserDlg", after=mark)["rect"])
        self.assertEqual(exit_window, Rect(192, 132, 640, 480), "centred over the main window, in stage pixels")
        run.wait_load("/out.htm", after=mark)
        time.sleep(0.3)
        run.click(*on_screen(STAGE, *page_point(exit_window, *slot_center(0, 1))))  # CANCEL:
        self.assertEqual(run.wait_window_closed("CExitBrowserDlg", after=mark).get("result"), 2)
        self.assertTrue(run.running())

    def test_quit_ends_the_run_cleanly(self):
        run = self.start_mode("--display=scale")
        self.stage_fit(run)
        run.click(*on_screen(STAGE, *page_point(Rect(0, 0, 1024, 744), *slot_center(0, 2))))  # QUIT:
        self.assertEqual(run.wait_exit(15), 0, "the stage goes with the launcher, nothing left behind")


class AutoModeTest(DisplayModeTestCase):
    def test_auto_on_a_screen_that_cannot_switch_scales_without_a_message(self):
        run = self.start_mode()
        kept = run.wait_event("display.kept")
        self.assertEqual(kept.get("plan"), "scale")
        self.assertEqual(self.stage_fit(run), STAGE)
        self.assert_screen_untouched(run)

    def test_switch_chosen_keeps_todays_behaviour(self):
        run = self.start_mode("--display=switch")
        self.assertIsNotNone(run.wait_event("display.change"))
        self.assertEqual(len(run.events("messagebox")), 1, "the switch failure is said once")
        self.assertEqual(run.events("stage"), [])

    def test_setting_chooses_and_the_option_wins(self):
        x = self.xserver(*SCREEN)
        config = os.path.join(self.tmp, "config")
        os.makedirs(os.path.join(config, "lumo"))
        with open(os.path.join(config, "lumo", "registry.ini"), "w") as f:
            f.write("[lumo.ApplicationWorkParameters\\main]\nDisplayMode=window\n")
        for args, expected in (((), "window"), (("--display=scale",), "scale")):
            with self.subTest(args=args):
                run = self.start(self.title(folder="title-" + expected), x=x, args=args, name="setting-" + expected,
                                 env={"XDG_CONFIG_HOME": config})
                self.assertEqual(run.wait_event("display.kept").get("plan"), expected)
                run.stop()


class WindowModeTest(DisplayModeTestCase):
    def find_stage_window(self, run, timeout=10):
        def stage_window():
            for w in run.toplevels():
                if w.rect.w >= 640 and w.rect.h >= 480:
                    return w
            return None
        return wait_until(stage_window, timeout, what="the stage window")

    def test_decorated_window_and_alt_enter_toggles(self):
        run = self.start_mode("--display=window")
        # Four fifths of the screen, aspect kept: 1152x864, centred.
        window = run.window_at(Rect(384, 108, 1152, 864), timeout=10)
        self.assertNotEqual(motif_decorations(run.tool_env, window.id), 0, "an ordinary decorated window")
        self.assertEqual(self.stage_fit(run), Rect(0, 0, 1152, 864))
        name = run_tool(["xprop", "-id", window.id, "_NET_WM_NAME"], run.tool_env).stdout
        # xprop in the C locale writes the UTF-8 bytes as octal escapes.
        name = name.encode("latin-1", "backslashreplace").decode("unicode_escape").encode("latin-1").decode("utf-8")
        self.assertIn('"测试标题"', name, "the title's caption")
        wm_class = run_tool(["xprop", "-id", window.id, "WM_CLASS"], run.tool_env).stdout
        self.assertIn('"lumo"', wm_class)
        # The program's icon: from the icon theme when installed, else (from the build folder)
        # its own file. The property's first two numbers are the picture's size.
        net_icon = run_tool(["xprop", "-id", window.id, "-notype", "-f", "_NET_WM_ICON", "32c", "=$0,$1",
                             "_NET_WM_ICON"], run.tool_env).stdout
        self.assertRegex(net_icon, r"_NET_WM_ICON=[1-9]\d*,[1-9]\d*", "the window carries an icon")

        mark = run.mark()
        run.key("alt+Return", Rect(384, 108, 1152, 864))
        toggled = run.wait_event("shell.key", after=mark, action="fullscreen")
        self.assertFalse(toggled.get("windowed"))
        run.window_at(Rect(0, 0, *SCREEN), timeout=10)
        self.assertEqual(self.stage_fit(run), STAGE)
        self.assertEqual(motif_decorations(run.tool_env, self.find_stage_window(run).id), 0, "full screen: no frame")

        mark = run.mark()
        run.key("alt+Return")
        self.assertTrue(run.wait_event("shell.key", after=mark, action="fullscreen").get("windowed"))
        run.window_at(Rect(384, 108, 1152, 864), timeout=10)
        self.assertEqual(run.since(mark, "input.dropped"), [], "Alt+Enter never reaches a window's filter")
        self.assert_screen_untouched(run)

    def test_alt_enter_after_a_switch_puts_the_screen_back_and_the_title_into_a_window(self):
        from test_signals import ExtraMode
        x = self.xserver(*SCREEN)
        mode = ExtraMode(x.display)  # the screen offers 1024x768, as a monitor does
        self.addCleanup(mode.close)
        run = self.start(self.title(), x=x)
        main = run.main_window_rect()
        run.wait_load("start.htm")
        self.assertIsNotNone(run.find_event("display.change", ok=True), "auto switched: the screen can")
        self.assertEqual(self.root_size(run), (1024, 768))

        mark = run.mark()
        run.key("alt+Return", main)
        self.assertTrue(run.wait_event("shell.key", after=mark, action="fullscreen", ok=True).get("windowed"))
        self.assertEqual(self.root_size(run), SCREEN, "the screen's own mode is back")
        window = Rect(384, 108, 1152, 864)
        run.window_at(window, timeout=10)
        self.assertEqual(self.stage_fit(run), Rect(0, 0, 1152, 864))
        time.sleep(0.3)
        # The main window now lives in the stage window, scaled, and still follows its links.
        mark = run.mark()
        run.click(*on_screen(window, *page_point(main, *slot_center(1, 0))))
        run.wait_load("c_01.htm", after=mark)
        run.stop()


class ShellKeysTest(DisplayModeTestCase):
    def test_screenshot_and_mute(self):
        run = self.start_mode("--display=scale")
        self.stage_fit(run)
        time.sleep(0.3)
        mark = run.mark()
        run.key("ctrl+alt+s")
        shot = run.wait_event("shell.key", after=mark, action="screenshot")
        self.assertTrue(shot.get("ok"), shot)
        self.assertTrue(shot["path"].startswith(os.path.join(run.env["HOME"], "Pictures")), shot["path"])
        self.assertEqual(png_size(shot["path"]), (1440, 1080), "the stage, as shown")

        run.key("ctrl+alt+m")
        self.assertTrue(run.wait_event("shell.key", after=mark, action="mute").get("muted"))
        run.key("ctrl+alt+minus")
        quieter = run.wait_event("shell.key", after=mark, action="quieter")
        self.assertEqual((quieter.get("percent"), quieter.get("muted")), (90, True))
        run.key("ctrl+alt+equal")
        louder = run.wait_event("shell.key", after=mark, action="louder")
        self.assertEqual((louder.get("percent"), louder.get("muted")), (100, False))


class HiDpiTest(DisplayModeTestCase):
    def test_gdk_scale_2_is_sharp_and_correctly_sized(self):
        run = self.start_mode("--display=scale", env={"GDK_SCALE": "2"})
        # In GTK's logical pixels (half the device's): 720x540 in a 960x540 screen.
        self.assertEqual(self.stage_fit(run), Rect(120, 0, 720, 540))
        time.sleep(0.3)
        mark = run.mark()
        run.key("ctrl+alt+s")
        shot = run.wait_event("shell.key", after=mark, action="screenshot")
        # The picture has the device's pixels: the page was drawn at 1440x1080, not enlarged.
        self.assertEqual(png_size(shot["path"]), (1440, 1080))
        main = Rect(0, 0, 1024, 744)
        full = Rect(0, 0, 1440, 1080)
        self.assertEqual(pixel(run.tool_env, shot["path"], *on_screen(full, *page_point(main, 30, 30))),
                         (0xdd, 0xe3, 0xf0))
        # The edge of a link block is one device pixel wide, not a blur of several.
        x0, y = on_screen(full, *page_point(main, 20, 40))
        row = [pixel(run.tool_env, shot["path"], x, y) for x in range(x0 - 3, x0 + 3)]
        mixed = [p for p in row if p not in ((255, 255, 255), (0xdd, 0xe3, 0xf0))]
        self.assertLessEqual(len(mixed), 1, row)


if __name__ == "__main__":
    unittest.main()
