"""Files a title starts with EXECUTE and RUNEXE:, decided by what they hold, not by their mode
bits: on a disc without Rock Ridge every file shows mode 0555."""
import os
import time
import unittest

from lumo_e2e import LumoTestCase

# The slots (row, col) of the basic fixture's start page that the links below replace.
RUNEXE_SLOT = (0, 3)
POPUP_SLOT = (0, 1)


class TitleProgramTest(LumoTestCase):
    def title_with_links(self, links):
        """A copy of the basic fixture whose start page has `links` ({old href: new href})."""
        title = self.title()
        path = os.path.join(title, "start.htm")
        with open(path, encoding="utf-8") as f:
            page = f.read()
        for old, new in links.items():
            self.assertIn('href="%s"' % old, page)
            page = page.replace('href="%s"' % old, 'href="%s"' % new)
        with open(path, "w", encoding="utf-8") as f:
            f.write(page)
        return title

    def test_execute_of_a_text_file_with_mode_0555_opens_it_as_a_document(self):
        marker = os.path.join(self.tmp, "ran-as-script.txt")
        title = self.title_with_links({"RUNEXE:tools/mark.sh": "EXECUTE:about.txt"})
        about = os.path.join(title, "about.txt")
        with open(about, "w") as f:
            # Were this handed to a shell, the marker would appear.
            f.write('printf "ran\\n" > "$LUMO_E2E_MARKER"\nThis title was made in 1999.\n')
        os.chmod(about, 0o555)

        run, rect = self.start_and_load(title, env={"LUMO_E2E_MARKER": marker})
        mark = run.mark()
        run.click_slot(rect, *RUNEXE_SLOT)
        command = run.wait_event("command", after=mark, keyword="EXECUTE")
        # "failed" when the desktop has no application for text files (as under bare Xvfb).
        self.assertIn(command.get("outcome"), ("executed", "failed"), command)
        self.assertEqual(command.get("as"), "document", command)
        opened = run.wait_event("shell.open", after=mark)
        self.assertEqual(os.path.realpath(opened.get("file", "")), os.path.realpath(about), opened)
        time.sleep(1.0)
        self.assertEqual(run.since(mark, "shell.spawn"), [], "nothing was started as a program")
        self.assertFalse(os.path.exists(marker), "the text file was not run")
        self.assertTrue(run.running())

    def test_a_windows_program_is_explained_not_opened(self):
        title = self.title_with_links({"POPUP:400.300.pop/p1.htm": "RUNEXE:tools/SETUP.EXE"})
        with open(os.path.join(title, "tools", "setup.exe"), "wb") as f:
            f.write(b"MZ\x90\x00\x03\x00\x00\x00" + bytes(56))

        run, rect = self.start_and_load(title)
        mark = run.mark()
        run.click_slot(rect, *POPUP_SLOT)
        command = run.wait_event("command", after=mark, keyword="RUNEXE:")
        self.assertEqual(command.get("outcome"), "refused: a Windows program", command)
        box = run.wait_event("messagebox", after=mark)
        self.assertIn("setup.exe", box.get("text", ""))
        self.assertIn("Windows", box.get("text", ""))
        self.assertEqual(run.since(mark, ("shell.spawn", "shell.open")), [])
        self.assertTrue(run.running())


if __name__ == "__main__":
    unittest.main()
