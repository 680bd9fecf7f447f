#!/usr/bin/env python3
"""Checks a crash archive that zel_probe wrote (Linux or Windows).

Usage: check_crashlog.py ARCHIVE --exe PROBE --addr2line TOOL --kind KIND
                         [--dump none|normal|full]
KIND: divide, access or throw (the second line's exception), or any (not checked).
Exit code 0 when every check holds; otherwise each failed check is printed.
"""
import argparse
import re
import struct
import subprocess
import sys
import tarfile

BLOCK = 512
EXCEPTIONS = {
    "divide": "an Integer Divide by Zero Exception (0xc0000094)",
    "access": "an Access Violation Exception (0xc0000005)",
    # The table's row is "a C++ Exception"; the line adds " Exception" to every name.
    "throw": "a C++ Exception Exception (0xe06d7363)",
}
JOB_FUNCTIONS = {
    "divide": "zelProbeDivideByZeroJob",
    "access": "zelProbeAccessViolationJob",
    "throw": "zelProbeThrowJob",
}
# Kinds whose context is the faulting instruction's: the backtrace's first frame is the
# job function. A throw's starts in the guard that caught it, above the throw's frames.
FAULT_KINDS = ("divide", "access")
# The writer's limit on backtrace frames: a walk that reaches it was cut short.
BACKTRACE_FRAMES_MAX = 256
STACK_WORDS_MAX = 0x6000 // 8
MINIDUMP_WITH_FULL_MEMORY = 2

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
    return condition


