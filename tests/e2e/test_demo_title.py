"""The sample title examples/demo-title: every link and resource it names exists, every main-window
keyword is used, and it starts in both languages with its music."""
import html.parser
import os
import re
import shutil
import unittest
import urllib.parse

from lumo_e2e import REPO, LumoTestCase, loud_seconds, read_pcm, sample_plugin_path, wait_until

DEMO = os.path.join(REPO, "examples", "demo-title")

MAIN_KEYWORDS = ["POPUP:", "NEWWIN:", "NEWWIN2:", "NEWMAIN:", "CHANGE:", "GOBACK", "GOPREPAGE", "EXECUTE",
                 "RUNEXE:", "RUNEXPLO:", "MIDITOGGLE:", "MIDIPLAY:", "MIDISTOP:", "BACKMUSIC:", "MIDIGOON:",
                 "MIDICLOSE:", "SAVEFILE:", "QESC:", "QUIT:", "MTDW://"]
POPUP_KEYWORDS = ["PLAYWAVE:", "DOMAIN:", "MAINPOPUP:", "MIDITOGGLE:", "QUIT:"]
EXIT_KEYWORDS = ["OK:", "CANCEL:"]
ALL_KEYWORDS = sorted(set(MAIN_KEYWORDS + POPUP_KEYWORDS + EXIT_KEYWORDS + ["PLAYMIDI:", "E-QESC:"]),
                      key=len, reverse=True)


def read_page(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("gbk")


def exists_any_case(path):
    """Whether `path` names a file, letter case of every segment ignored (as lumo serves titles)."""
    path = os.path.normpath(path)
    parts = path.strip(os.sep).split(os.sep)
    current = os.sep
    for part in parts:
        if part in ("", "."):
            continue
        try:
            names = os.listdir(current)
        except OSError:
            return False
        match = [n for n in names if n.lower() == part.lower()]
        if not match:
            return False
        current = os.path.join(current, match[0])
    return os.path.exists(current)


class _Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.refs = []  # (attribute, value)
        self.ids = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("href", "src") and value:
                self.refs.append((name, value))
            if name == "id":
                self.ids.append(value)


class DemoTitleContentTest(unittest.TestCase):
    def pages(self):
        for folder, _, files in os.walk(DEMO):
            for name in files:
                if name.lower().endswith(".htm"):
                    yield os.path.join(folder, name)

    def test_every_link_and_resource_exists(self):
        missing = []
        for page in self.pages():
            parser = _Links()
            parser.feed(read_page(page))
            rel_page = os.path.relpath(page, DEMO)
            lang_dir = rel_page.split(os.sep)[0]
            page_dir = os.path.dirname(page)
            for attr, value in parser.refs:
                upper = value.upper()
                keyword = next((k for k in ALL_KEYWORDS if upper.startswith(k)), None)
                if keyword is None and re.match(r"^[a-z][a-z0-9+.-]*:", value, re.I):
                    continue  # javascript:, demo:// and other schemes
                if keyword is None:
                    target = os.path.join(page_dir, urllib.parse.unquote(value.split("#")[0]))
                elif keyword in ("POPUP:", "NEWWIN2:", "MAINPOPUP:"):
                    # w.h.page, relative to the page folder of the language
                    target = os.path.join(DEMO, lang_dir, value[len(keyword):].split(".", 2)[2])
                elif keyword == "NEWWIN:":
                    fields = value[len(keyword):].split(".", 4)
                    # The main window's NEWWIN: has x and y; a popup's has only w.h.page.
                    page_part = fields[4] if len(fields) == 5 and fields[2].strip().lstrip("-").isdigit() else \
                        value[len(keyword):].split(".", 2)[2]
                    target = os.path.join(DEMO, lang_dir, page_part)
                elif keyword in ("NEWMAIN:", "DOMAIN:", "RUNEXE:"):
                    target = os.path.join(DEMO, lang_dir, value[len(keyword):])
                elif keyword == "MTDW://":
                    target = os.path.join(DEMO, value[len(keyword):])
                elif keyword == "EXECUTE":
                    target = os.path.join(DEMO, value[len("EXECUTE:"):])
                elif keyword == "RUNEXPLO:":
                    target = os.path.join(DEMO, value[len(keyword):])
                elif keyword == "BACKMUSIC:":
                    target = os.path.join(DEMO, value[len(keyword):])
                elif keyword == "PLAYWAVE:":
                    # Resolved against the page the main window shows: the notes opened from the
                    # set's top pages climb one folder, those opened from chapter pages two.
                    shown_dir = os.path.join(DEMO, lang_dir)
                    if os.path.basename(page).startswith("about_ch"):
                        shown_dir = os.path.join(shown_dir, "unit1")
                    target = os.path.join(shown_dir, value[len(keyword):])
                else:
                    continue
                if not exists_any_case(target):
                    missing.append("%s: %s -> %s" % (rel_page, value, os.path.normpath(target)))
        self.assertEqual(missing, [])

    def test_every_keyword_is_used(self):
        text = "\n".join(read_page(p) for p in self.pages()).upper()
        unused = [k for k in MAIN_KEYWORDS + POPUP_KEYWORDS + EXIT_KEYWORDS if 'HREF="' + k not in text]
        self.assertEqual(unused, [])

    def test_pages_carry_the_music_indicator(self):
        for lang, word in (("English", "<b>Music</b>"), ("chinese", "<b>音乐</b>")):
            for name in ("start.htm",):
                parser = _Links()
                content = read_page(os.path.join(DEMO, lang, name))
                parser.feed(content)
                self.assertIn("top1", parser.ids, "%s/%s has the indicator" % (lang, name))
                self.assertIn('<span id="top1">%s</span>' % word, content)

    def test_a_legacy_gbk_page_without_charset(self):
        with open(os.path.join(DEMO, "chinese", "start.htm"), "rb") as f:
            data = f.read()
        with self.assertRaises(UnicodeDecodeError):
            data.decode("utf-8")
        self.assertIn("茶的故事", data.decode("gbk"))
        self.assertNotIn(b"charset", data.lower())


class DemoTitleRunTest(LumoTestCase):
    def demo_copy(self):
        title = os.path.join(self.tmp, "demo-title")
        shutil.copytree(DEMO, title, ignore=shutil.ignore_patterns("*.so"))
        plugin = sample_plugin_path()
        if plugin:
            shutil.copy(plugin, os.path.join(title, "Component", "demo_plugin.so"))
        return title

    def test_starts_in_both_languages_with_music(self):
        title = self.demo_copy()
        for lang, page, indicator in (("en_US.UTF-8", "english/start.htm", "<b>Mute</b>"),
                                      ("zh_CN.UTF-8", "chinese/start.htm", "<b>静音</b>")):
            with self.subTest(lang=lang):
                run = self.start(title, lang=lang, name="demo-" + lang[:2])
                run.wait_load(page)
                run.wait_event("indicator", html=indicator)
                wait_until(lambda: loud_seconds(read_pcm(run.music_capture)) >= 1.0, 15, 0.25,
                           "the demo's music")
                self.assertEqual([e for e in run.events("messagebox")], [], "no message at start")
                run.stop()


if __name__ == "__main__":
    unittest.main()
