#!/usr/bin/env bash
# Runs zel_probe of the Linux build and zel_probe.exe of the Windows build (under wine)
# with the same switches on one fixture tree, and compares what they print: the same
# bytes, up to the CR LF line ends of Windows text mode.
#
#   compare.sh LINUX_PROBE WINDOWS_PROBE [WORK_DIR]
#
# WORK_DIR (default: a new temporary folder) receives the fixture tree and the outputs.
# Wine runs through cmake/wine-run, in the prefix of $LEGACYPORT_WINEPREFIX.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 LINUX_PROBE WINDOWS_PROBE [WORK_DIR]" >&2
  exit 2
fi
LINUX_PROBE=$(realpath "$1")
WINDOWS_PROBE=$(realpath "$2")
WINE_RUN=$(realpath "$(dirname "$0")/../../../cmake/wine-run")
WORK=${3:-$(mktemp -d)}
mkdir -p "$WORK"
WORK=$(realpath "$WORK")
for program in "$LINUX_PROBE" "$WINDOWS_PROBE" "$WINE_RUN"; do
  if [ ! -f "$program" ]; then
    echo "compare.sh: $program is missing" >&2
    exit 1
  fi
done

# The fixture: files and folders whose names sort differently by bytes, by case and by
# UTF-16 units; a hidden file that is listed and a hidden folder that is not entered.
FIXTURE=$WORK/fixture
rm -rf "$FIXTURE" "$WORK"/out-*
mkdir -p "$FIXTURE/graphics/sub/deeper" "$FIXTURE/graphics/Zeta" "$FIXTURE/graphics/.git" \
  "$FIXTURE/graphics/_under" "$FIXTURE/sprites"
for name in graphics/a.png graphics/B.png graphics/b2.png graphics/_first.png graphics/.hidden \
  graphics/sub/c.txt graphics/sub/deeper/d.png graphics/Zeta/z.png graphics/_under/u.png \
  graphics/.git/config "graphics/$(printf 'caf\xc3\xa9').png" graphics/cafe.png "graphics/a b.png" \
  sprites/s.png; do
  printf '%s\n' "$name" >"$FIXTURE/$name"
done

# One run of each side per switch set, in the work folder, standard input from a text.
# The status goes into the output file's last line, as 0, another code, or "aborted"
# (SIGABRT on Linux, the C runtime's abort status 3 under wine).
run_both() {
  local name=$1 input=$2
  shift 2
  local status
  set +e
  (cd "$WORK" && printf '%s' "$input" | "$LINUX_PROBE" "$@" >"out-linux-$name" 2>/dev/null) 2>/dev/null
  status=$?
  [ "$status" -eq 134 ] && status=aborted
  printf '\nstatus %s\n' "$status" >>"$WORK/out-linux-$name"
  (cd "$WORK" && printf '%s' "$input" | "$WINE_RUN" "$WINDOWS_PROBE" "$@" >"out-windows-$name" 2>/dev/null) 2>/dev/null
  status=$?
  [ "$status" -eq 3 ] && status=aborted
  printf '\nstatus %s\n' "$status" >>"$WORK/out-windows-$name"
  set -e
}

run_both work "" -basepath fixture -userpath out/logs -paths -param -BASEPATH -list fixture graphics \
  -list fixture sprites -list fixture absent -print $'text {} with braces\n' -warn $'a warning\n' \
  -cprint 255 0 0 255 $'red\n' -cprint 255 0 0 128 $'not red\n' -dev $'developer\n' -repeat 5000 \
  -print $'\n' -console -write $'not written\n'
run_both console-to-pipe "" -stdout -console -write $'not written\n'
run_both fatal "x" -print $'before\n' -fail $'fatal message\n'

run_both bad-format "x" -badformat
run_both unknown "" -nosuch

# On a terminal: "-stdout" makes it a real console and colours show. Wine draws its
# console on the terminal with cursor moves: hiding and showing the cursor, erasing to
# the end of the line, a blank as one step right and CR CR LF line ends. Those are taken
# back to the plain text before the comparison, as are the terminal's CR LF on Linux.
python3 - "$WORK" "$LINUX_PROBE" "$WINE_RUN" "$WINDOWS_PROBE" <<'PY'
import os, pty, sys
work, linux_probe, wine_run, windows_probe = sys.argv[1:5]
args = ["-stdout", "-console", "-cprint", "255", "0", "0", "255", "red\n", "-cprint", "255", "0", "0",
        "128", "plain\n", "-warn", "w\n", "-dev", "d\n", "-write", "raw\n"]

def run(argv):
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execv(argv[0], argv)
    output = b""
    try:
        while True:
            data = os.read(fd, 4096)
            if not data:
                break
            output += data
    except OSError:
        pass  # the terminal's other side closed
    os.close(fd)
    _, status = os.waitpid(pid, 0)
    return output, os.waitstatus_to_exitcode(status)

def plain(text):
    for sequence in (b"\x1b[?25l", b"\x1b[?25h", b"\x1b[K"):
        text = text.replace(sequence, b"")
    text = text.replace(b"\x1b[1C", b" ").replace(b"\x1b[m", b"\x1b[0m")
    return text.replace(b"\r\r\n", b"\n").replace(b"\r\n", b"\n")

for side, argv in (("linux", [linux_probe]), ("windows", [wine_run, windows_probe])):
    output, status = run(argv + args)
    with open(os.path.join(work, f"out-{side}-terminal"), "wb") as f:
        f.write(plain(output) + f"\nstatus {status}\n".encode())
PY

python3 - "$WORK" <<'PY'
import os, sys
work = sys.argv[1]
problems = 0
names = sorted(f[len("out-linux-"):] for f in os.listdir(work) if f.startswith("out-linux-"))
for name in names:
    with open(os.path.join(work, "out-linux-" + name), "rb") as f:
        linux = f.read()
    with open(os.path.join(work, "out-windows-" + name), "rb") as f:
        windows = f.read()
    if windows.replace(b"\r\n", b"\n") != linux:
        problems += 1
        print(f"{name}: the outputs differ")
        print("  Linux:  ", linux[:600])
        print("  Windows:", windows.replace(b"\r\n", b"\n")[:600])
print(f"zel_probe compared on {len(names)} runs: {problems} differences")
sys.exit(1 if problems or not names else 0)
PY
