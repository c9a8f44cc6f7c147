#!/usr/bin/env python3
"""Generates a title of 5,000 pages and 50,000 links and times `lumo check` on it (one core,
media probing off). Usage: bench/check_title.py [LUMO_BIN]"""
import os, subprocess, sys, tempfile, time

PAGES, LINKS_PER_PAGE = 5000, 10

def generate(root):
    os.makedirs(os.path.join(root, "units"), exist_ok=True)
    open(os.path.join(root, "start.ini"), "w").write("[STATUSNAME]\nStatusName=bench\n")
    for name in ("pw.htm", "out.htm"):
        open(os.path.join(root, name), "w").write("<html><body><a href='QUIT:'>x</a></body></html>")
    def page(i):
        links = "".join(f'<a href="../units/P{(i * 7 + k) % PAGES}.htm">p</a> ' if k % 3 else
                        f'<a href="POPUP:400.300.units/p{(i + k) % PAGES}.htm">n</a> ' for k in range(1, LINKS_PER_PAGE + 1))
        return f"<html><head><title>Page {i}</title></head><body><h1>{i}</h1>{links}</body></html>\n"
    open(os.path.join(root, "start.htm"), "w").write(page(0).replace("../units/", "units/"))
    for i in range(PAGES):
        open(os.path.join(root, "units", f"p{i}.htm"), "w").write(page(i))

def main():
    lumo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build", "lumo")
    with tempfile.TemporaryDirectory() as root:
        generate(root)
        start = time.monotonic()
        run = subprocess.run(["taskset", "-c", "0", lumo, "check", "--no-media", "-j", "1", root],
                             capture_output=True, text=True)
        took = time.monotonic() - start
        print(run.stdout.splitlines()[1] if run.stdout else run.stderr)
        print(f"lumo check, {PAGES} pages, {PAGES * LINKS_PER_PAGE} links, one core: {took:.2f} s (status {run.returncode})")

if __name__ == "__main__":
    main()
