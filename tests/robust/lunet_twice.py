#!/usr/bin/env python3
"""lunet run twice in the same directory leaves the same two files again:
OPEN keeps an existing file and the first WRITE cuts it at the start."""
import argparse
import pathlib
import subprocess
import sys
import tempfile

parser = argparse.ArgumentParser()
parser.add_argument("--lunet", required=True)
parser.add_argument("--expected", required=True, help="the golden scenario's files/ folder")
args = parser.parse_args()

expected = {p.name: p.read_bytes() for p in pathlib.Path(args.expected).iterdir()}
with tempfile.TemporaryDirectory() as work:
    for run in (1, 2):
        done = subprocess.run([args.lunet], input=b"abcdefgh\n" * 3, cwd=work,
                              capture_output=True, timeout=20)
        if done.returncode != 0 or done.stdout or done.stderr:
            sys.exit(f"run {run}: status {done.returncode}, stdout {done.stdout!r}, stderr {done.stderr!r}")
        found = {p.name: p.read_bytes() for p in pathlib.Path(work).iterdir()}
        if found != expected:
            sys.exit(f"run {run}: files differ: {sorted(found)} {[found.get(n) == b for n, b in expected.items()]}")
print("both runs left the expected files")
