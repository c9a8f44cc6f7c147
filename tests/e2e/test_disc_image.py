"""A title on an ISO 9660 disc image, read where it lies: pages, popups, music and a program
served from the image, the extracted files removed with the scratch folder."""
import os
import shutil
import signal
import subprocess
import unittest
import zipfile

from lumo_e2e import LUMO_BIN, LumoTestCase, Rect, loud_seconds, read_pcm, wait_until

START = {"popup400": (0, 1), "runexe": (0, 3), "chapter": (1, 0)}
POPUP = "CPopupBrowserDlg"
SCRATCH = "%ps%tmp%"


def make_iso(source, image):
    """An image with Rock Ridge and Joliet names, made with a Debian tool."""
    if shutil.which("xorriso"):
        args = ["xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-o", image, source]
    elif shutil.which("genisoimage"):
        args = ["genisoimage", "-quiet", "-R", "-J", "-input-charset", "utf-8", "-o", image, source]
    else:
        raise unittest.SkipTest("neither xorriso nor genisoimage is installed")
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    return image


class DiscImageTest(LumoTestCase):
    def image_of_basic_title(self):
        # The title in a folder of the disc that autorun.inf names; a second folder with a
        # start.ini shows that autorun.inf decides, not the first folder found.
        source = os.path.join(self.tmp, "disc")
        os.makedirs(source)
        self.title(folder=os.path.join("disc", "TeaTitle"))
        os.makedirs(os.path.join(source, "Extras"))
        with open(os.path.join(source, "Extras", "START.INI"), "w") as f:
            f.write("[MIDI]\r\nfilename=none.mid\r\n")
        with open(os.path.join(source, "AUTORUN.INF"), "w") as f:
            f.write("[autorun]\r\nopen=teatitle\\lumo.exe\r\nicon=teatitle\\tea.ico\r\n")
        image = make_iso(source, os.path.join(self.tmp, "tea.iso"))
        shutil.rmtree(source)  # nothing of the title is left outside the image
        return image

    def test_title_runs_from_the_image(self):
        image = self.image_of_basic_title()
        marker = os.path.join(self.tmp, "runexe-marker.txt")
        run = self.start(image, env={"LUMO_E2E_MARKER": marker})
        rect = run.main_window_rect()
        start = run.wait_load("start.htm")
        self.assertIn("tea.iso/TeaTitle/start.htm", start["url"])
        # The background music (midi/bg.mid in the image) is heard.
        wait_until(lambda: loud_seconds(read_pcm(run.music_capture)) >= 1.0, 15, 0.25, "music from the image")

        # A popup's page comes from the image.
        mark = run.mark()
        run.click_slot(rect, *START["popup400"])
        opened = run.wait_window(POPUP, after=mark)
        run.wait_load("pop/p1.htm", after=mark)
        popup = Rect.from_trace(opened["rect"])
        run.key("Escape", popup)
        run.wait_window_closed(POPUP, after=mark)

        # RUNEXE: the script is taken out of the image into the scratch folder and runs there.
        run.click_slot(rect, *START["runexe"])
        wait_until(lambda: os.path.exists(marker), 10, what="the marker file of tools/mark.sh")
        with open(marker) as f:
            started_as = f.readline().strip()
        scratch = os.path.join(run.runtime_dir, SCRATCH)
        self.assertTrue(started_as.startswith(scratch + "/"), started_as)
        self.assertTrue(started_as.endswith("/TeaTitle/tools/mark.sh"), started_as)

        # A chapter page (and its script and images) from the image.
        mark = run.mark()
        run.click_slot(rect, *START["chapter"])
        chapter = run.wait_load("unit1/c_01.htm", after=mark)
        self.assertIn("tea.iso/TeaTitle/unit1/c_01.htm", chapter["url"])

        run.proc.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait_exit(10), 128 + signal.SIGTERM)
        self.assertFalse(os.path.exists(scratch), "the scratch folder goes, with the files taken out of the image")
        self.assertFalse(os.path.exists(started_as))

    def test_other_files_are_refused_with_a_clear_message(self):
        archive = os.path.join(self.tmp, "tea.zip")
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr("start.ini", "[MIDI]\r\n")
        cue = os.path.join(self.tmp, "tea.cue")
        with open(cue, "w") as f:
            f.write('FILE "tea.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n')
        for path, kind in ((archive, "a zip archive"), (cue, "a CUE sheet")):
            with self.subTest(kind=kind):
                done = subprocess.run([LUMO_BIN, path], capture_output=True, timeout=10)
                lines = done.stderr.decode().strip().splitlines()
                self.assertEqual(done.returncode, 2)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("not a title folder or an ISO 9660 disc image (%s)" % kind, lines[0])


if __name__ == "__main__":
    unittest.main()
