#!/usr/bin/env python3
"""Tests of the golden-scenario runner, without the real programs.

Each case builds a scenario folder under a temporary directory and runs
golden.py on a small Python program whose behaviour is spelled out by its
arguments (one command per argument, see FAKE_PROGRAM), so one fake serves
every case.
"""

import os
import signal
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "golden.py")

# Commands, one per argument; texts take Python escapes (\r, \n, \x04):
#   out:TEXT  err:TEXT   write TEXT to stdout / stderr
#   file:NAME=TEXT       create NAME in the working directory
#   exit:N               end with status N
#   isatty               print "tty" and isatty of descriptors 0, 1, 2
#   termios              print the ECHO, OPOST and ICANON bits of stdin
#   reads                print repr of every read(0, 132) up to the one that returns b''
#   count                read stdin to the end, print the bytes and LF count
#   argv                 print repr of the remaining arguments and stop
#   sleep                sleep for a long time
#   crash                end by SIGSEGV
FAKE_PROGRAM = r'''
import os, signal, sys, termios, time
def text(s): return s.encode("latin-1").decode("unicode_escape").encode("latin-1")
out = sys.stdout.buffer
args = sys.argv[1:]
for i, a in enumerate(args):
    cmd, _, rest = a.partition(":")
    if cmd == "out": out.write(text(rest)); out.flush()
    elif cmd == "err": sys.stderr.buffer.write(text(rest)); sys.stderr.flush()
    elif cmd == "file":
        name, _, body = rest.partition("=")
        with open(name, "wb") as f: f.write(text(body))
    elif cmd == "exit": out.flush(); os._exit(int(rest))
    elif cmd == "isatty": out.write(b"tty %d %d %d\n" % tuple(os.isatty(fd) for fd in (0, 1, 2)))
    elif cmd == "termios":
        attrs = termios.tcgetattr(0)
        out.write(b"echo %d opost %d icanon %d\n" % (bool(attrs[3] & termios.ECHO),
                  bool(attrs[1] & termios.OPOST), bool(attrs[3] & termios.ICANON)))
    elif cmd == "reads":
        while True:
            data = os.read(0, 132)
            out.write(repr(data).encode() + b"\n"); out.flush()
            if not data: break
    elif cmd == "count":
        data = b""
        while True:
            chunk = os.read(0, 65536)
            if not chunk: break
            data += chunk
        out.write(b"%d bytes %d lines\n" % (len(data), data.count(b"\n")))
    elif cmd == "argv": out.write(repr(args[i + 1:]).encode() + b"\n"); break
    elif cmd == "sleep": out.flush(); time.sleep(600)
    elif cmd == "crash": out.flush(); os.kill(os.getpid(), signal.SIGSEGV)
out.flush()
'''


