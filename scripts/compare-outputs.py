#!/usr/bin/env python3
# The Windows run must write the same files with the same bytes as the Linux run, and
# print the same text. Text written in text mode differs only in its line ends: CR LF
# on Windows. Those are the console output, the offset files and lines.txt. mapshift
# joins the paths it prints with the platform's separator.
import fnmatch, os, sys

# Usage: compare-outputs.py <folder> [--may-be-empty]. The folder holds the trees
# linux/ and windows/ and the console outputs linux-<program>.out/.err beside their
# windows- twins. With --may-be-empty, runs that wrote no file at all (a full volume)
# compare too.

out = sys.argv[1]
may_be_empty = "--may-be-empty" in sys.argv[2:]
TEXT_MODE_FILES = ("*.png.json", "lines.txt")
PLATFORM_SEPARATOR_CONSOLES = ("windows-mapshift.out",)

def tree(root):
    found = {}
    for folder, _, files in os.walk(root):
        if folder != root:
            found[os.path.relpath(folder, root) + os.sep] = None
        for name in files:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root)] = path
    return found

def same(linux, windows, text_mode):
    return windows == (linux.replace(b"\n", b"\r\n") if text_mode else linux)

problems = []
linux, windows = tree(os.path.join(out, "linux")), tree(os.path.join(out, "windows"))
for name in sorted(set(linux) | set(windows)):
    if name not in windows or name not in linux:
        problems.append(f"{name}: written by the {'Linux' if name in linux else 'Windows'} run only")
        continue
    if linux[name] is None or windows[name] is None:
        if (linux[name] is None) != (windows[name] is None):
            problems.append(f"{name}: a folder on one side, a file on the other")
        continue
    text_mode = any(fnmatch.fnmatch(os.path.basename(name), p) for p in TEXT_MODE_FILES)
    with open(linux[name], "rb") as a, open(windows[name], "rb") as b:
        if not same(a.read(), b.read(), text_mode):
            problems.append(f"{name}: differs")
consoles = sorted(f for f in os.listdir(out) if f.startswith("linux-"))
for console in consoles:
    other = "windows" + console[len("linux"):]
    with open(os.path.join(out, console), "rb") as a, open(os.path.join(out, other), "rb") as b:
        linux_text, windows_text = a.read(), b.read()
        if other in PLATFORM_SEPARATOR_CONSOLES:
            windows_text = windows_text.replace(b"\\", b"/")
        if not same(linux_text, windows_text, True):
            problems.append(f"{console} and {other}: the console output differs")

for problem in problems:
    print(problem)
print(f"Compared {len(linux)} files and folders and {len(consoles)} console outputs: {len(problems)} differences")
sys.exit(1 if problems or (not linux and not may_be_empty) else 0)