def raw_members(data):
    """(name, size, header offset) of each member, walking the headers by hand."""
    members = []
    offset = 0
    while offset + BLOCK <= len(data):
        header = data[offset:offset + BLOCK]
        if header == bytes(BLOCK):
            break
        name = header[0:100].split(b"\0")[0].decode()
        size_field = header[124:136]
        if size_field[0] & 0x80:
            size = int.from_bytes(size_field[1:], "big")
        else:
            size = int(size_field.split(b"\0")[0] or b"0", 8)
        stored = int(header[148:154], 8)
        check(header[154:156] == b"\0 ", f"{name}: checksum field ends in NUL and blank")
        computed = sum(header[:148]) + 8 * 32 + sum(header[156:])
        check(stored == computed, f"{name}: checksum {stored:o} is {computed:o}")
        check(header[257:263] == b"ustar\0" and header[263:265] == b"00", f"{name}: ustar magic and version")
        check(header[156:157] == b"0", f"{name}: regular file")
        members.append((name, size, offset))
        offset += BLOCK + (size + BLOCK - 1) // BLOCK * BLOCK
    return members, offset


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("archive")
    parser.add_argument("--exe", required=True)
    parser.add_argument("--addr2line", required=True)
    parser.add_argument("--kind", required=True)
    parser.add_argument("--dump", default="none", choices=["none", "normal", "full"])
    args = parser.parse_args()

    with open(args.archive, "rb") as f:
        data = f.read()
    check(len(data) % BLOCK == 0, f"archive length {len(data)} is a multiple of 512")
    check(len(data) >= 2 * BLOCK and data[-2 * BLOCK:] == bytes(2 * BLOCK), "archive ends with 1024 zero bytes")

    members, end = raw_members(data)
    check(end == len(data) - 2 * BLOCK, f"the members end at {end}, right before the closing blocks")
    names = [m[0] for m in members]
    expected_names = ["CRASHLOG.TXT"] + (["zel_probe.dmp"] if args.dump != "none" else [])
    check(names == expected_names, f"members {names} are {expected_names}")

    # Python's own reader agrees.
    with tarfile.open(args.archive) as archive:
        infos = archive.getmembers()
        check([i.name for i in infos] == names, "tarfile lists the same members")
        check(all(i.offset % BLOCK == 0 for i in infos), "every member starts at a multiple of 512")
        text_bytes = archive.extractfile("CRASHLOG.TXT").read()
        dump = archive.extractfile("zel_probe.dmp").read() if "zel_probe.dmp" in names else None
    # And GNU tar.
    listing = subprocess.run(["tar", "tvf", args.archive], capture_output=True, text=True)
    check(listing.returncode == 0 and "CRASHLOG.TXT" in listing.stdout, f"GNU tar reads it: {listing.stderr}")

    end_line = b"\r\n===== [end of CRASHLOG.TXT] =====\r\n"
    check(text_bytes.endswith(end_line), "CRASHLOG.TXT has its true size: it ends with its last line")
    check(b"\0" not in text_bytes, "CRASHLOG.TXT holds no NUL")
    check(text_bytes.count(b"\n") == text_bytes.count(b"\r\n"), "every line ends in CR LF")
    text = text_bytes.decode("latin-1")
    lines = text.split("\r\n")
    check(lines[0].startswith("IMPORTANT!: When submitting a crashlog"), "line 1")
    probe = "zel_probe"
    if args.kind in EXCEPTIONS:
        check(lines[1] == f"{probe} caused {EXCEPTIONS[args.kind]}", f"line 2 names the probe and the fault: {lines[1]!r}")
    check(re.match(r"in module zel_probe(\.exe)? at [0-9a-f]{4}:[0-9a-f]{16} \.text:", lines[2]) is not None,
          f"line 3: the module and Rip's symbol in .text: {lines[2]!r}")

    modules = text.split("Loaded modules:\r\n", 1)
    module_lines = modules[1].split("\r\n\r\n", 1)[0].split("\r\n") if len(modules) == 2 else []
    check(any(re.fullmatch(r"[0-9A-F]{16} - [0-9A-F]{16} zel_probe(\.exe)?", l) for l in module_lines),
          "the module list holds the probe")
    starts = [int(l[:16], 16) for l in module_lines if re.match(r"[0-9A-F]{16} - ", l)]
    check(starts == sorted(starts), "the modules are listed by start address")

    # The backtrace's symbols in the probe resolve to the job function, and after it to the
    # worker loop: the walk goes on through the job to the thread's start, where it ends
    # at a zero address (or at memory it cannot read, which it says).
    backtrace = text.split("Backtrace:\r\n", 1)[1].split("\r\n\r\n", 1)[0]
    addresses = re.findall(r"^[0-9a-f]{16} \.text:([0-9A-F]{16}) \(zel_probe(?:\.exe)?\)\r?$", backtrace, re.M)
    check(addresses, "the backtrace has frames in the probe's .text")
    frames = re.findall(r"^[0-9a-f]{16} ", backtrace, re.M)
    check(len(frames) < BACKTRACE_FRAMES_MAX or backtrace.endswith("Could not access stack."),
          f"the backtrace ends before the writer's limit of {BACKTRACE_FRAMES_MAX} frames")
    if args.kind in JOB_FUNCTIONS and addresses:
        resolved = subprocess.run([args.addr2line, "-f", "-C", "-e", args.exe] + ["0x" + a for a in addresses],
                                  capture_output=True, text=True)
        functions = resolved.stdout.splitlines()[0::2]
        job = JOB_FUNCTIONS[args.kind]
        job_frames = [i for i, function in enumerate(functions) if job in function]
        if check(job_frames, f"a frame resolves to the job function {job}: {functions}"):
            if args.kind in FAULT_KINDS:
                check(job_frames[0] == 0, f"the first frame resolves to the job function: {functions[:3]}")
            check(any("WorkerLoop" in function for function in functions[job_frames[0] + 1:]),
                  f"the worker loop's frame follows the job function's: {functions}")

    stack = text.split("\r\nStack:\r\n", 1)[1].split("\r\n\r\n", 1)[0].split("\r\n")
    words = [l for l in stack if re.match(r"^0x[0-9a-f]{16}: ", l)]
    check(0 < len(words) <= STACK_WORDS_MAX, f"{len(words)} stack words, at most {STACK_WORDS_MAX}")
    if 0 < len(words) < STACK_WORDS_MAX:
        last = int(words[-1][2:18], 16)
        check((last + 8) % 4096 == 0, "a dump shorter than the cap stops at the stack base (a page boundary)")

    if dump is not None:
        check(dump[:4] == b"MDMP", "the minidump begins MDMP")
        if len(dump) >= 32:
            flags = struct.unpack_from("<Q", dump, 24)[0]
            full = bool(flags & MINIDUMP_WITH_FULL_MEMORY)
            check(full == (args.dump == "full"), f"minidump flags {flags:#x} for a {args.dump} dump")

    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
