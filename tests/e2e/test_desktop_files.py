"""The files that make lumo a desktop program, as the build makes them: the desktop entry and
the AppStream metainfo pass their validators, the manual page renders with every section, and a
"cmake --install" into a fresh prefix gives a pkg-config file that builds the sample plug-in."""
import os
import shutil
import subprocess
import tempfile
import unittest

from lumo_e2e import BUILD_DIR, REPO

APP_ID = "org.lumo.Lumo"


def run(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120, **kwargs)


class DesktopFilesTest(unittest.TestCase):
    def test_validators_accept_the_desktop_entry_and_metainfo(self):
        for tool, args in (("desktop-file-validate", [os.path.join(REPO, "data", APP_ID + ".desktop")]),
                           ("appstreamcli", ["validate", "--no-net",
                                             os.path.join(BUILD_DIR, "data", APP_ID + ".metainfo.xml")])):
            with self.subTest(tool=tool):
                if not shutil.which(tool):
                    self.skipTest("%s is not installed (scripts/setup-debian.sh test)" % tool)
                r = run([tool] + args)
                self.assertEqual(r.returncode, 0, r.stdout)

    def test_manual_page_has_every_section(self):
        page = os.path.join(BUILD_DIR, "data", "lumo.1")
        if not os.path.exists(page):
            self.skipTest("the manual page was not built (scdoc missing)")
        r = run(["man", "-l", page], env=dict(os.environ, MANWIDTH="100", MANPAGER="cat", PAGER="cat"))
        self.assertEqual(r.returncode, 0, r.stdout)
        for section in ("NAME", "SYNOPSIS", "OPTIONS", "ENVIRONMENT", "FILES", "TRACE", "EXIT STATUS"):
            self.assertIn("\n" + section + "\n", r.stdout)
        for word in ("--trace", "--keep-display-mode", "LUMO_AUDIO_SINK", "registry.ini", "lumo.lock", "popup.sock"):
            self.assertIn(word, r.stdout)

    def test_installed_tree_builds_a_plugin_with_pkg_config(self):
        prefix = tempfile.mkdtemp(prefix="lumo-prefix-")
        self.addCleanup(shutil.rmtree, prefix, True)
        r = run(["cmake", "--install", BUILD_DIR, "--prefix", prefix])
        self.assertEqual(r.returncode, 0, r.stdout)
        for path in ("bin/lumo", "share/applications/%s.desktop" % APP_ID, "share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
                     "share/bash-completion/completions/lumo", "share/doc/lumo/examples/demo-title/start.ini",
                     "share/locale/zh_CN/LC_MESSAGES/lumo.mo"):
            self.assertTrue(os.path.exists(os.path.join(prefix, path)), path)
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, "share", "pkgconfig"))
        cflags = run(["pkg-config", "--cflags", "lumo-plugin"], env=env)
        self.assertEqual(cflags.returncode, 0, cflags.stdout)
        out = os.path.join(prefix, "plugin.so")
        r = run(["cc", "-shared", "-fPIC", *cflags.stdout.split(), "-o", out,
                 os.path.join(prefix, "share/doc/lumo/examples/plugins/demo_plugin.c"), "-lpthread"])
        self.assertEqual(r.returncode, 0, r.stdout)
        # The installed program finds its catalogues beside it, in <prefix>/share/locale.
        help_zh = run([os.path.join(prefix, "bin", "lumo"), "--help"],
                      env={k: v for k, v in dict(os.environ, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8").items()
                           if k not in ("LANGUAGE", "DISPLAY")})
        self.assertIn("用法：", help_zh.stdout)


if __name__ == "__main__":
    unittest.main()
