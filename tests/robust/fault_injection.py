#!/usr/bin/env python3
"""Runs the programs against failing surroundings and checks that each
failure ends with its exact report and status and that no file is
corrupted: a full output device, closed standard descriptors, a pipe whose
reader has gone, a data file made read-only between two runs, and a folder
where a data file belongs.

Usage: fault_injection.py --work-dir DIR --program brask=PATH [--program ...]
Cases whose program is not given are skipped.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lunet_files  # noqa: E402
import robust_common  # noqa: E402


def report(code, statement, message):
    return b"\r\nrun-time error F%d: %s\r\n- %s\r\n" % (code, statement, message)


NO_SPACE = report(6422, b"WRITE(CON)", b"no space left on device")
REFUSED = report(6421, b"WRITE(CON)", b"file read-only or locked against writing")
NOT_READABLE = report(6500, b"READ(CON)", b"file not open for reading or file locked")

# Input that takes each program to its normal end, and what it shows on a
# redirected console before its first READ.
COMPLETE_INPUT = {
    "brask": b"S\n2\n3\n0\n",
    "tavrin": b"(1,2)\n(3,4)\n",
    "podstring": b"podstring\n4 9\n65\nA\n",
    "vestor": b"",
    "lunet": b"abcdefgh\nabcdefgh\nabcdefgh\n",
}
BEFORE_FIRST_READ = {
    "brask": b"da li zelite da odredite sumu ili proizvod\r\nza sumu unesite S, a za proizvod P\r\n",
    "tavrin": b"uneti realan i imaginaran deo prvog kompleksnog broja (c1=a1+i*b1)\r\n",
    "podstring": b"uneti proizvoljnu rec\r\n",
}
LUNET_FILES = ("neformatirano.dat", "formatirano.dat")


def close_fd(fd):
    """A preexec function leaving the given standard descriptor closed, as
    the shell's `n>&-` does."""
    return lambda: os.close(fd)


