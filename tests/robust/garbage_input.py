#!/usr/bin/env python3
"""Feeds the programs generated garbage through a pipe and checks that each
run ends soundly:

  - it ends within the time limit with status 0 or 1;
  - status 0 comes with an empty standard error, status 1 with exactly one
    well-formed run-time error report and nothing else (a sanitizer report
    or any other text fails the run);
  - standard output is empty or ends with CR LF: the console line is ended
    on every exit;
  - vestor, which reads nothing, prints its four lines whatever it is fed;
  - lunet leaves both of its files, each either empty (the run ended before
    the writes) or complete with whole CR LF records.

The inputs are drawn from a seeded generator: the seed is printed, and
ROBUST_SEED=<seed> repeats a run. ROBUST_GARBAGE_COUNT sets the number of
inputs (default 4000, spread over the programs), ROBUST_JOBS the number of
programs run at once. Failing inputs are saved under --work-dir/failures.

Usage: garbage_input.py --work-dir DIR --program brask=PATH [--program ...]
"""

import argparse
import collections
import concurrent.futures
import os
import random
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lunet_files  # noqa: E402
import robust_common  # noqa: E402

DEFAULT_COUNT = 4000
TIMEOUT = 10.0

# Share of the inputs per program; vestor reads nothing, so a few suffice.
WEIGHTS = {"brask": 30, "tavrin": 25, "podstring": 25, "lunet": 17, "vestor": 3}

VESTOR_OUTPUT = (b"a je leksicki vece od A\r\nB je leksicki vece od A\r\n"
                 b"a je leksicki vece od B\r\nb je leksicki vece od a\r\n")

# Numbers at and beyond the limits of the types, in every notation.
LIMIT_NUMBERS = [
    b"2147483647", b"2147483648", b"-2147483648", b"-2147483649", b"4294967296",
    b"99999999999999999999999999", b"-0", b"+0", b"0", b"1", b"-1",
    b"3.4028234e38", b"3.4028235e38", b"3.4028236e38", b"-3.4028236e38", b"1e39", b"-1e39",
    b"1e5201", b"-1e5201", b"1e-5300", b"1.4e-45", b"7e-46", b"1.17549435e-38", b"1d308", b"1.8d308",
    b"16#FFFFFFFF", b"16#7FFFFFFF", b"16#80000000", b"16#100000000", b"-16#1", b"16#",
    b"2#" + b"1" * 31, b"2#" + b"1" * 32, b"2#" + b"1" * 33, b"2#102", b"8#37777777777",
    b"8#777777777777", b"36#ZZZZZZ", b"37#1", b"1#1", b"0#0", b"10#", b"#5",
    b"0." + b"0" * 200 + b"1", b"1" + b"0" * 300, b"." + b"9" * 120, b"1e+", b"1e", b"e5", b".",
    b"+", b"-", b"1.2.3", b"1e5e5", b"1-", b"--1", b"1d", b"1q5", b"NaN", b"Inf", b"-Infinity",
    b"0x10", b"1_000", b"T", b"F", b".TRUE.", b".f",
]
# Ordinary values, so that runs also get past their READs into the
# arithmetic, the substring and the files.
ORDINARY = [b"0", b"1", b"2", b"3", b"4", b"9", b"10", b"99", b"100", b"101", b"65", b"321", b"0.5", b"-2.5",
            b"1e20", b"3e38", b"-3e38", b"1e-30", b"(0,0)", b"(1,2)", b"(0.0,0.0)", b"(3e38,3e38)"]
# Separators, repeat counts, nulls and delimiters, balanced or not.
PUNCTUATION = [
    b"(", b")", b"((", b"))", b"(1,2", b"1,2)", b"(1 2)", b"(1,2,3)", b"(,)", b"(1,)", b"(,1)",
    b"((1,2))", b"(1;2)", b"( 1 , 2 )", b"(\n1,2)", b"'", b"\"", b"'abc", b"abc'", b"\"a''b",
    b"''", b"'it''s'", b",", b",,", b"/", b"//", b";", b"*", b"3*", b"2*5", b"0*1", b"-1*1",
    b"2*2*2", b"*5", b"10000000000*1", b"2*", b"2*(1,2)", b"3*'x'", b"!", b"&", b"\t",
]
WORDS = [b"S", b"s", b"P", b"p", b"x", b"Sum", b"proizvod", b"podstring", b"abcdefgh", b"A", b"\xff",
         b"\x80abc", b"\x1a", b"a\x1a", b"\x00", b"a\x00b", b"\x7f", b"\x04", b"\x1b[2J", b" ", b""]
