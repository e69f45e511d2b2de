// Standard output on a regular file is collected and written in large
// pieces. Every observer must still see what writing each piece at once
// gives: the same bytes as a pipe receives, standard error in its place
// among them in a shared file, the prompt in the file before input is read,
// output complete on every way the process ends, and a failed write
// reported, never lost. Terminals and pipes keep getting each piece at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "errors/math_errors.h"
#include "runtime.h"
#include "support/child_run.h"
#include "units/platform.h"

namespace {

using rt::testing::ChildResult;
using rt::testing::run_in_child;

// ---- Statements of the dialogues ------------------------------------------

void write_text(const char* text) {
  io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0);
  io_write_char(text, static_cast<int32_t>(std::strlen(text)));
  io_end_write();
}

// A prompt that keeps its line open ("$" at the end of the format).
void write_prompt(const char* text) {
  io_begin_write(IO_DEFAULT_WRITE_UNIT, "(1X,A,$)", 8, nullptr, 0, 0);
  io_write_char(text, static_cast<int32_t>(std::strlen(text)));
  io_end_write();
}

void write_reals(int32_t unit, int count) {
  for (int i = 0; i < count; ++i) {
    io_begin_write(unit, nullptr, 0, nullptr, 0, 0);
    io_write_real4(static_cast<float>(i) * 1.25f);
    io_end_write();
  }
}

int32_t read_int() {
  int32_t value = 0;
  io_begin_read(IO_DEFAULT_READ_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
  io_read_int4(&value);
  io_end_read();
  return value;
}

void open_on(int32_t unit, const char* file) {
  int32_t length = file != nullptr ? static_cast<int32_t>(std::strlen(file)) : 0;
  open_statement(unit, file, length, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0,
                 nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0);
}

volatile double g_zero = 0.0;
volatile double g_one = 1.0;

std::string report(const std::string& code, const std::string& what, const std::string& message) {
  return "\r\nrun-time error " + code + what + message + "\r\n";
}
const std::string kNoSpace = report("F6422", ": WRITE(CON)\r\n- ", "no space left on device");

// ---- Where standard output goes ----------------------------------------------

std::string read_file(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY);
  char buffer[4096];
  ssize_t n;
  while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  if (fd >= 0) close(fd);
  return bytes;
}

// A fresh path in the test's temporary folder.
std::string temporary_path() {
  std::string pattern = ::testing::TempDir() + "console_buffer_XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd >= 0) close(fd);
  return pattern;
}

enum class Sink { Pipe, File };

struct Surroundings {
  const std::string* input = nullptr;  // standard input (a pipe), or /dev/null
  bool merged = false;                 // standard error onto standard output (2>&1)
  rlim_t file_size_limit = RLIM_INFINITY;
};

// Runs body in a child whose standard output is the capture pipe or a
// regular file; `out` holds the bytes either way. With a file size limit,
// SIGXFSZ is ignored, so a write beyond it fails with EFBIG as a full
// device fails with ENOSPC.
ChildResult run_to(Sink sink, const std::function<void()>& body, const Surroundings& s = {}) {
  const std::string path = temporary_path();
  ChildResult r = run_in_child(
      [&] {
        if (sink == Sink::File) {
          int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
          dup2(fd, 1);
          close(fd);
        }
        if (s.merged) dup2(1, 2);
        if (s.file_size_limit != RLIM_INFINITY) {
          signal(SIGXFSZ, SIG_IGN);
          rlimit limit{s.file_size_limit, s.file_size_limit};
          setrlimit(RLIMIT_FSIZE, &limit);
        }
        rt::testing::configure_console(false);
        body();
      },
      s.input);
  if (sink == Sink::File) {
    EXPECT_EQ(r.out, "") << "the file child wrote to the capture pipe";
    r.out = read_file(path);
  }
  unlink(path.c_str());
  return r;
}

// ---- A file receives exactly what a pipe receives -------------------------------

struct Dialogue {
  const char* name;
  std::function<void()> body;
  std::string input;
  bool merged;
  std::string expected;  // the merged bytes, where the order is the point; else empty
  int status;
};

