"""The engine's processes start with the program, before its windows: the main window's view is
made, and its web process started with a blank load, right after GTK comes up. The rules never
see that blank load; a second start that only raises the first copy takes its engine with it."""
import os
import time
import unittest

from lumo_e2e import LumoTestCase, wait_until


def group_names(pgid):
    return [name for _, name in group_processes(pgid)]


def group_members(pgid):
    return [pid for pid, _ in group_processes(pgid)]


def group_processes(pgid):
    members = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/comm" % pid) as f:
                name = f.read().strip()
        except OSError:
            continue
        # After the name: state, ppid, pgrp.
        if int(fields[2]) == pgid and fields[0] != "Z":
            members.append((int(pid), name))
    return members


class EngineStartTest(LumoTestCase):
    def test_engine_runs_while_the_first_message_box_waits(self):
        # Start-up warnings on and no install folder anywhere: a message box (the first of
        # several) waits before the launcher opens. The engine's web process is up behind it.
        machine = os.path.join(self.tmp, "machine-config")
        os.makedirs(machine)
        user = os.path.join(self.tmp, "user-config")
        os.makedirs(os.path.join(user, "lumo"))
        with open(os.path.join(user, "lumo", "registry.ini"), "w") as f:
            f.write("[lumo.ApplicationWorkParameters\\main]\nIsOutputErrorInfo=1\n")
        run = self.start(self.title(), auto_dismiss=False, env={"XDG_CONFIG_HOME": user, "XDG_CONFIG_DIRS": machine})
        run.wait_event("messagebox", timeout=20)
        wait_until(lambda: "WebKitWebProces" in group_names(run.pgid), 10,
                   what="a web process while the message box waits")
        self.assertIsNone(run.find_event("window.open", **{"class": "CLauncherDlg"}), "the launcher waits for the box")
        self.assertTrue(run.running())

    def test_the_rules_see_the_start_page_first(self):
        run, _ = self.start_and_load()
        loads = run.events("browser.load_finished")
        self.assertTrue(loads[0]["url"].endswith("/start.htm"), loads)
        self.assertEqual(run.events("browser.load_failed"), [])
        dispatches = run.events("dispatch")
        self.assertTrue(dispatches[0]["url"].endswith("/start.htm"), dispatches)
        blank = [e for e in run.events() if "about:blank" in repr(e)]
        self.assertEqual(blank, [], "the blank load reaches no rule and no trace")

    def test_second_start_ends_with_its_engine(self):
        first, _ = self.start_and_load()
        second = self.start(first.title_dir, runtime_dir=first.runtime_dir, name="second")
        self.assertEqual(second.wait_exit(20), 0, "a second start ends with status 0")
        self.assertIsNotNone(second.find_event("instance.raise"), "the second start raised the first copy")
        wait_until(lambda: group_members(second.pgid) == [], 10,
                   what="the second start's web and network processes to end")
        time.sleep(0.3)
        self.assertTrue(first.running(), "the first copy keeps running")


if __name__ == "__main__":
    unittest.main()
