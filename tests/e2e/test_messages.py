"""The shell's own texts in the reader's language: Chinese for Chinese locales (the locale need
not be installed), English for every other, the same rule that picks the page folder."""
import os
import subprocess
import unittest

from lumo_e2e import LUMO_BIN, LumoTestCase

DISPLAY_TEXTS = {
    "zh_CN.UTF-8": "该系统需要显示器的分辨率为：1024*768，自动修改失败",
    "zh_TW.UTF-8": "该系统需要显示器的分辨率为：1024*768，自动修改失败",
    "en_GB.UTF-8": "This system needs a display resolution of 1024*768; changing it automatically failed",
    "de_DE.UTF-8": "This system needs a display resolution of 1024*768; changing it automatically failed",
}


class MessageLanguageTest(LumoTestCase):
    def test_the_display_mode_message_follows_the_locale(self):
        # Xvfb offers only the mode it was started with, so the switch to 1024x768 fails.
        x = self.xserver(800, 600)
        for lang, text in DISPLAY_TEXTS.items():
            with self.subTest(lang=lang):
                run = self.start(self.title(folder="title-" + lang), x=x, lang=lang, args=("--display=switch",))
                run.main_window_rect()
                box = run.wait_event("messagebox", timeout=15)
                self.assertEqual(box.get("text"), text)
                run.stop()

    def test_help_and_start_up_errors_in_chinese(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "LANGUAGE", "LC_MESSAGES")}
        env.update(LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8")
        r = subprocess.run([LUMO_BIN, "--help"], env=env, stdout=subprocess.PIPE, text=True, timeout=20)
        self.assertEqual(r.returncode, 0)
        self.assertIn("用法：", r.stdout)
        self.assertIn("LUMO_AUDIO_SINK", r.stdout)  # names stay as they are
        fixture = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fixtures", "check-problems")
        r = subprocess.run([LUMO_BIN, "check", "--no-media", "--no-plugins", fixture], env=env, stdout=subprocess.PIPE,
                           text=True, timeout=60)
        self.assertIn("\n  问题：      19 个\n", r.stdout)
        # What the title holds is shown as it is: its caption and its start.ini values.
        self.assertIn("StatusName=Checker fixture;", r.stdout)
        empty = os.path.join(self.tmp, "空")
        os.makedirs(empty)
        r = subprocess.run([LUMO_BIN, empty], env=env, stderr=subprocess.PIPE, text=True, timeout=20)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr.strip().splitlines()[-1],
                         "lumo: %s/ 不是作品文件夹：其中没有 start.ini（也没有指向它的 autorun.inf）；请给出含 start.ini 的文件夹"
                         % empty)


if __name__ == "__main__":
    unittest.main()