class RunnerTest(unittest.TestCase):
    """A fresh temporary tree per test: the fake program and one scenario."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="golden-runner-test-")
        self.root = self.tmp.name
        self.program = os.path.join(self.root, "bin", "fake")
        os.makedirs(os.path.dirname(self.program))
        with open(self.program, "w") as f:
            f.write(f"#!{sys.executable}\n{FAKE_PROGRAM}")
        os.chmod(self.program, 0o755)

    def tearDown(self):
        self.tmp.cleanup()

    def scenario(self, files, name="case"):
        """Writes a scenario folder from {relative path: bytes or str}."""
        path = os.path.join(self.root, "golden", "fake", name)
        os.makedirs(path, exist_ok=True)
        for rel, data in files.items():
            target = os.path.join(path, rel)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(data.encode() if isinstance(data, str) else data)
        return path

    def run_runner(self, path, *extra, mode=None):
        command = [sys.executable, RUNNER, "--program", self.program, "--scenario", path,
                   "--timeout", "5", *extra]
        if mode:
            command += ["--mode", mode]
        # A generous guard so that a runner that hangs fails the test instead of stalling it.
        result = subprocess.run(command, capture_output=True, timeout=60)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def assert_passes(self, path, mode=None):
        status, out, err = self.run_runner(path, mode=mode)
        self.assertEqual(status, 0, out + err)
        return out

    def read(self, path, name):
        with open(os.path.join(path, name), "rb") as f:
            return f.read()


class ComparisonTest(RunnerTest):
    GOOD = {
        "args": "out:hello \\r\\nworld\\r\\n\nerr:\\r\\nrun-time error\\r\\n\nfile:a.dat=x\\r\\n\n"
                "file:b.dat=\nexit:3\n",
        "stdout": b"hello \r\nworld\r\n",
        "stderr": b"\r\nrun-time error\r\n",
        "status": "3\n",
        "files/a.dat": b"x\r\n",
        "files/b.dat": b"",
    }

    def test_matching_run_passes_in_both_modes(self):
        out = self.assert_passes(self.scenario(self.GOOD))
        self.assertIn("PASS fake/case [pipe]", out)
        self.assertIn("PASS fake/case [pty]", out)

    def test_each_mismatch_fails_and_names_it(self):
        cases = [
            ("trailing blank lost", {"stdout": b"hello\r\nworld\r\n"}, "stdout differs"),
            ("LF for CR LF", {"stdout": b"hello \nworld\r\n"}, "'hello \\r\\n'"),
            ("extra line end", {"stdout": b"hello \r\nworld\r\n\r\n"}, "stdout differs"),
            ("stderr", {"stderr": b"\r\nrun-time error\n"}, "stderr differs"),
            ("status", {"status": "1\n"}, "exit status 3, expected 1"),
            ("status absent means 0", {"status": None}, "exit status 3, expected 0"),
            ("stderr absent means empty", {"stderr": None}, "stderr differs"),
            ("missing file", {"files/c.dat": b""}, "file c.dat was not left"),
            ("extra file", {"files/b.dat": None}, "unexpected file b.dat"),
            ("file content", {"files/a.dat": b"x\n"}, "file a.dat differs"),
        ]
        for label, change, message in cases:
            with self.subTest(label):
                files = dict(self.GOOD)
                files.update(change)
                files = {k: v for k, v in files.items() if v is not None}
                path = self.scenario(files, name=label.replace(" ", "_"))
                status, out, _ = self.run_runner(path, mode="pipe")
                self.assertEqual(status, 1, out)
                self.assertIn("FAIL fake/", out)
                self.assertIn(message, out)
                # The actual status and stderr are always shown on failure.
                self.assertIn("exit status: 3", out)
                self.assertIn("stderr: b'\\r\\nrun-time error\\r\\n'", out)

    def test_missing_stdout_is_a_scenario_error(self):
        status, _, err = self.run_runner(self.scenario({"args": "out:x\n"}))
        self.assertEqual(status, 2)
        self.assertIn("no expected stdout", err)

    def test_death_by_signal_is_reported(self):
        path = self.scenario({"args": "out:partial\ncrash\n", "stdout": "partial"})
        status, out, _ = self.run_runner(path, mode="pipe")
        self.assertEqual(status, 1)
        self.assertIn("killed by signal SIGSEGV", out)

    def test_hang_is_killed_and_fails(self):
        path = self.scenario({"args": "out:before\nsleep\n", "stdout": "before"})
        for mode in ("pipe", "pty"):
            with self.subTest(mode):
                status, out, _ = self.run_runner(path, "--timeout", "1", mode=mode)
                self.assertEqual(status, 1, out)
                self.assertIn("did not end within the time limit", out)

    def test_relative_program_path_is_found_from_the_callers_directory(self):
        path = self.scenario({"args": "out:x\n", "stdout": "x"})
        result = subprocess.run(
            [sys.executable, RUNNER, "--program", os.path.join("bin", "fake"),
             "--scenario", path], cwd=self.root, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_arguments_one_per_line(self):
        path = self.scenario({"args": "argv\ntwo words\n\n-x\n",
                              "stdout": "['two words', '', '-x']\n"})
        self.assert_passes(path, mode="pipe")


class StreamsTest(RunnerTest):
    def test_pipe_mode_is_redirected_input_and_output(self):
        path = self.scenario({"args": "isatty\nreads\n", "stdin": b"ab\ncd",
                              "stdout": "tty 0 0 0\nb'ab\\ncd'\nb''\n", "modes": "pipe\n"})
        self.assert_passes(path)

    def test_pty_mode_is_one_terminal_for_input_and_output(self):
        # Raw LF output proves post-processing is off; the reads prove
        # canonical input: one line per read, a last line without its line end
        # pushed on its own, then end of file. No input is echoed.
        path = self.scenario({
            "args": "isatty\ntermios\nreads\nout:\\r\\nend\n",
            "stdin": b"S\n12 3\n\nlast",
            "stdout": "tty 1 1 0\necho 0 opost 0 icanon 1\n"
                      "b'S\\n'\nb'12 3\\n'\nb'\\n'\nb'last'\nb''\n\r\nend",
            "modes": "pty\n"})
        self.assert_passes(path)

    def test_absent_stdin_is_immediate_end_of_input(self):
        path = self.scenario({"args": "reads\n", "stdout": "b''\n"})
        self.assert_passes(path)

    def test_typed_control_characters_reach_the_program(self):
        # Ctrl-Z, Ctrl-C and CR are data on this terminal, not signals or mappings.
        path = self.scenario({"args": "reads\n", "stdin": b"5\x1a\r\n\x03\n",
                              "stdout": "b'5\\x1a\\r\\n'\nb'\\x03\\n'\nb''\n"})
        self.assert_passes(path, mode="pty")

    def test_large_input_is_typed_without_deadlock(self):
        stdin = b"".join(b"%03d %s\n" % (i, b"x" * 120) for i in range(600))
        path = self.scenario({"args": "count\n", "stdin": stdin,
                              "stdout": f"{len(stdin)} bytes 600 lines\n"})
        self.assert_passes(path)

    def test_program_that_ignores_its_input_ends_normally(self):
        path = self.scenario({"args": "out:done\n", "stdin": b"y" * 100 + b"\n" * 2000,
                              "stdout": "done"})
        self.assert_passes(path)

    def test_line_too_long_for_a_terminal_is_refused(self):
        path = self.scenario({"args": "count\n", "stdin": b"z" * 4096 + b"\n",
                              "stdout": "4097 bytes 1 lines\n"})
        self.assert_passes(path, mode="pipe")
        status, _, err = self.run_runner(path, mode="pty")
        self.assertEqual(status, 2)
        self.assertIn("at most 4095", err)

    def test_modes_file_limits_the_runs(self):
        path = self.scenario({"args": "out:x\n", "stdout": "x", "modes": "pty\n"})
        out = self.assert_passes(path)
        self.assertNotIn("[pipe]", out)
        status, _, err = self.run_runner(path, mode="pipe")
        self.assertEqual(status, 2)
        self.assertIn("not among its modes", err)


class UpdateTest(RunnerTest):
    def test_update_records_the_run_and_then_passes(self):
        path = self.scenario({
            "args": "isatty\nerr:E\\r\\n\nfile:out.dat=1\\r\\n\nexit:1\n",
            "stdout": "stale", "stderr": "stale", "files/old.dat": "old"})
        status, out, err = self.run_runner(path, "--update")
        self.assertEqual(status, 0, out + err)
        self.assertEqual(self.read(path, "stdout"), b"tty 0 0 0\n")
        self.assertEqual(self.read(path, "stdout.pty"), b"tty 1 1 0\n")
        self.assertEqual(self.read(path, "stderr"), b"E\r\n")
        self.assertEqual(self.read(path, "status"), b"1\n")
        self.assertEqual(sorted(os.listdir(os.path.join(path, "files"))), ["out.dat"])
        self.assertEqual(self.read(path, "files/out.dat"), b"1\r\n")
        # Only the result that differs gets a .pty twin.
        self.assertFalse(os.path.exists(os.path.join(path, "stderr.pty")))
        self.assertFalse(os.path.exists(os.path.join(path, "status.pty")))
        self.assert_passes(path)

    def test_update_removes_results_equal_to_their_defaults(self):
        path = self.scenario({"args": "out:same\n", "stdout": "x", "stdout.pty": "y",
                              "stderr": "old", "status": "4\n", "files/f": "f"})
        status, out, err = self.run_runner(path, "--update")
        self.assertEqual(status, 0, out + err)
        self.assertEqual(sorted(os.listdir(path)), ["args", "stdout"])
        self.assertEqual(self.read(path, "stdout"), b"same")

    def test_update_refuses_a_run_that_did_not_end_by_itself(self):
        path = self.scenario({"args": "sleep\n", "stdout": "keep"})
        status, _, err = self.run_runner(path, "--update", "--timeout", "1", mode="pipe")
        self.assertEqual(status, 2)
        self.assertIn("refusing to record", err)
        self.assertEqual(self.read(path, "stdout"), b"keep")


if __name__ == "__main__":
    unittest.main()