void PrintTo(const Dialogue& d, std::ostream* os) { *os << d.name; }

class SameAsPipe : public ::testing::TestWithParam<Dialogue> {};

TEST_P(SameAsPipe, FileGetsThePipesBytesStatusAndOrder) {
  const Dialogue& d = GetParam();
  Surroundings s;
  s.input = &d.input;
  s.merged = d.merged;
  ChildResult piped = run_to(Sink::Pipe, d.body, s);
  ChildResult filed = run_to(Sink::File, d.body, s);
  EXPECT_EQ(piped.exit_status, d.status);
  EXPECT_EQ(filed.exit_status, d.status);
  EXPECT_EQ(filed.out, piped.out);
  EXPECT_EQ(filed.err, piped.err);
  if (!d.expected.empty()) {
    EXPECT_EQ(filed.out, d.expected);
  }
}

const Dialogue kDialogues[] = {
    {"RecordsPromptsAndReads",
     [] {
       write_text("Zbir dva broja");
       write_prompt("Prvi broj? ");
       int32_t a = read_int();
       write_prompt("Drugi broj? ");
       int32_t b = read_int();
       io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0);
       io_write_int4(a + b);
       io_end_write();
       write_text("----------");
     },
     "12\n30\n", false, "Zbir dva broja\r\nPrvi broj?  Drugi broj?           42\r\n----------\r\n", 0},
    // More than one buffer of collected bytes, ended by the normal exit.
    {"ManyRecordsThenExit", [] { write_reals(IO_DEFAULT_WRITE_UNIT, 6000); }, "", false, "", 0},
    {"RecordsThenReport",
     [] {
       write_text("prvi");
       write_text("drugi");
       io_begin_write(32768, nullptr, 0, nullptr, 0, 0);
     },
     "", true, "prvi\r\ndrugi" + report("F6314", "\r\n- ", "illegal unit number") + "\r\n", 1},
    // The report of a READ: the prompt is read before, and the report after.
    {"PromptThenEndOfFile",
     [] {
       write_prompt("Broj? ");
       read_int();
     },
     "", true, "Broj? " + report("F6501", ": READ(CON)\r\n- ", "end of file encountered") + "\r\n", 1},
    {"RecordsThenMathTrap",
     [] {
       write_reals(IO_DEFAULT_WRITE_UNIT, 3);
       rt::reset_math_error_state();
       rt::install_math_error_handling();
       volatile double q = g_one / g_zero;
       (void)q;
     },
     "", true, "", 1},
    // A unit on "ERR" writes to standard error between console records;
    // its line is ended when it is closed at termination, before the
    // console's.
    {"ErrorUnitBetweenRecords",
     [] {
       write_text("izlaz 1");
       open_on(9, "ERR");
       write_text("izlaz 2");
       io_begin_write(9, nullptr, 0, nullptr, 0, 0);
       io_write_char("greska", 6);
       io_end_write();
       write_text("izlaz 3");
     },
     "", true, "izlaz 1\r\nizlaz 2greska\r\nizlaz 3\r\n\r\n", 0},
    // A signal whose default action ends the process: the collected records
    // are written first, and the signal still ends it.
    {"RecordsThenTerminated",
     [] {
       write_reals(IO_DEFAULT_WRITE_UNIT, 100);
       raise(SIGTERM);
     },
     "", false, "", 128 + SIGTERM},
    // An ignored signal stays ignored.
    {"IgnoredInterruptKeepsRunning",
     [] {
       signal(SIGINT, SIG_IGN);
       write_text("pre");
       raise(SIGINT);
       write_text("posle");
     },
     "", false, "pre\r\nposle\r\n", 0},
};

INSTANTIATE_TEST_SUITE_P(Dialogues, SameAsPipe, ::testing::ValuesIn(kDialogues),
                         [](const ::testing::TestParamInfo<Dialogue>& info) { return info.param.name; });

// ---- The prompt is in the file before input is read ------------------------