def read_file(cwd, name):
    try:
        with open(os.path.join(cwd, name), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None
    except IsADirectoryError:
        return "directory"


class Case:
    """One case: its name, the programs it needs and a body that returns a
    list of problems (empty: passed) or raises Skip."""

    def __init__(self, name, needs, body):
        self.name, self.needs, self.body = name, needs, body


class Skip(Exception):
    pass


CASES = []


def case(name, *needs):
    def register(body):
        CASES.append(Case(name, needs, body))
        return body
    return register


def expect(problems, what, got, wanted):
    if got != wanted:
        problems.append(f"{what}: got {robust_common.show(got)}, expected {robust_common.show(wanted)}")


def expect_run(problems, result, status, stderr, stdout=None):
    if result.timed_out:
        problems.append("no end within the time limit")
    expect(problems, "status", result.status, status)
    expect(problems, "stderr", result.stderr, stderr)
    if stdout is not None:
        expect(problems, "stdout", result.stdout, stdout)


def expect_lunet_complete(problems, cwd):
    expect(problems, "neformatirano.dat", read_file(cwd, "neformatirano.dat"), lunet_files.NEFORMATIRANO)
    data = read_file(cwd, "formatirano.dat")
    problem = lunet_files.formatirano_problem(data) if isinstance(data, bytes) else f"it is {data!r}"
    if problem:
        problems.append(f"formatirano.dat: {problem}")


# ---- A full output device ---------------------------------------------------

def on_full_device(program):
    def body(env):
        with open("/dev/full", "wb") as full:
            result = env.run(program, COMPLETE_INPUT[program], stdout=full)
        problems = []
        # The first record's write fails: nothing else is tried.
        expect_run(problems, result, 1, NO_SPACE)
        return problems
    return body


for _program in ("brask", "tavrin", "podstring", "vestor"):
    case(f"full_device.{_program}_first_record", _program)(on_full_device(_program))


@case("full_device.lunet_writes_no_console_output", "lunet")
def _(env):
    with open("/dev/full", "wb") as full:
        result = env.run("lunet", COMPLETE_INPUT["lunet"], stdout=full)
    problems = []
    expect_run(problems, result, 0, b"")
    expect_lunet_complete(problems, env.cwd)
    return problems


# ---- Closed standard descriptors ----------------------------------------------

def with_stdout_closed(program):
    def body(env):
        result = env.run(program, COMPLETE_INPUT[program], stdout=None, preexec_fn=close_fd(1))
        problems = []
        # A console output that cannot be written is an error like any
        # other refused write, not output silently dropped with status 0.
        expect_run(problems, result, 1, REFUSED)
        return problems
    return body


for _program in ("brask", "tavrin", "podstring", "vestor"):
    case(f"stdout_closed.{_program}_reports_the_refused_write", _program)(with_stdout_closed(_program))


@case("stdout_closed.lunet_files_complete", "lunet")
def _(env):
    result = env.run("lunet", COMPLETE_INPUT["lunet"], stdout=None, preexec_fn=close_fd(1))
    problems = []
    expect_run(problems, result, 0, b"")
    expect_lunet_complete(problems, env.cwd)
    return problems


@case("stderr_closed.lunet_report_stays_out_of_the_data_file", "lunet")
def _(env):
    # The data file must not take the free descriptor 2 and receive the
    # report of the end of input.
    result = env.run("lunet", b"", stderr=None, preexec_fn=close_fd(2))
    problems = []
    expect_run(problems, result, 1, b"", b"")
    for name in LUNET_FILES:
        expect(problems, name, read_file(env.cwd, name), b"")
    return problems


def with_stdin_closed(program):
    def body(env):
        result = env.run(program, stdin=subprocess.DEVNULL, preexec_fn=close_fd(0))
        problems = []
        expect_run(problems, result, 1, NOT_READABLE, BEFORE_FIRST_READ[program])
        return problems
    return body


for _program in ("brask", "tavrin", "podstring"):
    case(f"stdin_closed.{_program}_reports_the_read", _program)(with_stdin_closed(_program))


@case("stdin_closed.lunet_does_not_read_its_own_file", "lunet")
def _(env):
    # An earlier neformatirano.dat is opened first; with standard input
    # closed it must not become the console input.
    old = b"OLD1\r\nOLD2\r\nOLD3\r\n"
    with open(os.path.join(env.cwd, "neformatirano.dat"), "wb") as f:
        f.write(old)
    result = env.run("lunet", stdin=subprocess.DEVNULL, preexec_fn=close_fd(0))
    problems = []
    expect_run(problems, result, 1, NOT_READABLE, b"")
    expect(problems, "neformatirano.dat", read_file(env.cwd, "neformatirano.dat"), old)
    expect(problems, "formatirano.dat", read_file(env.cwd, "formatirano.dat"), b"")
    return problems


@case("stdin_is_a_folder.brask_reports_the_read", "brask")
def _(env):
    folder = os.open(env.cwd, os.O_RDONLY | os.O_DIRECTORY)
    try:
        result = env.run("brask", stdin=folder)
    finally:
        os.close(folder)
    problems = []
    expect_run(problems, result, 1, NOT_READABLE, BEFORE_FIRST_READ["brask"])
    return problems


# ---- A pipe whose reader has gone -----------------------------------------------

@case("broken_pipe.brask_reports_instead_of_dying_silently", "brask")
def _(env):
    # Wrong answers make brask repeat its prompt far beyond a pipe's buffer;
    # the reader takes 10 bytes and goes away.
    input_path = os.path.join(env.cwd, "answers")
    with open(input_path, "wb") as f:
        f.write(b"x\n" * 20000)
    err_path = os.path.join(env.cwd, "stderr")
    with open(input_path, "rb") as answers, open(err_path, "wb") as err:
        proc = subprocess.Popen([env.programs["brask"]], stdin=answers, stdout=subprocess.PIPE,
                                stderr=err, cwd=env.cwd)
        first = proc.stdout.read(10)
        proc.stdout.close()
        try:
            status = proc.wait(timeout=env.timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return ["no end within the time limit"]
    problems = []
    expect(problems, "first bytes", first, b"da li zeli")
    expect(problems, "status", status, 1)
    with open(err_path, "rb") as f:
        expect(problems, "stderr", f.read(), REFUSED)
    return problems


# ---- lunet's data files -----------------------------------------------------------

def make_unwritable(path):
    """Makes the file refuse writing to this process; returns the undo, or
    raises Skip. Permission bits do not stop the superuser, so as root the
    file is made immutable instead, where the file system allows it."""
    if os.geteuid() != 0:
        mode = os.stat(path).st_mode
        os.chmod(path, 0o444)
        return lambda: os.chmod(path, mode)
    chattr = shutil.which("chattr")
    if chattr is None:
        raise Skip("running as root and chattr is not available")
    made = subprocess.run([chattr, "+i", path], capture_output=True)
    if made.returncode != 0:
        raise Skip("running as root and the file system refuses chattr +i: "
                   + made.stderr.decode(errors="replace").strip())
    return lambda: subprocess.run([chattr, "-i", path], check=True)


@case("read_only_file.second_lunet_run_changes_nothing", "lunet")
def _(env):
    problems = []
    first = env.run("lunet", COMPLETE_INPUT["lunet"])
    expect_run(problems, first, 0, b"")
    before = {name: read_file(env.cwd, name) for name in LUNET_FILES}
    undo = make_unwritable(os.path.join(env.cwd, "neformatirano.dat"))
    try:
        second = env.run("lunet", b"12345678\n12345678\n12345678\n")
    finally:
        undo()
    expect_run(problems, second, 1,
               report(6421, b"WRITE(neformatirano.dat)", b"file read-only or locked against writing"), b"")
    for name in LUNET_FILES:
        expect(problems, f"{name} after the second run", read_file(env.cwd, name), before[name])
    return problems


@case("folder_for_file.formatirano", "lunet")
def _(env):
    os.mkdir(os.path.join(env.cwd, "formatirano.dat"))
    result = env.run("lunet", COMPLETE_INPUT["lunet"])
    problems = []
    expect_run(problems, result, 1, report(6424, b"OPEN(formatirano.dat)", b"invalid argument"), b"")
    # Unit 1 was connected before the failure and had nothing written yet.
    expect(problems, "neformatirano.dat", read_file(env.cwd, "neformatirano.dat"), b"")
    expect(problems, "formatirano.dat", read_file(env.cwd, "formatirano.dat"), "directory")
    return problems


@case("folder_for_file.neformatirano", "lunet")
def _(env):
    os.mkdir(os.path.join(env.cwd, "neformatirano.dat"))
    result = env.run("lunet", COMPLETE_INPUT["lunet"])
    problems = []
    expect_run(problems, result, 1, report(6424, b"OPEN(neformatirano.dat)", b"invalid argument"), b"")
    expect(problems, "formatirano.dat", read_file(env.cwd, "formatirano.dat"), None)
    return problems


class Env:
    """What a case body sees: the programs, a fresh working folder and a
    runner that applies the time limit."""

    def __init__(self, programs, cwd, timeout):
        self.programs, self.cwd, self.timeout = programs, cwd, timeout

    def run(self, program, input=b"", **popen_args):
        return robust_common.run([self.programs[program]], input, cwd=self.cwd, timeout=self.timeout,
                                 **popen_args)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", action="append", help="NAME=PATH of a program")
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--timeout", type=float, default=10.0)
    args = parser.parse_args()
    programs = robust_common.parse_programs(args.program)
    os.makedirs(args.work_dir, exist_ok=True)

    failed = 0
    for c in CASES:
        missing = [p for p in c.needs if p not in programs]
        if missing:
            print(f"skip {c.name}: no program {', '.join(missing)}")
            continue
        cwd = tempfile.mkdtemp(prefix=c.name + "-", dir=args.work_dir)
        try:
            problems = c.body(Env(programs, cwd, args.timeout))
        except Skip as why:
            print(f"skip {c.name}: {why}")
            continue
        except Exception as e:  # a broken case fails alone
            problems = [f"the case itself failed: {e!r}"]
        if problems:
            failed += 1
            print(f"FAIL {c.name} (files kept in {cwd})")
            for p in problems:
                print(f"  {p}")
        else:
            print(f"ok   {c.name}")
            shutil.rmtree(cwd, ignore_errors=True)
    print(f"{failed} failed" if failed else "all passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
