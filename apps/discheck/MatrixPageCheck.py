#!/usr/bin/env python3
"""discheck's --html page in a real browser (headless Chromium): the page made from the sample
profiles (and one that cannot be run) is loaded, the DOM after its script ran is compared with the
JSON lines of the same run, a filtered view is checked, and a screenshot is saved.
Usage: MatrixPageCheck.py <discheck> <source dir> <work dir> [chromium]"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
from html.parser import HTMLParser

DISCHECK, SOURCE, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
CHROMIUM = sys.argv[4] if len(sys.argv) > 4 else "/usr/bin/chromium"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


class Dom(HTMLParser):
    """The cells, machine headers and item rows of the dumped DOM."""

    def __init__(self):
        super().__init__()
        self.rows, self.names, self.foot = [], [], []
        self.section, self.row_class = None, None
        self.header_row = 0

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in ("thead", "tbody", "tfoot"):
            self.section = tag
        elif tag == "tr":
            self.row_class = a.get("class")
            if self.section == "tbody" and self.row_class != "tab":
                self.rows.append({"n": int(a["data-n"]), "k": int(a["data-k"]), "cells": []})
        elif tag == "th" and self.section == "thead" and self.row_class == "name":
            self.names.append(a)
        elif tag == "td" and self.section == "tbody" and self.rows and a.get("class") != "sum":
            self.rows[-1]["cells"].append(a)
        elif tag == "td" and self.section == "tfoot" and a.get("class") != "sum":
            self.foot.append(a)
            self.foot_text = True

    def handle_data(self, data):
        if self.section == "tfoot" and self.foot and getattr(self, "foot_text", False):
            self.foot[-1]["text"] = data
            self.foot_text = False


def classes(attrs):
    return (attrs.get("class") or "").split()


def chromium(profile_dir, *args):
    base = [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + profile_dir]
    return subprocess.run(base + list(args), capture_output=True, text=True, timeout=120)


def dump(url):
    with tempfile.TemporaryDirectory() as user:
        run = chromium(user, "--dump-dom", url)
    check(run.returncode == 0, "chromium --dump-dom exit %d: %s" % (run.returncode, run.stderr[-500:]))
    dom = Dom()
    dom.feed(run.stdout)
    return dom


shutil.rmtree(WORK, ignore_errors=True)
profiles = os.path.join(WORK, "profiles")
os.makedirs(profiles)
for name in sorted(os.listdir(os.path.join(SOURCE, "samples/profiles"))):
    shutil.copy(os.path.join(SOURCE, "samples/profiles", name), profiles)
os.makedirs(os.path.join(profiles, "zz-folder.ini"))  # a profile that cannot be run
page = os.path.join(WORK, "matrix.html")
run = subprocess.run([DISCHECK, "--disc", os.path.join(SOURCE, "samples/disc"), "--profiles", profiles,
                      "--json", "--html", page], capture_output=True, text=True, timeout=300)
check(run.returncode == 3, "discheck exit %d (3: a profile could not be run): %s" % (run.returncode, run.stderr))
lines = [json.loads(line) for line in run.stdout.splitlines()]
ran = [line for line in lines if "error" not in line]
check(len(lines) == 5 and len(ran) == 4, "JSON lines: %d, %d ran" % (len(lines), len(ran)))
with open(page, encoding="utf-8") as f:
    text = f.read()
for banned in ("http://", "https://", "<link", "src=", "@import", "url("):
    check(banned not in text, "the page is not self-contained: %s" % banned)

offered = {line["profile"]: {n for tab in line["tabItems"] for n in tab} for line in ran}
dom = dump("file://" + page)
names = [h["title"].split("\n")[0] for h in dom.names]
check(sorted(names) == sorted(line["profile"] for line in lines), "machine columns: %s" % names)
cells = [c for r in dom.rows for c in r["cells"]]
expected = sum(len(s) for s in offered.values())
got = sum("o" in classes(c) for c in cells)
check(got == expected and expected > 0, "offered cells: %d in the page, %d in the JSON report" % (got, expected))
for r in dom.rows:
    want = sum(r["n"] in s for s in offered.values())
    check(r["k"] == want, "Item_%d offered on %d machines, the JSON report says %d" % (r["n"], r["k"], want))
    check(len(r["cells"]) == len(names), "Item_%d has %d cells for %d machines" % (r["n"], len(r["cells"]), len(names)))
    for c, name in zip(r["cells"], names):
        if name in offered:
            check(("o" in classes(c)) == (r["n"] in offered[name]), "Item_%d on %s: %s" % (r["n"], name, c))
        else:
            check(classes(c) == ["f"], "Item_%d on the profile not run: %s" % (r["n"], c))
for cell, name in zip(dom.foot, names):
    want = str(len(offered[name])) if name in offered else "-"
    check(cell.get("text") == want, "machine %s: footer %s, offered %s" % (name, cell.get("text"), want))
# Reasons and versions on hover, as the JSON report gives them.
byrow = {r["n"]: r["cells"] for r in dom.rows}
col = names.index("win81-x64-z97-gpt")
check(byrow[10][col].get("title") == "rejected: LANGUAGE", "Item_10 on win81: %s" % byrow[10][col])
col = names.index("win10-x64-z170-intel-lan")
check(byrow[3][col].get("title") == "offered, installed 12.18.9.7", "Item_3 on win10: %s" % byrow[3][col])
check("b" in classes(byrow[8][col]), "Item_8's broken link on win10: %s" % byrow[8][col])
check("not run: machine profile" in dom.names[names.index("zz-folder")]["title"], "the profile not run says why")

# A view given in the address: only the Windows 7 machines, their columns alone shown.
view = dump("file://" + page + "#fm=win7")
for h in view.names:
    shown = "win7" in h["title"].lower()
    check(("display: none" not in h.get("style", "")) == shown, "filtered header %s" % h)
check(sum("display: none" not in h.get("style", "") for h in view.names) == 2, "two Windows 7 machines shown")

with tempfile.TemporaryDirectory() as user:
    shot = os.path.join(WORK, "matrix.png")
    run = chromium(user, "--screenshot=" + shot, "--window-size=1280,640", "--hide-scrollbars", "file://" + page)
check(os.path.exists(shot) and os.path.getsize(shot) > 10000, "screenshot %s" % shot)
print("screenshot:", shot)
if failures:
    sys.exit(1)
print("matrix page: all checks passed")
