#!/bin/sh
# The crash log end to end under wine: a copy of zel_probe.exe runs from a folder of its
# own for each case, its jobs fault, and each case's exit code and whole console output
# are checked against what the case expects; check_crashlog.py checks the archive it
# leaves (Python's tarfile, GNU tar, the mingw addr2line, the minidump's header).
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
# What the probe's start-up prints before anything of a case's own (CR LF removed).
banner=" Reduda initialized...
 
------------------------------------------------
 "
# abort() ends a Windows program with exit code 3: the end of every run whose job
# faulted, after the fatal message.
aborted=3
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
# sets $folder, $code and $output (its standard output and error, CR LF as LF).
run() {
    name=$1
    shift
    folder=$(mktemp -d "${TMPDIR:-/tmp}/zelcrash.XXXXXX")
    cp "$probe" "$folder/zel_probe.exe"
    if [ "$1" = "--dir-archive" ]; then
        mkdir "$folder/crashlog.tar"
        shift
    fi
    # The exit code is the one Windows reports, not the status of wine's own process,
    # which wineserver may kill while it leaves (see cmake/wine-run).
    output=$(cd "$folder" && timeout 300 "$wine_run" --windows-status ./zel_probe.exe "$@" </dev/null 2>&1)
    code=$?
    output=$(printf '%s\n' "$output" | tr -d '\r')
    echo "== $name: exit code $code"
}

# expect NAME CODE TEXT: the run ended with exit code CODE and printed TEXT after the
# start-up banner, and nothing else.
expect() {
    [ "$code" = "$2" ] || fail "$1: exit code $code, not $2"
    [ "$output" = "$banner
$3" ] || fail "$1: the output was
$output"
}

# check_archive NAME KIND DUMP: the archive the run left, as the checker wants it.
check_archive() {
    if [ -f "$folder/crashlog.tar" ]; then
        python3 "$checker" "$folder/crashlog.tar" --exe "$folder/zel_probe.exe" --addr2line "$addr2line" \
            --kind "$2" --dump "$3" || fail "$1: the archive"
    else
        fail "$1: no crashlog.tar"
    fi
}

# A faulting job: the wait for its batch ends the process with the fatal message (the
# wait never returns), and the archive holds the fault.
crash_case() {
    name=$1 kind=$2 dump=$3
    shift 3
    run "$name" "$@"
    expect "$name" "$aborted" "ERR $fatal"
    check_archive "$name" "$kind" "$dump"
    rm -rf "$folder"
}

crash_case "division by zero" divide normal -crashjob divide 1
crash_case "full-memory minidump" divide full -setvar win_mdmpwithheap 1 -crashjob divide 1
crash_case "no minidump library" divide none -nodbghelp -crashjob divide 1
crash_case "write to an inaccessible page" access normal -crashjob access 1
crash_case "thrown exception" throw normal -crashjob throw 1
crash_case "two workers faulting together" divide normal -setvar jobs_concurrentThreads 2 -crashjob divide 2

# The archive cannot be created: the filter declines and the fault ends the process
# (the exception code's low byte, 0x94). The probe prints nothing more; wine may add its
# own line about the unhandled exception.
run "archive path taken by a folder" --dir-archive -crashjob divide 1
[ "$code" = 148 ] || fail "archive path taken by a folder: exit code $code, not 148"
case "$output" in
    "$banner" | "$banner
wine: "*) ;;
    *) fail "archive path taken by a folder: the output was
$output" ;;
esac
[ -d "$folder/crashlog.tar" ] || fail "archive path taken by a folder: the folder is gone"
rm -rf "$folder"

# A second run on one thread answers 0 at once; the program goes on and ends normally.
run "second run on one thread" -crashtwice
expect "second run on one thread" 0 " verdict 1
verdict 0"
check_archive "second run on one thread" any normal
rm -rf "$folder"

[ "$failed" = 0 ] && echo "crash log under wine: every case holds"
exit "$failed"
