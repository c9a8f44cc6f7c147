"""An MTDW:// link in a title page: the main window asks the plug-in event window, on behalf of
the page, to open the address without its prefix (upper-cased, as a plain navigate request:
kind 1) relative to the title folder; the page then shows, and a resident plug-in hears of it
as it hears of every page shown."""
import os
import unittest

from lumo_e2e import BUILD_DIR, LumoTestCase, wait_until


class MtdwRequestTest(LumoTestCase):
    def title_with_recorder(self, log):
        """The basic fixture whose start page has an MTDW:// link in slot (3, 3), with the test
        plug-in "recorder" installed as a resident plug-in that logs every call it gets."""
        recorder = os.path.join(BUILD_DIR, "tests", "plugin_libs", "recorder.so")
        if not os.path.exists(recorder):
            self.fail("the test plug-in is not built (%s)" % recorder)
        title = self.title()
        component = os.path.join(title, "Component")
        with open(recorder, "rb") as src, open(os.path.join(component, "recorder.so"), "wb") as dst:
            dst.write(src.read())
        with open(os.path.join(component, "recorder.ini"), "w") as f:
            f.write("log=%s\ncompat=3\n" % log)
        with open(os.path.join(component, "AddIn.ini"), "w", encoding="utf-8") as f:
            f.write("[插件数目]\n插件数目=1\n[插件列表]\n0=Recorder\n[Recorder]\nDLL文件名=recorder.so\n"
                    "DLL对应的初始化文件=recorder.ini\nDLL处理的协议=rec;\n")
        start = os.path.join(title, "start.htm")
        with open(start, encoding="utf-8") as f:
            page = f.read()
        with open(start, "w", encoding="utf-8") as f:
            f.write(page.replace('href="unit1/c_00.htm"', 'href="MTDW://unit1/C_01.htm"'))
        return title

    def test_the_link_opens_its_page_through_the_event_window(self):
        log = os.path.join(self.tmp, "recorder.log")
        run, rect = self.start_and_load(self.title_with_recorder(log))
        run.wait_event("plugin.probe", name="Recorder")
        mark = run.mark()
        run.click_slot(rect, 3, 3)

        command = run.wait_event("command", after=mark, keyword="MTDW:")
        self.assertEqual(command.get("outcome"), "executed", command)
        self.assertEqual(command.get("args"), "UNIT1/C_01.HTM", command)
        # The request as the event window handles it: kind 1 (navigate only), the address
        # without "MTDW://", the rights of the title page that holds the link, and the page
        # looked for in the title folder.
        request = run.wait_event("plugin.request", after=mark, message="navigate")
        self.assertEqual(request.get("kind"), 1, request)
        self.assertEqual(request.get("url"), "UNIT1/C_01.HTM", request)
        self.assertIs(request.get("title_page"), True, request)
        self.assertFalse(request.get("ignored"), request)
        title_folder = os.path.join(self.tmp, "title").replace("/", "\\")
        self.assertEqual(request.get("path"), title_folder + "\\UNIT1\\C_01.HTM", request)
        run.wait_load("unit1/c_01.htm", after=mark)
        page = run.wait_event("page", after=mark)
        self.assertEqual(page.get("path"), "unit1\\c_01.htm", page)

        # The plug-in is not asked about the link (MTDW: is the shell's own), but it is told of
        # the page the link opened, as of every page shown.
        def recorded():
            with open(log) as f:
                lines = f.read().splitlines()
            return [line for line in lines if line.startswith("RecordAction unit1\\c_01.htm|")]
        lines = wait_until(recorded, 10, what="the recorder told of the page")
        self.assertEqual(lines, ["RecordAction unit1\\c_01.htm|<p>lesson one</p>|-1"])
        with open(log) as f:
            self.assertNotIn("MTDW", f.read().upper())
        self.assertTrue(run.running())


if __name__ == "__main__":
    unittest.main()
