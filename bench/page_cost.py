#!/usr/bin/env python3
"""What a page costs the main window, without the noise of a click: a title of two ordinary pages
(200 paragraphs in one link, no legacy content) whose onload goes on to the other page at once,
so lumo navigates back and forth for as long as it runs. Each run starts a lumo, lets it settle,
then counts the pages loaded (the trace's "browser.load_finished") over a fixed time, and the
CPU time of its web process over that time. Programs alternate run by run; medians are printed.

With --scripted the pages' onload is a function of a script file the pages load (ordinary
script that names nothing of IE), so the shell cannot tell from the markup alone that a page
needs none of its legacy layer.

Compare builds of lumo side by side (the tree against an older one, or against a throwaway
build with page scripts taken out) to see what the shell's page scripts cost a page that needs
none of them:

  bench/page_cost.py [--runs N] [--seconds S] [--scripted] name=path/to/lumo [name=path ...]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from figures import fresh_env, start_xvfb

PAGE = """<html><head><meta charset="utf-8"><title>Lesson %s</title>
<style>html,body{margin:0;height:100%%} a{display:block;width:100%%;height:100%%}</style></head>
<body onload="setTimeout(function () { location.href = '%s'; }, 0)"><a href="%s">%s</a></body></html>"""
SCRIPTED_PAGE = """<html><head><meta charset="utf-8"><title>Lesson %s</title>
<style>html,body{margin:0;height:100%%} a{display:block;width:100%%;height:100%%}</style>
<script src="lesson.js"></script></head>
<body onload="goOn('%s')"><a href="%s">%s</a></body></html>"""
LESSON_JS = """function goOn(page) {
  var links = document.getElementsByTagName('a');
  for (var i = 0; i < links.length; i++) links[i].title = 'Next: ' + page;
  setTimeout(function () { location.href = page; }, 0);
}
"""


def write_title(folder, scripted=False):
    filler = "".join("<p>Paragraph %d of an ordinary page of the lesson.</p>\n" % i for i in range(200))
    os.makedirs(os.path.join(folder, "midi"), exist_ok=True)
    for name, other in (("start.htm", "next.htm"), ("next.htm", "start.htm")):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write((SCRIPTED_PAGE if scripted else PAGE) % (name, other, other, filler))
    with open(os.path.join(folder, "lesson.js"), "w", encoding="utf-8") as f:
        f.write(LESSON_JS)
    with open(os.path.join(folder, "start.ini"), "w") as f:
        f.write("[STATUSNAME]\nStatusName=bench\n[MAINWIN]\nSizeX=1024\nSizeY=740\n")


def web_cpu_ms(root_pid):
    """CPU time (user and system) of the web processes under root_pid, in milliseconds."""
    total = 0
    pids = subprocess.run(["pgrep", "-f", "WebKitWebProcess"], capture_output=True, text=True).stdout.split()
    for pid in pids:
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])
    return total * 1000.0 / os.sysconf("SC_CLK_TCK")


def loads(trace):
    try:
        with open(trace) as f:
            return f.read().count('"browser.load_finished"')
    except OSError:
        return 0


def one_run(lumo, work, display, name, title, seconds):
    env, run_dir = fresh_env(work, name, display)
    trace = os.path.join(run_dir, "trace")
    proc = subprocess.Popen([lumo, "--trace", trace, title], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        time.sleep(1.5)  # start-up, and the first pages while the caches fill
        n0, cpu0 = loads(trace), web_cpu_ms(proc.pid)
        time.sleep(seconds)
        n1, cpu1 = loads(trace), web_cpu_ms(proc.pid)
    finally:
        proc.kill()
        proc.wait()
        subprocess.run(["pkill", "-f", "WebKitWebProcess|WebKitNetworkProcess"], stderr=subprocess.DEVNULL)
        time.sleep(0.3)
    pages = n1 - n0
    if pages <= 0:
        return None
    return seconds * 1000.0 / pages, (cpu1 - cpu0) / pages


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--runs", type=int, default=10)
    p.add_argument("--seconds", type=float, default=3.0)
    p.add_argument("--scripted", action="store_true", help="pages whose onload is in a script file")
    p.add_argument("programs", nargs="+", help="name=path of a lumo build")
    args = p.parse_args()
    programs = [spec.split("=", 1) for spec in args.programs]
    if any(len(spec) != 2 for spec in programs):
        sys.exit("page_cost.py: give each program as name=path")
    work = tempfile.mkdtemp(prefix="lumo-page-cost-")
    xvfb, display = start_xvfb("page_cost.py")
    rows = {name: [] for name, _ in programs}
    try:
        title = os.path.join(work, "title")
        write_title(title, args.scripted)
        for _ in range(args.runs):
            for name, lumo in programs:
                got = one_run(lumo, work, display, name, title, args.seconds)
                if got:
                    rows[name].append(got)
    finally:
        xvfb.kill()
        shutil.rmtree(work, ignore_errors=True)
    print("%s pages navigating to each other, %d runs of %.0f s each (medians):"
          % ("scripted" if args.scripted else "static", args.runs, args.seconds))
    for name, _ in programs:
        if not rows[name]:
            print("%-12s no page loaded" % name)
            continue
        wall = statistics.median(r[0] for r in rows[name])
        cpu = statistics.median(r[1] for r in rows[name])
        print("%-12s %.2f ms a page, web process CPU %.2f ms a page" % (name, wall, cpu))
    return 0 if all(rows.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