LINE_ENDS = [b"\n"] * 6 + [b"\r\n"] * 3 + [b"\r", b"\n\r", b"\r\r\n"]


class Generator:
    def __init__(self, rng):
        self.rng = rng

    def token(self):
        r = self.rng.random()
        if r < 0.3:
            return self.rng.choice(LIMIT_NUMBERS)
        if r < 0.4:
            return self.rng.choice(ORDINARY)
        if r < 0.6:
            return self.rng.choice(PUNCTUATION)
        if r < 0.75:
            return self.rng.choice(WORDS)
        if r < 0.9:
            return self.complex_value()
        return self.rng.randbytes(self.rng.randint(1, 12))

    def number(self):
        return self.rng.choice(LIMIT_NUMBERS if self.rng.random() < 0.5 else ORDINARY)

    def position(self):
        """Mostly a position within podstring's 100-character word, so that
        more runs get through to its later steps."""
        if self.rng.random() < 0.3:
            return self.number()
        return b"%d" % self.rng.randint(0, 101)

    def complex_value(self):
        a, b = self.number(), self.number()
        form = self.rng.choice([b"(%s,%s)", b"(%s, %s)", b"(%s %s)", b"(%s,%s", b"%s,%s)", b"( %s ,\n%s )"])
        return form % (a, b)

    def long_line(self):
        """A line of 131..10000 characters: just past the console buffer up
        to many buffers."""
        n = self.rng.choice([131, 132, 133, 134, 1023, 1024, 1025, self.rng.randint(131, 10000)])
        kind = self.rng.random()
        if kind < 0.3:
            return b"1" * n
        if kind < 0.5:
            return (b"1 " * n)[:n]
        if kind < 0.7:
            return b" " * (n - 1) + b"5"
        if kind < 0.85:
            return bytes(self.rng.choice(b"0123456789., ()'eE+-") for _ in range(n))
        return self.rng.randbytes(n).replace(b"\n", b"x")

    def line(self):
        r = self.rng.random()
        if r < 0.08:
            return self.long_line()
        if r < 0.12:
            return self.rng.choice([b"\x1a", b"abc\x1a", b"1\x1a", b"\x1a\x1a", b"\x1aabc"])
        if r < 0.15:
            return b""
        count = self.rng.randint(1, 6)
        separators = [b" ", b",", b"  ", b", ", b"\t", b" , ", b"/"]
        return self.rng.choice(separators).join(self.token() for _ in range(count))

    def lines(self, first_lines, extra):
        """The given first lines and up to `extra` more, each with a chosen
        line end; the last line end may be missing."""
        body = list(first_lines) + [self.line() for _ in range(self.rng.randint(0, extra))]
        out = b"".join(line + self.rng.choice(LINE_ENDS) for line in body)
        if body and self.rng.random() < 0.2:
            out = out.rstrip(b"\r\n")
        return out

    def raw(self):
        r = self.rng.random()
        if r < 0.1:
            return b""
        if r < 0.2:
            return b"\x00" * self.rng.randint(1, 300)
        if r < 0.3:
            return b"\r".join(self.token() for _ in range(self.rng.randint(1, 10)))
        return self.rng.randbytes(self.rng.randint(1, 3000))

    def for_program(self, program):
        if self.rng.random() < 0.2:
            return self.raw()
        if program == "brask":
            choice = self.rng.choice([b"S", b"s", b"P", b"p", b"Sx", b"p,1", b"S 5", b"x", b"", b"'S'"])
            return self.lines([choice], 12)
        if program == "tavrin":
            return self.lines([self.complex_value(), self.complex_value()], 3)
        if program == "podstring":
            word = self.rng.choice([self.token(), self.rng.choice(WORDS), self.long_line()])
            positions = self.position() + b" " + self.position()
            return self.lines([word, positions, self.position(), self.token()], 3)
        if program == "lunet":
            return self.lines([self.line(), self.line(), self.line()], 2)
        return self.raw()


