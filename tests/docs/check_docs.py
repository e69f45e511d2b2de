#!/usr/bin/env python3
"""Keeps the documents in docs/ true to the code and to the programs.

Checks:
  1. Every path "runtime/..." named in any docs/**/*.md exists in the tree.
  2. Every identifier in backticks in docs/walkthrough.md and docs/api.md
     is a program's name or occurs in the library's sources (runtime/) as a
     whole word; one written with "()" occurs followed by "(". A backticked
     file name (name.cpp, name.h) is a file of runtime/.
  3. Fenced blocks that follow a marker comment hold exactly what the marker
     names (line ends CR LF shown as plain line ends):
       <!-- bytes: PATH -->            the file PATH (relative to the repository)
       <!-- session: PROGRAM/SCENARIO -->
                                        the golden scenario as a terminal shows
                                        it: the program's output on a terminal
                                        (stdout.pty, or stdout) with the typed
                                        lines of its stdin at the points where
                                        the program read them
       <!-- run: PROGRAM "INPUT" -->    the same for a run with the given input
                                        (a Python string literal)
       <!-- run-stderr: PROGRAM "INPUT" STATUS -->
                                        the standard error of that run, which
                                        must end with the given exit status
     With --bin-dir the programs are run on a pseudo-terminal, each input line
     typed when the program waits for it; the session must equal that run, and
     its output must equal the scenario's expected output. Without it a
     session block is only checked to interleave the scenario's output lines
     and typed lines, and run markers are skipped.

--update rewrites the marked blocks from the files and from live runs
(review the result with git diff before committing).

Usage:
  check_docs.py --root REPO [--bin-dir BUILD/bin] [--update]
Exit status: 0 all checks passed, 1 some failed.
"""

import argparse
import ast
import difflib
import fcntl
import os
import platform
import re
import select
import subprocess
import sys
import tempfile
import termios
import time

EOF_CHAR = b"\x04"
RUN_TIMEOUT = 20.0
# The read system call's number, to see a program waiting for typed input.
READ_SYSCALL = {"x86_64": 0, "aarch64": 63, "arm64": 63}.get(platform.machine())

MARKER = re.compile(r"^<!-- (bytes|session|run|run-stderr): (.*) -->$")
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*(\(\))?$")
RUNTIME_PATH = re.compile(r"runtime/[A-Za-z0-9_./-]*[A-Za-z0-9_]")
SOURCE_FILE = re.compile(r"^[A-Za-z0-9_]+\.(cpp|h)$")


class Failures:
    def __init__(self):
        self.messages = []

    def add(self, where, message):
        self.messages.append(f"{where}: {message}")


# ---- Names and paths -------------------------------------------------------


def library_text(root):
    parts = []
    for folder, _, files in os.walk(os.path.join(root, "runtime")):
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    parts.append(f.read())
    return "\n".join(parts)


def library_file_names(root):
    names = set()
    for _, _, files in os.walk(os.path.join(root, "runtime")):
        names.update(files)
    return names


def inline_code(text):
    """The inline code spans outside fenced blocks."""
    spans = []
    in_fence = False
    for line in text.split("\n"):
        if line.startswith("```"):
            in_fence = not in_fence
            continue
        if not in_fence:
            spans.extend(re.findall(r"`([^`]+)`", line))
    return spans


def check_paths(root, doc, text, failures):
    for path in sorted(set(RUNTIME_PATH.findall(text))):
        if not os.path.exists(os.path.join(root, path)):
            failures.add(doc, f"no such file or folder: {path}")


def check_names(root, doc, text, source, file_names, failures):
    programs = set(os.listdir(os.path.join(root, "programs")))
    for span in sorted(set(inline_code(text))):
        span = span.strip()
        if span in programs:
            continue
        if SOURCE_FILE.match(span):
            if span not in file_names:
                failures.add(doc, f"no source file named {span}")
            continue
        if not IDENTIFIER.match(span):
            continue
        call = span.endswith("()")
        name = span[:-2] if call else span
        last = name.split("::")[-1]
        pattern = r"\b" + re.escape(last) + (r"\s*\(" if call else r"\b")
        if not re.search(pattern, source):
            failures.add(doc, f"`{span}` does not occur in runtime/")


