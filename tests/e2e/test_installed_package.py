"""The Debian package, installed on this machine: made from the build folder with CPack,
installed with apt-get, the installed program and its installed sample title run the way the
desktop entry starts them, then the package is removed again, whatever happened.

Runs only as root (as in CI) and only where no lumo package is installed already; set
LUMO_DEB to a package made elsewhere (scripts/build-deb.sh) to test that one instead."""
import configparser
import glob
import os
import shlex
import shutil
import subprocess
import tempfile
import unittest

import lumo_e2e
from lumo_e2e import BUILD_DIR, LumoTestCase

PREFIX = "/usr"
DEMO = PREFIX + "/share/doc/lumo/examples/demo-title"
# Left while the package is installed: a run that was killed is cleaned up by the next one.
MARKER = "/var/tmp/lumo-package-test.installed"


def package_status():
    r = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", "lumo"], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, text=True)
    return r.stdout.strip() if r.returncode == 0 else ""


def purge():
    subprocess.run(["dpkg", "--purge", "lumo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=120)
    if os.path.exists(MARKER):
        os.remove(MARKER)


def quiet(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300, **kwargs)


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("apt-get") and shutil.which("cpack"),
                     "installs a package: needs root, apt-get and cpack")
class InstalledPackageTest(LumoTestCase):
    @classmethod
    def setUpClass(cls):
        if os.path.exists(MARKER):
            purge()  # left by a run that was killed before it could clean up
        if package_status():
            raise unittest.SkipTest("a lumo package is installed already; it is left alone")
        cls.workdir = tempfile.mkdtemp(prefix="lumo-deb-")
        deb = os.environ.get("LUMO_DEB")
        if not deb:
            # What the build folder installs, packed as it is: cpack on the build folder itself
            # would first rebuild it, under the feet of the tests running beside this one.
            stage = os.path.join(cls.workdir, "stage")
            r = quiet(["cmake", "--install", BUILD_DIR, "--prefix", PREFIX, "--strip"], env=dict(os.environ, DESTDIR=stage))
            assert r.returncode == 0, r.stdout
            r = quiet(["cpack", "-G", "DEB", "-B", cls.workdir, "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
                       "-D", "CPACK_INSTALL_CMAKE_PROJECTS=", "-D", "CPACK_INSTALLED_DIRECTORIES=%s;." % stage],
                      cwd=cls.workdir)
            assert r.returncode == 0, r.stdout
            deb = glob.glob(os.path.join(cls.workdir, "lumo_*.deb"))[0]
        # From here on the package is removed again, whatever happens.
        open(MARKER, "w").close()
        try:
            env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
            r = quiet(["apt-get", "install", "-y", "-q", "--no-install-recommends", os.path.abspath(deb)], env=env)
            assert r.returncode == 0 and package_status() == "installed", r.stdout
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        purge()
        shutil.rmtree(cls.workdir, ignore_errors=True)

    def setUp(self):
        super().setUp()
        # The harness runs the installed program, not the build folder's.
        self.addCleanup(setattr, lumo_e2e, "LUMO_BIN", lumo_e2e.LUMO_BIN)
        lumo_e2e.LUMO_BIN = PREFIX + "/bin/lumo"

    def test_installed_files_answer(self):
        r = quiet([PREFIX + "/bin/lumo", "--version"])
        self.assertEqual((r.returncode, r.stdout.split()[0]), (0, "lumo"), r.stdout)
        env = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_MESSAGES", "DISPLAY")}
        zh = quiet([PREFIX + "/bin/lumo", "--help"], env=dict(env, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8"))
        self.assertIn("用法：", zh.stdout)  # the catalogue in /usr/share/locale
        man = quiet(["man", "-w", "lumo"])
        self.assertEqual(man.stdout.strip(), PREFIX + "/share/man/man1/lumo.1", man.stdout)
        cflags = quiet(["pkg-config", "--cflags", "lumo-plugin"])
        self.assertEqual(cflags.returncode, 0, cflags.stdout)
        self.assertTrue(os.path.isfile(PREFIX + "/include/lumo/plugin.h"))
        completion = quiet(["bash", "-c", "source %s/share/bash-completion/completions/lumo; COMP_WORDS=(lumo --ver); "
                            "COMP_CWORD=1; _lumo; echo \"${COMPREPLY[*]}\"" % PREFIX])
        self.assertEqual(completion.stdout.strip(), "--version", completion.stdout)
        for tool, path in (("desktop-file-validate", "/share/applications/org.lumo.Lumo.desktop"),
                           ("appstreamcli", "/share/metainfo/org.lumo.Lumo.metainfo.xml")):
            if shutil.which(tool):
                args = [tool, "validate", "--no-net"] if tool == "appstreamcli" else [tool]
                r = quiet(args + [PREFIX + path])
                self.assertEqual(r.returncode, 0, r.stdout)

    def test_the_desktop_entry_starts_the_installed_sample_title(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(PREFIX + "/share/applications/org.lumo.Lumo.desktop", encoding="utf-8")
        argv = [DEMO if a == "%f" else a for a in shlex.split(entry["Desktop Entry"]["Exec"])]
        self.assertEqual(argv, ["lumo", DEMO])
        run = self.start(DEMO)  # the harness adds only --trace
        run.main_window_rect()
        run.wait_load("start.htm")
        # The sample plug-in, installed below the library folder, is loaded through the title's
        # Component folder.
        loaded = run.wait_event("plugin.load", ok=True, timeout=15)
        self.assertTrue(os.path.realpath(loaded.get("path")).startswith(PREFIX + "/lib"), loaded)
        self.assertEqual(run.events("messagebox"), [])


if __name__ == "__main__":
    unittest.main()
