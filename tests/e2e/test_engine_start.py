"""The engine's processes start with the program, before its windows: the main window's view is
made, and its web process started with a blank load, right after GTK comes up. The rules never
see that blank load; a second start that only raises the first copy takes its engine with it."""
import os
import time
import unittest

from lumo_e2e import LumoTestCase, wait_until


def group_members(pgid):
    members = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # After the name: state, ppid, pgrp.
        if int(fields[2]) == pgid and fields[0] != "Z":
            members.append(int(pid))
    return members


class EngineStartTest(LumoTestCase):
    def test_engine_starts_first_and_the_rules_see_the_start_page_only(self):
        run, _ = self.start_and_load()
        names = [e["ev"] + ":" + e.get("class", "") for e in run.events()]
        self.assertIn("browser.early_view:", names)
        self.assertLess(names.index("browser.early_view:"), names.index("window.open:CLauncherDlg"),
                        "the engine is started before the launcher opens")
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
