#!/usr/bin/env python3
"""Checks that nothing written is lost on any exit path: every connected
file holds all that was written before the exit, and the console line is
ended.

  - file_then_fail (built with this test) writes 6000 records to a file and
    two lines to the console, then leaves by each exit path in turn: a
    normal end, a run-time error in a READ, a failed compiled-in check, a
    floating-point trap, and an error while the final closing writes out a
    second unit;
  - lunet, whose input ends during each of its three READs, leaves its two
    files as they were: created empty, or an earlier run's complete files
    untouched.

Usage: nothing_lost.py --work-dir DIR [--program file_then_fail=PATH]
                       [--program lunet=PATH]
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lunet_files  # noqa: E402
import robust_common  # noqa: E402

TIMEOUT = 10.0

RECORDS = b"".join(b" record %04d\r\n" % i for i in range(1, 6001))
CONSOLE = b"starting\r\nrecords written\r\n"

# (exit path, standard input, status, standard error)
EXIT_PATHS = [
    ("normal", b"", 0, b""),
    ("read_error", b"abc\n", 1,
     b"\r\nrun-time error F6101: READ(CON)\r\n- invalid INTEGER\r\n"),
    ("check_error", b"", 1, b"\r\nrun-time error F6099: $DEBUG\r\n- INTEGER arithmetic overflow\r\n"),
    ("math_trap", b"", 1, b"\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by zero\r\n"),
    # The final closing reports the failure, goes on closing the other
    # units, and the process ends with status 1.
    ("close_error", b"", 1, b"\r\nrun-time error F6422: CLOSE(/dev/full)\r\n- no space left on device\r\n"),
    ("close_error_first", b"", 1, b"\r\nrun-time error F6422: CLOSE(/dev/full)\r\n- no space left on device\r\n"),
]

END_OF_INPUT = b"\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n"

# Input that ends before, during or at each of lunet's three READs.
LUNET_SHORT_INPUTS = [
    ("no_input", b""),
    ("one_line", b"abcdefgh\n"),
    ("two_lines", b"abcdefgh\nabcdefgh\n"),
    ("end_of_file_line", b"abcdefgh\nabcdefgh\n\x1a\nabcdefgh\n"),
]


def compare(problems, what, got, wanted):
    if got != wanted:
        problems.append(f"{what}: got {robust_common.show(got)}, expected {robust_common.show(wanted)}")


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        return f"unreadable: {e.strerror}"


def check_exit_paths(program, work_dir):
    failures = 0
    for path, stdin, status, stderr in EXIT_PATHS:
        cwd = tempfile.mkdtemp(prefix=f"exit-{path}-", dir=work_dir)
        result = robust_common.run([program, path], stdin, cwd=cwd, timeout=TIMEOUT)
        problems = []
        if result.timed_out:
            problems.append("no end within the time limit")
        compare(problems, "status", result.status, status)
        compare(problems, "stderr", result.stderr, stderr)
        compare(problems, "stdout", result.stdout, CONSOLE)
        compare(problems, "records.dat", read_file(os.path.join(cwd, "records.dat")), RECORDS)
        failures += report(f"file_then_fail.{path}", problems, cwd)
    return failures


def check_lunet_short_input(program, work_dir):
    failures = 0
    complete = b"abcdefgh\nabcdefgh\nabcdefgh\n"
    for name, stdin in LUNET_SHORT_INPUTS:
        # A fresh folder: the files are created and stay empty.
        cwd = tempfile.mkdtemp(prefix=f"lunet-{name}-", dir=work_dir)
        result = robust_common.run([program], stdin, cwd=cwd, timeout=TIMEOUT)
        problems = []
        compare(problems, "status", result.status, 1)
        compare(problems, "stderr", result.stderr, END_OF_INPUT)
        compare(problems, "stdout", result.stdout, b"")
        for file in ("neformatirano.dat", "formatirano.dat"):
            compare(problems, file, read_file(os.path.join(cwd, file)), b"")
        # Over an earlier complete run: its files are left as they were.
        first = robust_common.run([program], complete, cwd=cwd, timeout=TIMEOUT)
        compare(problems, "status of the complete run", first.status, 0)
        before = {f: read_file(os.path.join(cwd, f)) for f in ("neformatirano.dat", "formatirano.dat")}
        compare(problems, "neformatirano.dat of the complete run", before["neformatirano.dat"],
                lunet_files.NEFORMATIRANO)
        again = robust_common.run([program], stdin, cwd=cwd, timeout=TIMEOUT)
        compare(problems, "status of the second short run", again.status, 1)
        for file, data in before.items():
            compare(problems, f"{file} after the second short run", read_file(os.path.join(cwd, file)), data)
        failures += report(f"lunet.{name}", problems, cwd)
    return failures


def report(name, problems, cwd):
    if problems:
        print(f"FAIL {name} (files kept in {cwd})")
        for p in problems:
            print(f"  {p}")
        return 1
    print(f"ok   {name}")
    shutil.rmtree(cwd, ignore_errors=True)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", action="append", help="NAME=PATH of a program")
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    programs = robust_common.parse_programs(args.program)
    os.makedirs(args.work_dir, exist_ok=True)
    failures = 0
    if "file_then_fail" in programs:
        failures += check_exit_paths(programs["file_then_fail"], args.work_dir)
    else:
        print("skip file_then_fail: not given")
    if "lunet" in programs:
        failures += check_lunet_short_input(programs["lunet"], args.work_dir)
    else:
        print("skip lunet: not given")
    print(f"{failures} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
