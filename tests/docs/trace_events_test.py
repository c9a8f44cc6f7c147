"""The README's trace table and the sources agree: every event that src/ emits has a row, and
every event a row names is still emitted, each under one name.

A row's first cell lists events in backquotes; `scratch.created` / `refused` names
scratch.created and scratch.refused (a name after " / " without a dot keeps the prefix of the
name before it)."""
import glob
import os
import re
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EMIT = re.compile(r'Trace::Emit\(\s*("(?:[^"\\]|\\.)*"|[^,)]+)', re.S)


def emitted_events():
    """{event: [file, ...]} of the Trace::Emit calls in src/, and the calls whose event is not
    a string literal (their names cannot be checked)."""
    events, unnamed = {}, []
    for path in sorted(glob.glob(os.path.join(REPO, "src", "**", "*.[ch]*"), recursive=True)):
        rel = os.path.relpath(path, REPO)
        if rel.startswith(os.path.join("src", "core", "framework", "trace.")):
            continue  # the definitions
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for m in EMIT.finditer(text):
            arg = m.group(1).strip()
            if arg.startswith('"'):
                events.setdefault(arg[1:-1], []).append(rel)
            else:
                unnamed.append("%s: Trace::Emit(%s" % (rel, arg))
    return events, unnamed


def documented_events():
    with open(os.path.join(REPO, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    section = readme.split("\n## The trace", 1)[1].split("\n## ", 1)[0]
    names = set()
    for line in section.splitlines():
        if not line.startswith("| `"):
            continue
        previous = None
        for m in re.finditer(r"(/\s*)?`([^`]+)`", line.split("|")[1]):
            name = m.group(2)
            if m.group(1) and "." not in name and previous:
                name = previous.rsplit(".", 1)[0] + "." + name
            names.add(name)
            previous = name
    return names


class TraceTableTest(unittest.TestCase):
    def test_every_event_has_one_row_and_every_row_an_event(self):
        events, unnamed = emitted_events()
        documented = documented_events()
        self.assertTrue(events, "no Trace::Emit found under src/")
        self.assertEqual(unnamed, [], "events named by something other than a string literal")
        missing = {e: files for e, files in events.items() if e not in documented}
        self.assertEqual(missing, {}, "events emitted but not in the README's trace table")
        self.assertEqual(sorted(documented - set(events)), [], "events in the table that nothing emits")


if __name__ == "__main__":
    unittest.main()
