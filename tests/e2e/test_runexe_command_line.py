"""RUNEXE: links carry a command line: in the main window and in a popup, the first word is a
program of the title, the other words (double quotes grouping them) are its arguments, and no
shell reads the line."""
import os
import unittest

from lumo_e2e import LumoTestCase, Rect, wait_until

POPUP = "CPopupBrowserDlg"
# The command line both windows run; "*" and ";" would mean something to a shell.
COMMAND = 'tools/mark.sh hello &quot;two words&quot; *.htm ;id'
ARGUMENTS = ["hello", "two words", "*.htm", ";id"]


class RunexeCommandLineTest(LumoTestCase):
    def title_with_command_links(self):
        """The basic fixture with the command line in the start page's RUNEXE: slot (0, 3) and
        in a hand-back popup opened from slot (0, 1)."""
        title = self.title()
        start = os.path.join(title, "start.htm")
        with open(start, encoding="utf-8") as f:
            page = f.read()
        style = page.split("<style>")[1].split("</style>")[0]
        page = page.replace('href="RUNEXE:tools/mark.sh"', 'href="RUNEXE:%s"' % COMMAND)
        page = page.replace('href="POPUP:400.300.pop/p1.htm"', 'href="POPUP:400.300.pop/run.htm"')
        with open(start, "w", encoding="utf-8") as f:
            f.write(page)
        with open(os.path.join(title, "pop", "run.htm"), "w", encoding="utf-8") as f:
            f.write('<!DOCTYPE html><html><head><meta charset="utf-8"><title>run</title><style>%s</style></head>'
                    '<body><a class="b r0 c0" href="RUNEXE:%s">RUNEXE:</a></body></html>' % (style, COMMAND))
        return title

    def started_with(self, marker):
        """The argument vector tools/mark.sh wrote, one line each, once it has all of it."""
        def lines():
            if not os.path.exists(marker):
                return None
            with open(marker) as f:
                text = f.read()
            return text.split("\n")[:-1] if text.count("\n") == len(ARGUMENTS) + 1 else None
        return wait_until(lines, 10, what="the marker file of tools/mark.sh")

    def test_both_windows_pass_the_arguments(self):
        marker = os.path.join(self.tmp, "marker.txt")
        title = self.title_with_command_links()
        run, rect = self.start_and_load(title, env={"LUMO_E2E_MARKER": marker})

        mark = run.mark()
        run.click_slot(rect, 0, 3)
        command = run.wait_event("command", after=mark, keyword="RUNEXE:")
        self.assertEqual(command.get("outcome"), "executed", command)
        argv = self.started_with(marker)
        self.assertTrue(argv[0].endswith("tools/mark.sh"), argv)
        self.assertEqual(argv[1:], ARGUMENTS)
        os.remove(marker)

        mark = run.mark()
        run.click_slot(rect, 0, 1)
        popup = Rect.from_trace(run.wait_window(POPUP, after=mark)["rect"])
        run.wait_load("pop/run.htm", after=mark)
        run.click_slot(popup, 0, 0)
        command = run.wait_event("popup.command", after=mark, keyword="RUNEXE:")
        self.assertTrue(command.get("started"), command)
        argv = self.started_with(marker)
        self.assertTrue(argv[0].endswith("tools/mark.sh"), argv)
        self.assertEqual(argv[1:], ARGUMENTS)
        self.assertTrue(run.running())


if __name__ == "__main__":
    unittest.main()