// The child reads standard input from a pipe that is written only once the
// file shows `prompt`: were the prompt still collected, the child would wait
// for input forever and be killed.
struct Observed {
  bool prompt_seen = false;
  int exit_status = -1;
  std::string file;
};

Observed answer_after_prompt(const std::function<void()>& body, const std::string& prompt, const std::string& answer) {
  const std::string path = temporary_path();
  int in[2];
  Observed seen;
  if (pipe(in) != 0) return seen;
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    dup2(fd, 1);
    dup2(in[0], 0);
    close(fd);
    close(in[0]);
    close(in[1]);
    rt::testing::configure_console(false);
    body();
    std::exit(0);
  }
  close(in[0]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (read_file(path) == prompt) {
      seen.prompt_seen = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (seen.prompt_seen) (void)!write(in[1], answer.data(), answer.size());
  close(in[1]);
  if (!seen.prompt_seen) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  seen.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  seen.file = read_file(path);
  unlink(path.c_str());
  return seen;
}

TEST(PromptBeforeInput, ReadStatement) {
  Observed seen = answer_after_prompt(
      [] {
        write_reals(IO_DEFAULT_WRITE_UNIT, 2);
        write_prompt("Broj? ");
        int32_t n = read_int();
        io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0);
        io_write_int4(n);
        io_end_write();
      },
      "   0.000000E+00\r\n       1.250000\r\nBroj? ", "7\n");
  EXPECT_TRUE(seen.prompt_seen);
  EXPECT_EQ(seen.exit_status, 0);
  EXPECT_EQ(seen.file, "   0.000000E+00\r\n       1.250000\r\nBroj?            7\r\n");
}

// The file name of a unit connected by its first WRITE is asked for on the
// console.
TEST(PromptBeforeInput, FileNameQuestion) {
  const std::string folder = temporary_path();
  unlink(folder.c_str());
  mkdir(folder.c_str(), 0700);
  Observed seen = answer_after_prompt(
      [&] {
        if (chdir(folder.c_str()) != 0) std::_Exit(4);
        static char program[] = "prog";
        static char* arguments[] = {program, nullptr};
        rt::set_command_line(1, arguments);
        write_text("pocetak");
        write_reals(7, 1);
        write_text("kraj");
      },
      "pocetak\r\nFile name missing or blank - please enter file name\r\nUNIT 7? ", "podaci.dat\n");
  EXPECT_TRUE(seen.prompt_seen);
  EXPECT_EQ(seen.exit_status, 0);
  EXPECT_EQ(seen.file, "pocetak\r\nFile name missing or blank - please enter file name\r\nUNIT 7? kraj\r\n");
  EXPECT_EQ(read_file(folder + "/podaci.dat"), "    0.000000E+00\r\n");
  unlink((folder + "/podaci.dat").c_str());
  rmdir(folder.c_str());
}

// ---- A failed write of collected bytes is reported -------------------------------

