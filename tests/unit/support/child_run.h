// Runs a piece of code in a forked child with its standard output and
// standard error captured, so tests can check the exact bytes and the exit
// status of code that ends the process.
#pragma once
#include <functional>
#include <string>

namespace rt::testing {

struct ChildResult {
  int exit_status = -1;  // exit code, or 128 + signal number
  std::string out;
  std::string err;
};

// stdin_bytes, when given, is fed to the child's standard input through a
// pipe; otherwise standard input is /dev/null. The child exits with status 0
// when body returns. A child that neither writes nor ends for ten seconds is
// taken to hang and killed (exit_status 137).
ChildResult run_in_child(const std::function<void()>& body, const std::string* stdin_bytes = nullptr);

// Resets the console entries to their start-up state (no open line, empty
// buffers), so each test starts like a fresh program.
void reset_console_state();

// Arranges the console as one shared entry (both streams on a terminal) or
// as two entries (a stream redirected), whatever the test runner's streams.
void configure_console(bool shared);

}  // namespace rt::testing
