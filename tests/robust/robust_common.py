"""Shared pieces of the robustness tests: running a program with a time
limit, and the grammar of a run-time error report."""

import os
import re
import subprocess
from dataclasses import dataclass

# A report as the programs write it (they create no source frames, so there
# is no position prefix and no traceback):
#   CR LF "run-time error " letter code, then by statement kind
#   - an I/O statement:  ": NAME(" unit name ")" CR LF, then "- " message CR LF
#                        when the message is not empty;
#   - a named service:   ": NAME" CR LF "- " message CR LF;
#   - no kind:           CR LF "- " message CR LF;
#   - the math library:  letter M, ": MATH" CR LF "- " message CR LF.
_MESSAGE = rb"- [ -~]+\r\n"
_IO_KIND = (rb": (?:|CLOSE|WRITE|ENDFILE|INQUIRE|LOCKING|OPEN|READ|REWIND|BACKSPACE|EOF)"
            rb"\([^\r\n]*\)\r\n(?:" + _MESSAGE + rb")?")
_SERVICE_KIND = rb"(?:: (?:\$DEBUG|ALLOCATE|DEALLOCATE|BEGINTHREAD|KALVO))?\r\n" + _MESSAGE
REPORT = re.compile(rb"\r\nrun-time error (?:F6\d{3}(?:" + _IO_KIND + rb"|" + _SERVICE_KIND +
                    rb")|M6\d{3}: MATH\r\n" + _MESSAGE + rb")")


def check_report_grammar():
    """Guards the tests against a grammar that accepts too much or too
    little: known reports pass, damaged ones and extra text do not."""
    good = [b"\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n",
            b"\r\nrun-time error F6416: OPEN(x.dat)\r\n- file not found\r\n",
            b"\r\nrun-time error F6700\r\n- heap space limit exceeded\r\n",
            b"\r\nrun-time error F6099: $DEBUG\r\n- INTEGER arithmetic overflow\r\n",
            b"\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by zero\r\n"]
    bad = [good[0] * 2, good[0][2:], good[0] + b"x", good[0].replace(b"\r\n", b"\n"),
           b"\r\nrun-time error M6501: READ(CON)\r\n- end of file encountered\r\n",
           b"\r\nrun-time error F6103: MATH\r\n- floating-point error: divide by zero\r\n",
           good[0] + b"==1==ERROR: AddressSanitizer: heap-buffer-overflow\n", b""]
    assert all(is_one_report(r) for r in good), "the report grammar rejects a good report"
    assert not any(is_one_report(r) for r in bad), "the report grammar accepts a damaged report"


def is_one_report(stderr):
    """True when stderr holds exactly one well-formed report and nothing else."""
    return REPORT.fullmatch(stderr) is not None


def report_code(stderr):
    """The letter and code of a report ("F6501"), or "" when there is none."""
    m = re.match(rb"\r\nrun-time error ([FM]\d{4})", stderr)
    return m.group(1).decode() if m else ""


@dataclass
class Run:
    status: int  # exit status; negative: killed by that signal
    stdout: bytes
    stderr: bytes
    timed_out: bool = False


def run(argv, input=b"", cwd=None, timeout=10.0, **popen_args):
    """Runs argv with input fed through a pipe (or stdin as popen_args give),
    collecting stdout and stderr through pipes unless popen_args redirect
    them. A run longer than timeout is killed and marked timed out."""
    args = dict(stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if "stdin" not in popen_args:
        args["stdin"] = subprocess.PIPE
    args.update(popen_args)
    with subprocess.Popen(argv, cwd=cwd, **args) as proc:
        feed = input if args["stdin"] is subprocess.PIPE else None
        try:
            out, err = proc.communicate(feed, timeout=timeout)
            return Run(proc.returncode, out or b"", err or b"")
        except subprocess.TimeoutExpired:
            proc.kill()
            out, err = proc.communicate()
            return Run(proc.returncode, out or b"", err or b"", timed_out=True)


def parse_programs(pairs):
    """NAME=PATH arguments into a dict."""
    programs = {}
    for pair in pairs or []:
        name, _, path = pair.partition("=")
        if not path:
            raise SystemExit(f"--program wants NAME=PATH, got {pair!r}")
        programs[name] = os.path.abspath(path)
    return programs


def show(data, limit=400):
    """A value for a failure message, bytes cut to a readable length."""
    if not isinstance(data, (bytes, str)):
        return repr(data)
    text = repr(data[:limit])
    return text + (f" ... ({len(data)} bytes)" if len(data) > limit else "")
