/*
 * Runs test code in a forked child whose console input is typed on a pseudo-terminal, fed through
 * a pipe, or read from a regular file. It also runs scripts of READ statements: run_reads lays out
 * memory shared with the child and fills it with a marker byte. The child stores each item and
 * each end status there, and afterwards the parent renders whatever changed into one text, even
 * when the child ended with an error report. The remaining functions turn a table of script cases
 * into parameterized GoogleTest cases and check values, exit status and standard error.
 */
#include "support/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rt::testing {

namespace {

// One deadline covers the whole terminal run, unlike run_in_child, which allows ten seconds per
// wait.
constexpr int kTimeoutMilliseconds = 10000;

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

int64_t now_milliseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Canonical mode with the typed bytes and the program's bytes left as they
// are: no echo, no output processing, no signal or CR translation (a typed
// Ctrl-Z must reach the program as byte 26).
bool set_raw_canonical(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
  // Canonical mode makes the program's reads return a line at a time and gives the end-of-file
  // character its meaning.
  t.c_lflag |= ICANON;
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

ChildResult run_on_pty(const std::function<void()>& body, const std::string& typed) {
  ChildResult result;
  // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return result;
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  int err_pipe[2];
  if (slave < 0 || !set_raw_canonical(slave) || pipe(err_pipe) != 0) return result;
  termios t{};
  tcgetattr(slave, &t);
  // The terminal's own end-of-file character is read rather than assumed; it is appended after the
  // typed text so that input ends there.
  const char end_of_file = static_cast<char>(t.c_cc[VEOF]);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(slave, 0);
    dup2(slave, 1);
    // Standard error is a separate pipe, so reports stay apart from the terminal's bytes in out.
    dup2(err_pipe[1], 2);
    for (int fd : {master, slave, err_pipe[0], err_pipe[1]}) {
      if (fd > 2) close(fd);
    }
    body();
    std::exit(0);
  }
  // The parent's copy of the slave must go; otherwise the master never reads EIO and the loop runs
  // until the deadline.
  close(slave);
  close(err_pipe[1]);
  write_all(master, typed + end_of_file);

  // The master reads EIO once the child has closed the slave side.
  bool out_open = true, err_open = true;
  bool timed_out = false;
  int64_t deadline = now_milliseconds() + kTimeoutMilliseconds;
  char buffer[4096];
  while (out_open || err_open) {
    // The remaining time is recomputed each round, so the whole run is bounded rather than each
    // wait.
    int64_t left = deadline - now_milliseconds();
    pollfd fds[2];
    int n = 0, out_at = -1, err_at = -1;
    if (out_open) {
      out_at = n;
      fds[n++] = {master, POLLIN, 0};
    }
    if (err_open) {
      err_at = n;
      fds[n++] = {err_pipe[0], POLLIN, 0};
    }
    // Running out of time or a failed poll counts as a hang, and the child is then killed.
    if (left <= 0 || poll(fds, static_cast<nfds_t>(n), static_cast<int>(left)) <= 0) {
      timed_out = true;
      break;
    }
    if (out_at >= 0 && fds[out_at].revents != 0) {
      ssize_t r = read(master, buffer, sizeof buffer);
      if (r <= 0)
        out_open = false;
      else
        result.out.append(buffer, static_cast<size_t>(r));
    }
    if (err_at >= 0 && fds[err_at].revents != 0) {
      ssize_t r = read(err_pipe[0], buffer, sizeof buffer);
      if (r <= 0)
        err_open = false;
      else
        result.err.append(buffer, static_cast<size_t>(r));
    }
  }
  if (timed_out) kill(pid, SIGKILL);
  close(master);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ChildResult run_console(Console console, const std::function<void()>& body, const std::string& typed) {
  if (console == Console::Terminal) {
    return run_on_pty(
        [&] {
          // The console is set up inside the child, on the terminal, before the body runs.
          configure_console(true);
          body();
        },
        typed);
  }
  if (console == Console::File) {
    // The typed text goes into a temporary file that the child opens as standard input. A failed
    // create or short write returns a result with exit status -1 and runs no child. The file is
    // removed after the child is reaped.
    char path[] = "/tmp/console_input_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    const bool written = write(fd, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
    close(fd);
    ChildResult result;
    if (written) {
      result = run_in_child([&] {
        const int input = open(path, O_RDONLY);
        dup2(input, 0);
        close(input);
        configure_console(false);
        body();
      });
    }
    unlink(path);
    return result;
  }
  // Pipes: the typed bytes are fed through run_in_child's input pipe, with separate console
  // entries.
  return run_in_child(
      [&] {
        configure_console(false);
        body();
      },
      &typed);
}

namespace {

// Fill byte for memory that no READ has written; an element whose bytes all still hold it renders
// as "-".
constexpr unsigned char kUntouched = 0xA5;
// Status kept for a statement whose end call never returned, for example because an earlier READ
// ended the child; it adds nothing to the values.
constexpr int32_t kNotRun = INT32_MIN;

int32_t stored_size(const ReadItem& item) {
  if (item.type == ItemType::Char) return item.length;
  return is_complex(item.type) ? 2 * element_size(item.type) : element_size(item.type);
}

// Memory mapped into both the test and the child it forks.
class SharedBytes {
 public:
  // The size is at least 1 because mmap refuses a zero length, which a script without reads would
  // ask for. MAP_SHARED lets the parent see the child's stores.
  explicit SharedBytes(size_t size) : size_(size < 1 ? 1 : size) {
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // A failed mapping leaves data_ null, and run_reads then returns an empty result.
    data_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
  }
  ~SharedBytes() {
    if (data_ != nullptr) munmap(data_, size_);
  }
  SharedBytes(const SharedBytes&) = delete;
  SharedBytes& operator=(const SharedBytes&) = delete;
  unsigned char* data() const { return data_; }

 private:
  size_t size_;
  unsigned char* data_;
};

// Calls the read function for the item's type on its slot; run_reads does not keep the returned
// status.
int32_t read_item(const ReadItem& item, unsigned char* p) {
  switch (item.type) {
    case ItemType::Int1:
      return io_read_int1(reinterpret_cast<int8_t*>(p));
    case ItemType::Int2:
      return io_read_int2(reinterpret_cast<int16_t*>(p));
    case ItemType::Int4:
      return io_read_int4(reinterpret_cast<int32_t*>(p));
    case ItemType::Log1:
      return io_read_log1(reinterpret_cast<int8_t*>(p));
    case ItemType::Log2:
      return io_read_log2(reinterpret_cast<int16_t*>(p));
    case ItemType::Log4:
      return io_read_log4(reinterpret_cast<int32_t*>(p));
    case ItemType::Real4:
      return io_read_real4(reinterpret_cast<float*>(p));
    case ItemType::Real8:
      return io_read_real8(reinterpret_cast<double*>(p));
    case ItemType::Complex8:
      return io_read_complex8(reinterpret_cast<ComplexSingle*>(p));
    case ItemType::Complex16:
      return io_read_complex16(reinterpret_cast<ComplexDouble*>(p));
    case ItemType::Char:
      return io_read_char(reinterpret_cast<char*>(p), item.length);
  }
  return 0;
}

template <typename T>
T load(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// %.9g and %.17g give digits enough to give back a float's or a double's exact bits.
std::string number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string render(const ReadItem& item, const unsigned char* p) {
  int32_t size = stored_size(item);
  bool untouched = true;
  // An element counts as untouched only while every one of its bytes holds the fill value; one
  // changed byte shows the value.
  for (int32_t i = 0; i < size; ++i) untouched = untouched && p[i] == kUntouched;
  if (untouched) return "-";
  switch (item.type) {
    case ItemType::Int1:
    case ItemType::Log1:
      return std::to_string(load<int8_t>(p));
    case ItemType::Int2:
    case ItemType::Log2:
      return std::to_string(load<int16_t>(p));
    case ItemType::Int4:
    case ItemType::Log4:
      return std::to_string(load<int32_t>(p));
    case ItemType::Real4:
      return number("%.9g", load<float>(p));
    case ItemType::Real8:
      return number("%.17g", load<double>(p));
    case ItemType::Complex8:
      return "(" + number("%.9g", load<float>(p)) + "," + number("%.9g", load<float>(p + 4)) + ")";
    case ItemType::Complex16:
      return "(" + number("%.17g", load<double>(p)) + "," + number("%.17g", load<double>(p + 8)) + ")";
    case ItemType::Char:
      return "[" + std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(size)) + "]";
  }
  return "?";
}

}  // namespace

ScriptResult run_reads(Console console, const std::string& typed, const std::vector<ReadStatement>& reads) {
  // Layout: the statuses first, then every element at an 8-byte boundary.
  std::vector<std::vector<size_t>> offsets;
  size_t total = reads.size() * sizeof(int32_t);
  for (const ReadStatement& r : reads) {
    offsets.emplace_back();
    for (const ReadItem& item : r.items) {
      // Each element starts at the next multiple of 8. With two reads, the statuses take bytes 0
      // to 7, an I1 at offset 8 ends at 9, and the next element starts at 16.
      total = (total + 7) / 8 * 8;
      offsets.back().push_back(total);
      total += static_cast<size_t>(stored_size(item));
    }
  }
  SharedBytes shared(total);
  ScriptResult result;
  unsigned char* base = shared.data();
  if (base == nullptr) return result;
  // Every byte starts as the fill value and each status as kNotRun, all before the fork.
  std::memset(base, kUntouched, total);
  auto* statuses = reinterpret_cast<int32_t*>(base);
  for (size_t i = 0; i < reads.size(); ++i) statuses[i] = kNotRun;

  // The child's stores land in shared memory, so the parent reads them after the child ends, even
  // when a READ ended it with an error report.
  result.child = run_console(
      console,
      [&] {
        for (size_t s = 0; s < reads.size(); ++s) {
          const ReadStatement& r = reads[s];
          // An empty format is passed as null, giving list-directed input. Non-advancing reads
          // pass "NO" with length 2, and no size variable is ever passed.
          io_begin_read(IO_DEFAULT_READ_UNIT, r.format.empty() ? nullptr : r.format.data(),
                        static_cast<int32_t>(r.format.size()), r.non_advancing ? "NO" : nullptr,
                        r.non_advancing ? 2 : 0, nullptr, r.flags);
          for (size_t i = 0; i < r.items.size(); ++i) read_item(r.items[i], base + offsets[s][i]);
          // The status is stored only after the end call returns, so a statement that ends the
          // process keeps kNotRun.
          statuses[s] = io_end_read();
        }
      },
      typed);

  for (size_t s = 0; s < reads.size(); ++s) {
    if (s > 0) result.values += " ; ";
    for (size_t i = 0; i < reads[s].items.size(); ++i) {
      if (i > 0) result.values += " ";
      result.values += render(reads[s].items[i], base + offsets[s][i]);
    }
    // Zero and kNotRun add nothing; any other status, for example -1, adds " =-1".
    if (statuses[s] != 0 && statuses[s] != kNotRun) result.values += " =" + std::to_string(statuses[s]);
  }
  return result;
}

std::string console_read_report(int32_t code, const std::string& message) {
  return "\r\nrun-time error F" + std::to_string(code) + ": READ(CON)\r\n- " + message + "\r\n";
}

// A Both case yields a pipes entry and then a terminal entry; File is never produced here.
std::vector<ScriptParam> on_consoles(const std::vector<ScriptCase>& cases) {
  std::vector<ScriptParam> all;
  for (const ScriptCase& c : cases) {
    if (c.consoles != Consoles::TerminalOnly) all.push_back({c, Console::Pipes});
    if (c.consoles != Consoles::PipesOnly) all.push_back({c, Console::Terminal});
  }
  return all;
}

std::string script_param_name(const ::testing::TestParamInfo<ScriptParam>& info) {
  // The array is indexed by the Console value, so its order must match the enum: Pipes, Terminal,
  // File.
  static constexpr const char* kSuffix[] = {"_Pipe", "_Terminal", "_File"};
  return info.param.script.name + kSuffix[static_cast<int>(info.param.console)];
}

// GoogleTest finds this PrintTo through argument-dependent lookup in this namespace.
void PrintTo(const ScriptParam& param, std::ostream* os) {
  *os << param.script.name << (param.console == Console::Pipes ? " through pipes" : " on a terminal") << ", typed "
      << ::testing::PrintToString(param.script.typed);
}

void expect_script(const ScriptParam& param) {
  const ScriptCase& c = param.script;
  ScriptResult r = run_reads(param.console, c.typed, c.reads);
  EXPECT_EQ(r.values, c.values);
  EXPECT_EQ(r.child.out, "");
  if (c.error == 0) {
    EXPECT_EQ(r.child.exit_status, 0);
    EXPECT_EQ(r.child.err, "");
  } else {
    EXPECT_EQ(r.child.exit_status, 1);
    EXPECT_EQ(r.child.err, console_read_report(c.error, c.message));
  }
}

}  // namespace rt::testing