# ---- Marked blocks ---------------------------------------------------------


class Block:
    """A marker and the fenced block after it: lines[start:end] is the body."""

    def __init__(self, kind, argument, marker_line, start, end):
        self.kind, self.argument = kind, argument
        self.marker_line, self.start, self.end = marker_line, start, end


def find_blocks(lines, doc, failures):
    blocks = []
    i = 0
    while i < len(lines):
        m = MARKER.match(lines[i])
        if not m:
            i += 1
            continue
        if i + 1 >= len(lines) or not lines[i + 1].startswith("```"):
            failures.add(f"{doc}:{i + 1}", "a marker must be followed at once by a fenced block")
            i += 1
            continue
        end = i + 2
        while end < len(lines) and lines[end] != "```":
            end += 1
        if end >= len(lines):
            failures.add(f"{doc}:{i + 1}", "unclosed fenced block")
            break
        blocks.append(Block(m.group(1), m.group(2), i + 1, i + 2, end))
        i = end + 1
    return blocks


def shown(data):
    """Bytes as a block shows them: CR LF becomes a plain line end."""
    text = data.decode("latin-1")
    if "\r" in text.replace("\r\n", ""):
        raise ValueError("a carriage return without line feed cannot be shown")
    return text.replace("\r\n", "\n")


def body_text(lines, block):
    body = lines[block.start:block.end]
    return "".join(line + "\n" for line in body)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def scenario_files(root, name):
    folder = os.path.join(root, "tests", "golden", name)
    if not os.path.isdir(folder):
        raise ValueError(f"no scenario tests/golden/{name}")
    out = os.path.join(folder, "stdout.pty")
    if not os.path.exists(out):
        out = os.path.join(folder, "stdout")
    stdin = os.path.join(folder, "stdin")
    return read_bytes(out), (read_bytes(stdin) if os.path.exists(stdin) else b"")


def typed_lines(stdin):
    """The lines of an input as typed, each with its line feed (a last line
    without one is typed as it is)."""
    lines = stdin.split(b"\n")
    typed = [line + b"\n" for line in lines[:-1]]
    if lines[-1]:
        typed.append(lines[-1])
    return typed


def interleaves(block_lines, output_lines, input_lines):
    """True when block_lines is output_lines and input_lines merged, each in order."""
    n, m = len(output_lines), len(input_lines)
    if len(block_lines) != n + m:
        return False
    reachable = {(0, 0)}
    for line in block_lines:
        step = set()
        for i, j in reachable:
            if i < n and output_lines[i] == line:
                step.add((i + 1, j))
            if j < m and input_lines[j] == line:
                step.add((i, j + 1))
        reachable = step
        if not reachable:
            return False
    return (n, m) in reachable


# ---- Running a program on a pseudo-terminal --------------------------------


def set_terminal(fd):
    iflag, oflag, cflag, lflag, ispeed, ospeed, cc = termios.tcgetattr(fd)
    iflag &= ~(termios.ICRNL | termios.INLCR | termios.IGNCR | termios.IXON | termios.IXOFF)
    oflag &= ~termios.OPOST
    lflag &= ~(termios.ECHO | termios.ECHOE | termios.ECHOK | termios.ECHONL | termios.ISIG
               | termios.IEXTEN | termios.ECHOCTL | termios.ECHOKE)
    lflag |= termios.ICANON
    cc[termios.VEOF] = EOF_CHAR
    termios.tcsetattr(fd, termios.TCSANOW, [iflag, oflag, cflag, lflag, ispeed, ospeed, cc])