// The file takes `limit` bytes; writes beyond fail (EFBIG, reported as no
// space). Standard error is the capture pipe.
struct Failure {
  const char* name;
  rlim_t limit;
  std::function<void()> body;
  std::string input;
  std::string err;
  int status;
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class CollectedWriteFails : public ::testing::TestWithParam<Failure> {};

TEST_P(CollectedWriteFails, ReportedOnceWithTheFileCutAtTheLimit) {
  const Failure& f = GetParam();
  Surroundings s;
  s.input = &f.input;
  s.file_size_limit = f.limit;
  ChildResult r = run_to(Sink::File, f.body, s);
  EXPECT_EQ(r.err, f.err);
  EXPECT_EQ(r.exit_status, f.status);
  EXPECT_LE(r.out.size(), f.limit);
}

const Failure kFailures[] = {
    // Everything fitted in the buffer: the failure shows at termination.
    {"AtTermination", 4, [] { write_reals(IO_DEFAULT_WRITE_UNIT, 3); }, "", kNoSpace, 1},
    // The buffer filled during a statement: that statement reports it, and
    // termination adds nothing.
    {"InAStatement", 1000, [] { write_reals(IO_DEFAULT_WRITE_UNIT, 6000); }, "", kNoSpace, 1},
    // A statement that handles errors gets the status and goes on.
    {"HandledInAStatement", 1000,
     [] {
       int32_t status = 0;
       for (int i = 0; i < 6000 && status == 0; ++i) {
         io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, IO_WRITE_HANDLES_ERRORS);
         io_write_int4(i);
         status = io_end_write();
       }
       std::_Exit(status == 6422 ? 0 : 3);
     },
     "", "", 0},
    // A READ writes the prompt out and the write fails: the next console
    // WRITE reports it.
    {"AtAReadThenWrite", 4,
     [] {
       write_prompt("Broj? ");
       read_int();
       write_text("posle");
       std::_Exit(3);
     },
     "5\n", kNoSpace, 1},
    // ... or termination, when nothing is written after the READ.
    {"AtAReadThenExit", 4,
     [] {
       write_prompt("Broj? ");
       read_int();
     },
     "5\n", kNoSpace, 1},
    // A READ that handles errors and is never ended (the program leaves
    // between its items) does not silence a failure found at termination.
    {"InsideAHandledRead", 4,
     [] {
       write_prompt("Dva broja? ");
       int32_t first = 0;
       io_begin_read(IO_DEFAULT_READ_UNIT, nullptr, 0, nullptr, 0, nullptr, IO_READ_HANDLES_ERRORS);
       io_read_int4(&first);
     },
     "5 6\n", kNoSpace, 1},
    // The report of another error writes the records out first; their
    // failure follows it.
    {"BeforeAReport", 4,
     [] {
       write_reals(IO_DEFAULT_WRITE_UNIT, 3);
       io_begin_write(32768, nullptr, 0, nullptr, 0, 0);
     },
     "", report("F6314", "\r\n- ", "illegal unit number") + kNoSpace, 1},
};

INSTANTIATE_TEST_SUITE_P(Limits, CollectedWriteFails, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<Failure>& info) { return info.param.name; });

TEST(WriteFailureCode, ByErrno) {
  struct Case {
    int error;
    int32_t code;
  };
  constexpr Case kCases[] = {{ENOSPC, 6422}, {EFBIG, 6422}, {EACCES, 6421}, {EPERM, 6421},
                             {EBADF, 6421},  {EPIPE, 6421}, {EIO, 0},       {0, 0}};
  for (const Case& c : kCases) EXPECT_EQ(rt::write_failure_code(c.error), c.code) << "errno " << c.error;
}

// ---- Terminals and pipes get each piece at once -----------------------------

// The child reads back the other end of its own standard output after two
// WRITEs, while it still runs: the records must be there. (A terminal hands
// written bytes to its reader a moment later, hence the wait.)
ChildResult records_visible_while_running(bool terminal) {
  return run_in_child([terminal] {
    int reader = -1, writer = -1;
    if (terminal) {
      termios raw{};
      cfmakeraw(&raw);
      if (openpty(&reader, &writer, nullptr, &raw, nullptr) != 0) std::_Exit(4);
    } else {
      int ends[2];
      if (pipe(ends) != 0) std::_Exit(4);
      reader = ends[0];
      writer = ends[1];
    }
    dup2(writer, 1);
    rt::testing::configure_console(false);
    write_text("odmah");
    write_text("opet");
    const std::string expected = "odmah\r\nopet";
    std::string seen;
    pollfd ready{reader, POLLIN, 0};
    char bytes[64];
    ssize_t n;
    while (seen.size() < expected.size() && poll(&ready, 1, 5000) == 1 && (n = read(reader, bytes, sizeof bytes)) > 0) {
      seen.append(bytes, static_cast<size_t>(n));
    }
    (void)!write(2, seen.data(), seen.size());
    std::_Exit(0);
  });
}

TEST(WrittenAtOnce, Pipe) { EXPECT_EQ(records_visible_while_running(false).err, "odmah\r\nopet"); }
TEST(WrittenAtOnce, Terminal) { EXPECT_EQ(records_visible_while_running(true).err, "odmah\r\nopet"); }

}  // namespace