def check(program, result, cwd):
    """The first problem found with one run, or None."""
    if result.timed_out:
        return "no end within the time limit"
    if result.status not in (0, 1):
        return f"exit status {result.status}"
    if result.status == 0 and result.stderr:
        return "status 0 with text on standard error"
    if result.status == 1 and not robust_common.is_one_report(result.stderr):
        return "status 1 without exactly one well-formed report on standard error"
    if result.stdout and not result.stdout.endswith(b"\r\n"):
        return "standard output does not end with CR LF"
    if program == "vestor" and (result.status, result.stdout) != (0, VESTOR_OUTPUT):
        return "vestor's four lines differ"
    if program == "lunet":
        return check_lunet_files(result, cwd)
    return None


def check_lunet_files(result, cwd):
    contents = {}
    for name in ("neformatirano.dat", "formatirano.dat"):
        try:
            with open(os.path.join(cwd, name), "rb") as f:
                contents[name] = f.read()
        except OSError as e:
            return f"{name}: {e.strerror}"
    if result.status == 1:
        if contents["neformatirano.dat"] or contents["formatirano.dat"]:
            return "a file holds data after a run that ended before its writes"
        return None
    if contents["neformatirano.dat"] != lunet_files.NEFORMATIRANO:
        return "neformatirano.dat is not the 18 records"
    problem = lunet_files.formatirano_problem(contents["formatirano.dat"])
    return f"formatirano.dat: {problem}" if problem else None


def run_case(programs, program, data, scratch_root):
    cwd = tempfile.mkdtemp(dir=scratch_root)
    try:
        result = robust_common.run([programs[program]], data, cwd=cwd, timeout=TIMEOUT)
        return result, check(program, result, cwd)
    finally:
        shutil.rmtree(cwd, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", action="append", help="NAME=PATH of a program")
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    programs = {name: path for name, path in robust_common.parse_programs(args.program).items()
                if name in WEIGHTS}
    if not programs:
        print("no program to run")
        return 1

    robust_common.check_report_grammar()
    seed = int(os.environ.get("ROBUST_SEED") or random.SystemRandom().randrange(1 << 32))
    count = int(os.environ.get("ROBUST_GARBAGE_COUNT") or DEFAULT_COUNT)
    jobs = int(os.environ.get("ROBUST_JOBS") or max(2, os.cpu_count() or 2))
    print(f"seed {seed} (repeat with ROBUST_SEED={seed}), {count} inputs, {jobs} at once")

    rng = random.Random(seed)
    generator = Generator(rng)
    names = sorted(programs)
    weights = [WEIGHTS[n] for n in names]
    cases = []
    for _ in range(count):
        program = rng.choices(names, weights)[0]
        cases.append((program, generator.for_program(program)))

    os.makedirs(args.work_dir, exist_ok=True)
    failure_dir = os.path.join(args.work_dir, "failures")
    shutil.rmtree(failure_dir, ignore_errors=True)
    scratch_root = tempfile.mkdtemp(prefix="runs-", dir=args.work_dir)
    outcomes = collections.defaultdict(collections.Counter)
    failures = []
    try:
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            futures = [pool.submit(run_case, programs, p, d, scratch_root) for p, d in cases]
            for index, ((program, data), future) in enumerate(zip(cases, futures)):
                result, problem = future.result()
                outcomes[program][robust_common.report_code(result.stderr) or f"status {result.status}"] += 1
                if problem:
                    failures.append((index, program, data, result, problem))
    finally:
        shutil.rmtree(scratch_root, ignore_errors=True)

    # What the inputs reached: a spread of codes shows they got past the
    # first READ into the scanners and converters.
    for program in names:
        spread = ", ".join(f"{k} x{v}" for k, v in sorted(outcomes[program].items()))
        print(f"{program}: {spread}")

    if not failures:
        return 0
    os.makedirs(failure_dir, exist_ok=True)
    for index, program, data, result, problem in failures:
        stem = os.path.join(failure_dir, f"{program}-{index}")
        with open(stem + ".in", "wb") as f:
            f.write(data)
        print(f"FAIL {program} input {index}: {problem}\n"
              f"  input  {robust_common.show(data)}\n"
              f"  status {result.status}\n"
              f"  stderr {robust_common.show(result.stderr)}\n"
              f"  stdout {robust_common.show(result.stdout)}\n"
              f"  saved  {stem}.in")
    print(f"{len(failures)} of {count} runs failed; seed {seed}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