def proc_fields(pid):
    """State, current system call, and the read and write counters of a process."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open(f"/proc/{pid}/syscall") as f:
            syscall = f.read().split()
        with open(f"/proc/{pid}/io") as f:
            io = dict(line.split(": ") for line in f.read().splitlines())
    except (OSError, IndexError, ValueError):
        return None
    return state, syscall, int(io["syscr"]), int(io["wchar"])


def queued_input(slave):
    queued = bytearray(4)
    fcntl.ioctl(slave, termios.FIONREAD, queued)
    return int.from_bytes(queued, sys.byteorder)


def waiting_for_input(pid, slave):
    """The counters of a program asleep reading standard input with nothing
    queued for it, or None."""
    fields = proc_fields(pid)
    if fields is None:
        return None
    state, syscall, reads, written = fields
    if state != "S" or len(syscall) < 2 or syscall[0] != str(READ_SYSCALL) or int(syscall[1], 16) != 0:
        return None
    if queued_input(slave) != 0:
        return None
    return reads, written


def drain(master, into, wait):
    """Reads what the program has written; returns the byte count."""
    count = 0
    while True:
        ready, _, _ = select.select([master], [], [], wait)
        if not ready:
            return count
        try:
            chunk = os.read(master, 65536)
        except OSError:
            return count
        if not chunk:
            return count
        into.append(("out", chunk))
        count += len(chunk)
        wait = 0.0


def run_on_terminal(program, stdin):
    """Runs program on a terminal, typing each line of stdin when it waits for
    it and the end-of-file character after the last. Returns the transcript
    [("out", bytes) | ("in", bytes)], the standard error and the exit status.

    The terminal passes the program's output on through a kernel work queue,
    so before a line is typed the output is read until it adds up to the
    bytes the program has written (its write counter; the programs write
    no file before their last read)."""
    if READ_SYSCALL is None:
        raise RuntimeError(f"unknown read system call on {platform.machine()}")
    lines = typed_lines(stdin) + [EOF_CHAR]
    master, slave = os.openpty()
    set_terminal(slave)
    transcript = []
    received = 0
    with tempfile.TemporaryDirectory() as work, tempfile.TemporaryFile() as err:
        process = subprocess.Popen([program], stdin=slave, stdout=slave, stderr=err, cwd=work,
                                   start_new_session=True)
        deadline = time.monotonic() + RUN_TIMEOUT

        def check_time():
            if time.monotonic() > deadline:
                process.kill()
                raise RuntimeError(f"{program} did not finish in {RUN_TIMEOUT} s")

        try:
            while process.poll() is None:
                check_time()
                received += drain(master, transcript, 0.002)
                waiting = waiting_for_input(process.pid, slave)
                if waiting is None:
                    continue
                reads, written = waiting
                # A write to a file also counts: stop when the terminal has
                # been quiet for half a second.
                while received < written:
                    check_time()
                    got = drain(master, transcript, 0.5)
                    if not got:
                        break
                    received += got
                if not lines:
                    process.kill()
                    raise RuntimeError(f"{program} reads after the end of its input")
                line = lines.pop(0)
                transcript.append(("in", line))
                os.write(master, line)
                # The read that was waiting has returned once the read counter moves.
                while process.poll() is None:
                    check_time()
                    fields = proc_fields(process.pid)
                    if fields is None or fields[2] > reads:
                        break
                    time.sleep(0.001)
            process.wait()
            while drain(master, transcript, 0.05):
                pass
        finally:
            os.close(master)
            os.close(slave)
        err.seek(0)
        return transcript, err.read(), process.returncode


def session_text(transcript):
    """The screen of a terminal that echoes what is typed (the end-of-file
    character is not echoed)."""
    parts = []
    for kind, data in transcript:
        if kind == "out":
            parts.append(shown(data))
        elif data != EOF_CHAR:
            parts.append(data.decode("latin-1"))
    return "".join(parts)


def output_of(transcript):
    return b"".join(data for kind, data in transcript if kind == "out")


def parse_run(argument, with_status):
    program, rest = argument.split(" ", 1)
    if with_status:
        literal, status = rest.rsplit(" ", 1)
        return program, ast.literal_eval(literal).encode("latin-1"), int(status)
    return program, ast.literal_eval(rest).encode("latin-1"), None


# ---- The checks of one document --------------------------------------------


def expected_block(root, block, bin_dir, body_lines):
    """The text the block must hold, or None when it cannot be worked out here.
    May also return a list of problems found on the way."""
    problems = []
    if block.kind == "bytes":
        return shown(read_bytes(os.path.join(root, block.argument))), problems
    if block.kind == "session":
        output, stdin = scenario_files(root, block.argument)
        program = os.path.join(bin_dir, block.argument.split("/")[0]) if bin_dir else None
        if program is None or not os.path.exists(program):
            # Without the program only the content can be checked.
            if not interleaves(body_lines, shown(output).split("\n")[:-1],
                               [line.decode("latin-1").rstrip("\n") for line in typed_lines(stdin)]):
                problems.append(f"the session is not the output of {block.argument} "
                                "interleaved with its typed lines")
            return None, problems
        transcript, _, _ = run_on_terminal(program, stdin)
        if output_of(transcript) != output:
            problems.append(f"a run of {block.argument} no longer gives its expected output")
        return session_text(transcript), problems
    with_status = block.kind == "run-stderr"
    program_name, stdin, status = parse_run(block.argument, with_status)
    program = os.path.join(bin_dir, program_name) if bin_dir else None
    if program is None or not os.path.exists(program):
        return None, problems
    transcript, stderr, returncode = run_on_terminal(program, stdin)
    if not with_status:
        return session_text(transcript), problems
    if returncode != status:
        problems.append(f"{program_name} ended with status {returncode}, not {status}")
    return shown(stderr), problems


def check_document(root, doc, bin_dir, update, failures):
    path = os.path.join(root, doc)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    lines = text.split("\n")
    blocks = find_blocks(lines, doc, failures)
    replacements = []
    for block in blocks:
        where = f"{doc}:{block.marker_line}"
        body = body_text(lines, block)
        try:
            expected, problems = expected_block(root, block, bin_dir, lines[block.start:block.end])
        except (OSError, ValueError, RuntimeError) as error:
            failures.add(where, str(error))
            continue
        for problem in problems:
            failures.add(where, problem)
        if expected is None:
            continue
        if expected and not expected.endswith("\n"):
            failures.add(where, "the bytes do not end with a line end and cannot be shown as a block")
            continue
        if body != expected:
            if update:
                replacements.append((block, expected))
            else:
                failures.add(where, "block differs:\n" + diff(expected, body))
    if update and replacements:
        for block, expected in sorted(replacements, key=lambda r: -r[0].start):
            lines[block.start:block.end] = expected.split("\n")[:-1]
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        print(f"rewrote {len(replacements)} block(s) in {doc}")
    return text


def diff(expected, actual):
    return "\n".join(difflib.unified_diff([repr(x) for x in expected.split("\n")],
                                          [repr(x) for x in actual.split("\n")],
                                          "expected", "in the document", lineterm=""))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True, help="the repository")
    parser.add_argument("--bin-dir", help="folder of the built programs")
    parser.add_argument("--update", action="store_true", help="rewrite the marked blocks")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    if args.bin_dir:
        args.bin_dir = os.path.abspath(args.bin_dir)

    failures = Failures()
    docs = []
    for folder, _, files in os.walk(os.path.join(root, "docs")):
        docs.extend(os.path.relpath(os.path.join(folder, name), root) for name in files if name.endswith(".md"))
    if not docs:
        failures.add("docs", "no documents")
    source = library_text(root)
    file_names = library_file_names(root)
    for doc in sorted(docs):
        text = check_document(root, doc, args.bin_dir, args.update, failures)
        check_paths(root, doc, text, failures)
        if doc in ("docs/walkthrough.md", "docs/api.md"):
            check_names(root, doc, text, source, file_names, failures)

    for message in failures.messages:
        print(f"FAIL {message}")
    print(f"{len(docs)} documents checked, {len(failures.messages)} failure(s)")
    return 1 if failures.messages else 0


if __name__ == "__main__":
    sys.exit(main())
