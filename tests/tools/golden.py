#!/usr/bin/env python3
"""Golden-scenario runner for the console programs.

Runs one program on one scenario folder and compares, byte for byte, its
standard output, standard error, exit status and the files it leaves in its
working directory with the expected ones. Two modes:

  pipe  standard input is a regular file holding the scenario's input,
        standard output and standard error are pipes: the program sees a
        redirected console.
  pty   standard input and standard output are both the slave side of one
        pseudo-terminal (echo and output post-processing off, canonical line
        input on), standard error is a pipe: the program sees one shared
        terminal console. The input is typed line by line and ended with the
        end-of-file character at the start of a line.

Usage:
  golden.py --program BIN/brask --scenario tests/golden/brask/eof --mode pty
  golden.py --bin-dir BIN --scenario tests/golden/brask/* [--update]

Exit status: 0 every run matched, 1 some run failed, 2 the scenario or the
command line is unusable. Layout of a scenario: tests/golden/README.md.
"""

import argparse
import difflib
import errno
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

MODES = ("pipe", "pty")
DEFAULT_TIMEOUT = 10.0
# Longest line a canonical-mode terminal accepts before its line end; the
# kernel drops what is typed beyond it, so such input cannot be typed at all.
MAX_CANON_LINE = 4095
EOF_CHAR = b"\x04"
# Expected-result files that a pty run may override with a ".pty" twin.
RESULT_FILES = ("stdout", "stderr", "status")


class ScenarioError(Exception):
    """The scenario or the command line cannot be run as given."""


