"""lumo check: the title checker's summary, JSON, HTML report and exit status, no display needed."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
LUMO = os.environ.get("LUMO_BIN", os.path.join(ROOT, "build", "lumo"))
BUILD = os.environ.get("LUMO_BUILD_DIR", os.path.dirname(LUMO))
FIXTURE = os.path.join(ROOT, "tests", "fixtures", "check-problems")


def check(*args):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return subprocess.run([LUMO, "check", *args], capture_output=True, text=True, env=env, timeout=60)


class CheckTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def test_fixture_shows_every_problem(self):
        out = os.path.join(self.tmp, "r.json")
        run = check("--json", out, "--html", os.path.join(self.tmp, "html"), FIXTURE)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("problems:", run.stdout)
        report = json.load(open(out))
        self.assertEqual((report["schema"], report["version"]), ("lumo-check", 1))
        title = report["titles"][0]
        codes = {p["code"] for p in title["problems"]}
        for code in ["start-ini-not-a-number", "start-ini-malformed", "missing-page", "missing-file", "bad-size",
                     "unclaimed-protocol", "undefined-function", "unknown-command", "invalid-text", "orphan",
                     "windows-plugin", "missing-plugin", "legacy", "undecodable-media"]:
            self.assertIn(code, codes)
        problems = {(p["file"], p["line"], p["code"]) for p in title["problems"]}
        self.assertIn(("start.htm", 8, "bad-size"), problems)
        self.assertIn(("gbk.htm", 2, "invalid-text"), problems)
        links = {l["address"]: l for l in title["links"]}
        # Backslashes and letter case resolve as the shell resolves them.
        self.assertTrue(links["Unit1\\Page1.htm"]["exists"])
        self.assertEqual(links["Unit1\\Page1.htm"]["target"], "unit1/page1.htm")
        self.assertEqual(links["javascript:defined()"]["detail"], "defined")
        self.assertEqual(links["POPUP:0.300.note.htm"]["detail"], "0.300.note.htm")
        self.assertEqual(links["win://search"]["detail"], "WinPlugin")
        # A movie's getURL is followed like a link.
        self.assertIn("POPUP:300.200.swfnote.htm", links)
        self.assertIn("orphan.htm", title["orphans"])
        verdicts = {l["what"].split(" (")[0]: l["verdict"] for l in title["legacy"]}
        self.assertEqual(verdicts["VBScript"], "will not work")
        self.assertIn("Flash movie", verdicts)
        pages = {p["path"]: p for p in title["pages"]}
        self.assertTrue(pages["gbk.htm"]["encoding"].startswith("GBK"))
        ini = {v["key"]: v for v in title["start_ini"]}
        self.assertEqual(ini["SizeX"]["value"], "0")
        self.assertTrue(ini["nSizeX"]["default"])
        wmv = [m for m in title["media"] if m["path"].endswith("film.wmv")][0]
        self.assertTrue(wmv["probed"])
        html = open(os.path.join(self.tmp, "html", "index.html")).read()
        self.assertIn("<svg", html)
        self.assertNotIn("http://", html.replace("http://www.w3.org/2000/svg", ""))

    def test_demo_title_checks_clean(self):
        title = os.path.join(self.tmp, "demo")
        shutil.copytree(os.path.join(ROOT, "examples", "demo-title"), title)
        plugin = os.path.join(BUILD, "examples", "plugins", "demo_plugin.so")
        shutil.copy(plugin, os.path.join(title, "Component"))
        run = check(title)
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertIn("problems:   0", run.stdout)

    def test_a_title_inside_a_disc_image_is_checked_there(self):
        # The demo title in a folder of the image, named by autorun.inf; the problem fixture
        # beside it as a decoy that would report problems.
        src = os.path.join(self.tmp, "disc")
        shutil.copytree(os.path.join(ROOT, "examples", "demo-title"), os.path.join(src, "Demo"))
        shutil.copy(os.path.join(BUILD, "examples", "plugins", "demo_plugin.so"), os.path.join(src, "Demo", "Component"))
        shutil.copytree(FIXTURE, os.path.join(src, "Other"))
        with open(os.path.join(src, "AUTORUN.INF"), "w") as f:
            f.write("[autorun]\r\nopen=Demo\\lumo.exe\r\n")
        image = os.path.join(self.tmp, "demo.iso")
        subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-o", image, src], check=True,
                       capture_output=True, timeout=60)
        shutil.rmtree(src)
        run = check(image)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("problems:   0", run.stdout)
        zip_file = os.path.join(self.tmp, "title.zip")
        with open(zip_file, "wb") as f:
            f.write(b"PK\x03\x04" + bytes(64))
        self.assertEqual(check(zip_file).returncode, 2)

    def test_linux_plugins_that_lack_exports_or_crash_are_reported(self):
        title = os.path.join(self.tmp, "plugins")
        shutil.copytree(os.path.join(ROOT, "examples", "demo-title"), title)
        component = os.path.join(title, "Component")
        sources = {
            "crash.so": "#include <signal.h>\n__attribute__((constructor)) static void boom(void) { raise(SIGSEGV); }\n",
            "bare.so": "int ProcessUrl(void) { return 0; }\n",
        }
        for name, code in sources.items():
            source = os.path.join(self.tmp, name + ".c")
            with open(source, "w") as f:
                f.write(code)
            subprocess.run(["cc", "-shared", "-fPIC", "-o", os.path.join(component, name), source], check=True,
                           timeout=60)
        with open(os.path.join(component, "AddIn.ini"), "w", encoding="utf-8") as f:
            f.write("[插件数目]\n插件数目=2\n[插件列表]\n0=Crash\n1=Bare\n"
                    "[Crash]\nDLL文件名=crash.so\nDLL对应的初始化文件=c.ini\nDLL处理的协议=crash;\n"
                    "[Bare]\nDLL文件名=bare.so\nDLL对应的初始化文件=b.ini\nDLL处理的协议=bare;\n")
        run = check("--no-media", title)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("crashed while loading (signal 11", run.stdout)
        self.assertIn("lacks the exports", run.stdout)

    def test_unreadable_title_and_many_titles(self):
        self.assertEqual(check(os.path.join(self.tmp, "nothing")).returncode, 2)
        out = os.path.join(self.tmp, "all.json")
        run = check("-j", "2", "--json", out, "--recursive", os.path.dirname(FIXTURE))
        self.assertEqual(run.returncode, 1)
        lines = [l for l in run.stdout.splitlines() if l.strip()]
        self.assertTrue(any(l.startswith(FIXTURE) for l in lines), run.stdout)
        self.assertGreaterEqual(len(json.load(open(out))["titles"]), 2)


if __name__ == "__main__":
    unittest.main()
