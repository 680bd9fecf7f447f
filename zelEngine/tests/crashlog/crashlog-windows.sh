#!/bin/sh
# The crash log end to end under wine: a copy of zel_probe.exe runs from a folder of its
# own for each case, its jobs fault, and check_crashlog.py checks the archive it leaves
# (Python's tarfile, GNU tar, the mingw addr2line, the minidump's header).
#
# Usage: crashlog-windows.sh BUILD_DIR   (a Windows build folder holding zel_probe.exe)
# Needs: python3, tar, x86_64-w64-mingw32-addr2line, and cmake/wine-run's wine prefix
# ($LEGACYPORT_WINEPREFIX). Exit code 0 when every case holds.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
probe="$1/zelEngine/tests/probe/zel_probe.exe"
checker="$here/check_crashlog.py"
wine_run="$root/cmake/wine-run"
addr2line=x86_64-w64-mingw32-addr2line
fatal="zelJobThread crashed, exiting. See CRASHLOG.TXT for information."
failed=0

for tool in python3 tar "$addr2line"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAILED: $tool is needed to check the archive"; exit 1; }
done
[ -f "$probe" ] || { echo "FAILED: no $probe"; exit 1; }

fail() {
    echo "FAILED: $1"
    failed=1
}

# run NAME [--dir-archive] -- ARGS...: a fresh folder with the probe, the probe run in it;
# sets $folder, $code and $output.
run() {
    name=$1
    shift
    folder=$(mktemp -d "${TMPDIR:-/tmp}/zelcrash.XXXXXX")
    cp "$probe" "$folder/zel_probe.exe"
    if [ "$1" = "--dir-archive" ]; then
        mkdir "$folder/crashlog.tar"
        shift
    fi
    output=$(cd "$folder" && timeout 300 "$wine_run" ./zel_probe.exe "$@" </dev/null 2>&1)
    code=$?
    echo "== $name: exit code $code"
}

# A faulting job: the fatal message, the archive as the checker wants it.
crash_case() {
    name=$1 kind=$2 dump=$3
    shift 3
    run "$name" "$@"
    case "$output" in *"$fatal"*) ;; *) fail "$name: the fatal message: $output" ;; esac
    if [ -f "$folder/crashlog.tar" ]; then
        python3 "$checker" "$folder/crashlog.tar" --exe "$folder/zel_probe.exe" --addr2line "$addr2line" \
            --kind "$kind" --dump "$dump" || fail "$name: the archive"
    else
        fail "$name: no crashlog.tar"
    fi
    rm -rf "$folder"
}

crash_case "division by zero" divide normal -crashjob divide 1
crash_case "full-memory minidump" divide full -setvar win_mdmpwithheap 1 -crashjob divide 1
crash_case "no minidump library" divide none -nodbghelp -crashjob divide 1
crash_case "write to an inaccessible page" access normal -crashjob access 1
crash_case "thrown exception" throw normal -crashjob throw 1
crash_case "two workers faulting together" divide normal -setvar jobs_concurrentThreads 2 -crashjob divide 2

# The archive cannot be created: the filter declines and the fault ends the process
# (the exception code's low byte, 0x94).
run "archive path taken by a folder" --dir-archive -crashjob divide 1
[ "$code" = 148 ] || fail "archive path taken by a folder: exit code $code, not 148"
case "$output" in *"$fatal"*) fail "archive path taken by a folder: the fatal message was shown" ;; esac
[ -d "$folder/crashlog.tar" ] || fail "archive path taken by a folder: the folder is gone"
rm -rf "$folder"

# A second run on one thread answers 0 at once.
run "second run on one thread" -crashtwice
[ "$code" = 0 ] || fail "second run on one thread: exit code $code"
printf '%s\n' "$output" | tr -d '\r' | grep -q '^ *verdict 1$' || fail "second run on one thread: first verdict"
printf '%s\n' "$output" | tr -d '\r' | grep -q '^ *verdict 0$' || fail "second run on one thread: second verdict"
python3 "$checker" "$folder/crashlog.tar" --exe "$folder/zel_probe.exe" --addr2line "$addr2line" --kind any \
    --dump normal || fail "second run on one thread: the archive"
rm -rf "$folder"

[ "$failed" = 0 ] && echo "crash log under wine: every case holds"
exit "$failed"