class Scenario:
    def __init__(self, path):
        self.path = os.path.abspath(path)
        if not os.path.isdir(self.path):
            raise ScenarioError(f"no scenario folder {path}")
        self.program = os.path.basename(os.path.dirname(self.path))
        self.name = f"{self.program}/{os.path.basename(self.path)}"
        self.args = self._read_args()
        self.stdin = self._read_optional("stdin")
        self.modes = self._read_modes()

    def file(self, name):
        return os.path.join(self.path, name)

    def _read_optional(self, name):
        try:
            with open(self.file(name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def _read_args(self):
        data = self._read_optional("args")
        if data is None:
            return []
        if data.endswith(b"\n"):
            data = data[:-1]
        # One argument per line, so blanks inside an argument need no quoting.
        return data.split(b"\n")

    def _read_modes(self):
        data = self._read_optional("modes")
        if data is None:
            return list(MODES)
        words = data.decode("ascii", "replace").split()
        unknown = [w for w in words if w not in MODES]
        if unknown or not words:
            raise ScenarioError(
                f"{self.name}: modes must list some of {', '.join(MODES)}; got {words}")
        return [m for m in MODES if m in words]

    def result_file(self, name, mode):
        """Path of the expected result for a mode: the .pty twin when it exists."""
        if mode == "pty" and os.path.exists(self.file(name + ".pty")):
            return self.file(name + ".pty")
        return self.file(name)

    def expected(self, mode):
        stdout_path = self.result_file("stdout", mode)
        if not os.path.exists(stdout_path):
            raise ScenarioError(
                f"{self.name}: no expected stdout (create an empty one, or run with --update)")
        with open(stdout_path, "rb") as f:
            stdout = f.read()
        stderr_path = self.result_file("stderr", mode)
        stderr = b""
        if os.path.exists(stderr_path):
            with open(stderr_path, "rb") as f:
                stderr = f.read()
        status = 0
        status_path = self.result_file("status", mode)
        if os.path.exists(status_path):
            with open(status_path, "rb") as f:
                text = f.read().strip()
            try:
                status = int(text)
            except ValueError:
                raise ScenarioError(f"{self.name}: status holds {text!r}, not a number")
        return Outcome(stdout, stderr, status, read_tree(self.file("files")))


class Outcome:
    """What a run produced, or what a scenario expects."""

    def __init__(self, stdout, stderr, status, files, timed_out=False):
        self.stdout = stdout
        self.stderr = stderr
        self.status = status  # exit status; negative: killed by that signal
        self.files = files  # relative path -> bytes; None value: not a plain file
        self.timed_out = timed_out


def read_tree(root):
    """Every entry below root as relative path -> bytes (None for anything
    that is not a regular file, and for empty folders)."""
    tree = {}
    if not os.path.isdir(root):
        return tree
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        if not dirnames and not filenames and dirpath != root:
            tree[rel_dir + "/"] = None
        for name in filenames:
            full = os.path.join(dirpath, name)
            rel = os.path.normpath(os.path.join(rel_dir, name))
            if os.path.isfile(full) and not os.path.islink(full):
                with open(full, "rb") as f:
                    tree[rel] = f.read()
            else:
                tree[rel] = None
    return tree


def kill_group(proc):
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def run_pipe(command, stdin, workdir, timeout):
    stdin_path = os.path.join(os.path.dirname(workdir), "stdin")
    with open(stdin_path, "wb") as f:
        f.write(stdin or b"")
    with open(stdin_path, "rb") as stdin_file:
        proc = subprocess.Popen(command, stdin=stdin_file, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, cwd=workdir, start_new_session=True)
        try:
            out, err = proc.communicate(timeout=timeout)
            timed_out = False
        except subprocess.TimeoutExpired:
            kill_group(proc)
            out, err = proc.communicate()
            timed_out = True
    return Outcome(out, err, proc.returncode, read_tree(workdir), timed_out)


def terminal_input(stdin, scenario_name):
    """The bytes to type: the lines as they are, a last line without its line
    end pushed with the end-of-file character, then end of file at the start
    of a line (a read then returns 0)."""
    data = stdin or b""
    for number, line in enumerate(data.split(b"\n"), 1):
        if len(line) > MAX_CANON_LINE:
            raise ScenarioError(
                f"{scenario_name}: stdin line {number} has {len(line)} bytes; a terminal "
                f"accepts at most {MAX_CANON_LINE} before the line end (use modes: pipe)")
    if data and not data.endswith(b"\n"):
        data += EOF_CHAR
    return data + EOF_CHAR


def configure_terminal(fd):
    """Canonical line input as a terminal delivers it, but nothing added by
    the terminal itself: no echo, no output translation, no signal, flow
    control or carriage-return mapping of the typed bytes."""
    iflag, oflag, cflag, lflag, ispeed, ospeed, cc = termios.tcgetattr(fd)
    iflag &= ~(termios.ICRNL | termios.INLCR | termios.IGNCR | termios.IXON | termios.IXOFF
               | termios.ISTRIP | termios.BRKINT | termios.INPCK | termios.PARMRK
               | termios.IMAXBEL)
    oflag &= ~termios.OPOST
    cflag = (cflag & ~(termios.CSIZE | termios.PARENB)) | termios.CS8 | termios.CREAD
    lflag &= ~(termios.ECHO | termios.ECHOE | termios.ECHOK | termios.ECHONL | termios.ISIG
               | termios.IEXTEN | termios.TOSTOP | termios.ECHOCTL | termios.ECHOKE)
    lflag |= termios.ICANON
    cc[termios.VEOF] = EOF_CHAR
    termios.tcsetattr(fd, termios.TCSANOW, [iflag, oflag, cflag, lflag, ispeed, ospeed, cc])


def run_pty(command, stdin, workdir, timeout, scenario_name):
    pending = terminal_input(stdin, scenario_name)
    master, slave = os.openpty()
    err_read, err_write = os.pipe()
    try:
        configure_terminal(slave)
        proc = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=err_write,
                                cwd=workdir, start_new_session=True)
    except BaseException:
        for fd in (master, slave, err_read, err_write):
            os.close(fd)
        raise
    # Only the child holds the slave now, so the master reports EIO once the
    # program (and anything it started) has closed it.
    os.close(slave)
    os.close(err_write)
    os.set_blocking(master, False)
    out, err = bytearray(), bytearray()
    open_fds = {master, err_read}
    deadline = time.monotonic() + timeout
    timed_out = False
    try:
        while open_fds:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                timed_out = True
                break
            writers = [master] if pending and master in open_fds else []
            readable, writable, _ = select.select(list(open_fds), writers, [], min(remaining, 0.5))
            if master in writable:
                try:
                    written = os.write(master, pending[:1024])
                    pending = pending[written:]
                except BlockingIOError:
                    time.sleep(0.01)
                except OSError as e:
                    if e.errno != errno.EIO:
                        raise
                    pending = b""
            for fd in readable:
                try:
                    chunk = os.read(fd, 65536)
                except BlockingIOError:
                    continue
                except OSError as e:
                    if e.errno != errno.EIO:
                        raise
                    chunk = b""
                if chunk:
                    (out if fd == master else err).extend(chunk)
                else:
                    open_fds.discard(fd)
                    os.close(fd)
        if timed_out:
            kill_group(proc)
        try:
            proc.wait(timeout=max(deadline - time.monotonic(), 1.0))
        except subprocess.TimeoutExpired:
            kill_group(proc)
            proc.wait()
            timed_out = True
    finally:
        for fd in open_fds:
            os.close(fd)
    return Outcome(bytes(out), bytes(err), proc.returncode, read_tree(workdir), timed_out)


def run_scenario(scenario, program, mode, timeout):
    command = [program] + scenario.args
    with tempfile.TemporaryDirectory(prefix="golden-") as tmp:
        workdir = os.path.join(tmp, "work")
        os.mkdir(workdir)
        if mode == "pipe":
            return run_pipe(command, scenario.stdin, workdir, timeout)
        return run_pty(command, scenario.stdin, workdir, timeout, scenario.name)


def describe_status(status):
    if status is not None and status < 0:
        try:
            return f"killed by signal {signal.Signals(-status).name}"
        except ValueError:
            return f"killed by signal {-status}"
    return str(status)


def first_difference(expected, actual):
    index = next((i for i, (a, b) in enumerate(zip(expected, actual)) if a != b),
                 min(len(expected), len(actual)))
    line = expected[:index].count(b"\n") + 1
    column = index - (expected.rfind(b"\n", 0, index) + 1) + 1
    return f"first difference at byte {index} (line {line}, column {column})"


def byte_diff(label, expected, actual):
    """A readable diff of two byte strings: one repr per line, so carriage
    returns, line feeds and trailing blanks are all visible."""
    exp_lines = [repr(l) for l in expected.splitlines(keepends=True)]
    act_lines = [repr(l) for l in actual.splitlines(keepends=True)]
    diff = difflib.unified_diff(exp_lines, act_lines, f"expected {label}", f"actual {label}",
                                n=2, lineterm="")
    head = (f"{label} differs: expected {len(expected)} bytes, got {len(actual)}; "
            f"{first_difference(expected, actual)}")
    return "\n".join([head] + ["    " + l for l in diff])


def compare(expected, actual):
    """Every mismatch between the expected and the actual outcome, as text."""
    problems = []
    if actual.timed_out:
        problems.append("the program did not end within the time limit (killed)")
    if actual.stdout != expected.stdout:
        problems.append(byte_diff("stdout", expected.stdout, actual.stdout))
    if actual.stderr != expected.stderr:
        problems.append(byte_diff("stderr", expected.stderr, actual.stderr))
    if actual.status != expected.status:
        problems.append(f"exit status {describe_status(actual.status)}, expected {expected.status}")
    for name in sorted(set(expected.files) | set(actual.files)):
        if name not in actual.files:
            problems.append(f"file {name} was not left in the working directory")
        elif name not in expected.files:
            problems.append(f"unexpected file {name} left in the working directory"
                            + ("" if actual.files[name] is None
                               else f": {actual.files[name][:200]!r}"))
        elif actual.files[name] is None or expected.files[name] is None:
            problems.append(f"{name} is not a plain file")
        elif actual.files[name] != expected.files[name]:
            problems.append(byte_diff(f"file {name}", expected.files[name], actual.files[name]))
    return problems


def write_result(path, data):
    """Writes an expected-result file, or removes it when data is None."""
    if data is None:
        if os.path.exists(path):
            os.remove(path)
        return
    with open(path, "wb") as f:
        f.write(data)


def update_scenario(scenario, mode, actual):
    """Rewrites the expected results from an actual run. The scenario's first
    mode owns the plain files; a later mode gets .pty twins only where its
    results differ from them."""
    if actual.timed_out or actual.status < 0:
        raise ScenarioError(f"{scenario.name} [{mode}]: refusing to record a run that "
                            f"ended with {'a time-out' if actual.timed_out else describe_status(actual.status)}")
    results = {
        "stdout": actual.stdout,
        "stderr": actual.stderr,
        "status": f"{actual.status}\n".encode(),
    }
    defaults = {"stdout": None, "stderr": b"", "status": b"0\n"}
    if mode == scenario.modes[0]:
        for name in RESULT_FILES:
            data = results[name]
            keep = name == "stdout" or data != defaults[name]
            write_result(scenario.file(name), data if keep else None)
        files_dir = scenario.file("files")
        shutil.rmtree(files_dir, ignore_errors=True)
        for rel, data in actual.files.items():
            if data is None:
                raise ScenarioError(f"{scenario.name}: cannot record {rel}: not a plain file")
            target = os.path.join(files_dir, rel)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            write_result(target, data)
        return
    base = scenario.expected(scenario.modes[0])
    base_results = {"stdout": base.stdout, "stderr": base.stderr,
                    "status": f"{base.status}\n".encode()}
    for name in RESULT_FILES:
        differs = results[name] != base_results[name]
        write_result(scenario.file(name + "." + mode), results[name] if differs else None)
    if actual.files != base.files:
        raise ScenarioError(f"{scenario.name} [{mode}]: the files left differ from those "
                            f"of the {scenario.modes[0]} run; a scenario has one files/ folder")


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Run console programs on golden scenarios and compare every byte.")
    parser.add_argument("--scenario", nargs="+", required=True, metavar="DIR",
                        help="scenario folders tests/golden/<program>/<scenario>")
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--program", help="the program to run (one program for all scenarios)")
    where.add_argument("--bin-dir", help="folder holding the programs, named as the "
                       "scenario's parent folder")
    parser.add_argument("--mode", choices=MODES,
                        help="run only this mode (default: the scenario's modes)")
    parser.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT,
                        help=f"seconds before a run is killed (default {DEFAULT_TIMEOUT:g})")
    parser.add_argument("--update", action="store_true",
                        help="rewrite the expected results from the actual runs "
                        "(review the diff before committing)")
    options = parser.parse_args(argv)

    failed = False
    try:
        for path in options.scenario:
            scenario = Scenario(path)
            # Absolute, since the program runs in a temporary working directory.
            program = os.path.abspath(
                options.program or os.path.join(options.bin_dir, scenario.program))
            if not os.path.isfile(program) or not os.access(program, os.X_OK):
                raise ScenarioError(f"no executable program {program}")
            if options.mode and options.mode not in scenario.modes:
                raise ScenarioError(f"{scenario.name}: mode {options.mode} is not among "
                                    f"its modes {scenario.modes}")
            for mode in [options.mode] if options.mode else scenario.modes:
                actual = run_scenario(scenario, program, mode, options.timeout)
                if options.update:
                    update_scenario(scenario, mode, actual)
                    print(f"UPDATED {scenario.name} [{mode}]")
                    continue
                problems = compare(scenario.expected(mode), actual)
                if not problems:
                    print(f"PASS {scenario.name} [{mode}]")
                    continue
                failed = True
                print(f"FAIL {scenario.name} [{mode}]  ({program})")
                for problem in problems:
                    print("  " + problem.replace("\n", "\n  "))
                print(f"  exit status: {describe_status(actual.status)}")
                print(f"  stderr: {actual.stderr!r}")
    except ScenarioError as e:
        print(f"golden: {e}", file=sys.stderr)
        return 2
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
