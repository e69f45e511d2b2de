#include "units/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace rt {

namespace {
int g_argc = 0;
char** g_argv = nullptr;

// The plain write: every byte, retrying short writes and EINTR.
int32_t write_all(int32_t handle, const char* bytes, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    ssize_t n = ::write(handle, bytes + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

// Standard output to a regular file. What a file gives its readers is which
// bytes it holds in which order, so the bytes are collected and written in
// large pieces; they must be in the file before the process waits for input
// (whoever types the answer may be waiting for the prompt), before it writes
// to standard error (which may be the same file), and before it ends. A
// terminal, a pipe or a device shows each write to its reader as it
// happens, and is written at once.
enum class ConsoleOutput : uint8_t { Undecided, Direct, Collected };
ConsoleOutput g_console_output = ConsoleOutput::Undecided;

constexpr int32_t kCollectedCapacity = 64 * 1024;
char g_collected[kCollectedCapacity];
// Bytes held. It grows only after the bytes are in place, so a signal
// handler never writes a byte not yet copied.
volatile sig_atomic_t g_collected_length = 0;
// errno of a failed write of collected bytes that no statement has reported.
int g_collected_failure = 0;

// Signals whose default action ends the process (SIGKILL aside, which
// cannot be caught, and the faults of a broken program). Their handler
// writes out what is collected, then the signal ends the process as it
// would have. SIGXFSZ is left alone: it comes from a write beyond the file
// size limit, and its default action is what a direct write gets too.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
sigset_t g_ending_signals;

void write_collected_then_end(int signal) {
  int32_t length = g_collected_length;
  if (length > 0) {
    write_all(1, g_collected, length);
    g_collected_length = 0;
  }
  // The signal is blocked while its handler runs; raised again with the
  // default action, it ends the process as soon as the handler returns.
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

// Takes over the ending signals that still have their default action; a
// signal the program (or its parent) set to be ignored or caught keeps that.
void catch_ending_signals() {
  sigemptyset(&g_ending_signals);
  for (int signal : kEndingSignals) sigaddset(&g_ending_signals, signal);
  struct sigaction action = {};
  action.sa_handler = write_collected_then_end;
  action.sa_mask = g_ending_signals;
  action.sa_flags = SA_RESTART;
  for (int signal : kEndingSignals) {
    struct sigaction previous;
    if (::sigaction(signal, &action, &previous) != 0) continue;
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) {
      ::sigaction(signal, &previous, nullptr);
    }
  }
}

void choose_console_output() {
  struct stat info;
  bool regular = ::fstat(1, &info) == 0 && S_ISREG(info.st_mode);
  g_console_output = regular ? ConsoleOutput::Collected : ConsoleOutput::Direct;
  if (regular) catch_ending_signals();
}

// Writes out what is collected. The ending signals wait meanwhile: their
// handler would write the same bytes again.
void write_collected() {
  int32_t length = g_collected_length;
  if (length == 0) return;
  sigset_t saved;
  ::sigprocmask(SIG_BLOCK, &g_ending_signals, &saved);
  int32_t written = write_all(1, g_collected, length);
  int error = errno;
  g_collected_length = 0;
  ::sigprocmask(SIG_SETMASK, &saved, nullptr);
  if (written < length && g_collected_failure == 0) g_collected_failure = error != 0 ? error : EIO;
}

int32_t collect_console_output(const char* bytes, int32_t count) {
  if (g_collected_failure == 0 && count > kCollectedCapacity - g_collected_length) write_collected();
  if (g_collected_failure != 0) {
    errno = g_collected_failure;
    return 0;
  }
  if (count >= kCollectedCapacity) return write_all(1, bytes, count);
  int32_t length = g_collected_length;
  std::memcpy(g_collected + length, bytes, static_cast<size_t>(count));
  std::atomic_signal_fence(std::memory_order_release);
  g_collected_length = length + count;
  return count;
}

}  // namespace

int32_t write_bytes(int32_t handle, const char* bytes, int32_t count) {
  if (handle == 1) {
    if (g_console_output == ConsoleOutput::Undecided) choose_console_output();
    if (g_console_output == ConsoleOutput::Collected) return collect_console_output(bytes, count);
  } else if (handle == 2) {
    flush_console_output();
  }
  return write_all(handle, bytes, count);
}

int32_t write_failure_code(int error) {
  switch (error) {
    case ENOSPC:
    case EFBIG:
      return 6422;
    case EACCES:
    case EPERM:
    case EBADF:
    case EPIPE:
      return 6421;
    default:
      return 0;
  }
}

int32_t read_bytes(int32_t handle, char* bytes, int32_t count) {
  if (handle <= 2) flush_console_output();
  for (;;) {
    ssize_t n = ::read(handle, bytes, static_cast<size_t>(count));
    if (n < 0 && errno == EINTR) continue;
    return static_cast<int32_t>(n);
  }
}

bool is_terminal(int32_t handle) { return ::isatty(handle) == 1; }

bool stdin_is_terminal() {
  // Asked once: whether standard input is a terminal does not change while
  // the program runs, and console reads would otherwise ask on every line.
  static const bool terminal = is_terminal(0);
  return terminal;
}

namespace {

// Read-ahead of a redirected standard input.
constexpr int32_t kStdinBufferSize = 65536;
char g_stdin_buffer[kStdinBufferSize];
int32_t g_stdin_start = 0;
int32_t g_stdin_end = 0;
bool g_stdin_ended = false;

// Reads more of standard input; false at end of input or on failure
// (failure reported through *failed).
bool fill_stdin(bool* failed) {
  if (g_stdin_ended) return false;
  if (g_stdin_start > 0) {
    std::memmove(g_stdin_buffer, g_stdin_buffer + g_stdin_start, static_cast<size_t>(g_stdin_end - g_stdin_start));
    g_stdin_end -= g_stdin_start;
    g_stdin_start = 0;
  }
  if (g_stdin_end == kStdinBufferSize) return true;
  int32_t n = read_bytes(0, g_stdin_buffer + g_stdin_end, kStdinBufferSize - g_stdin_end);
  if (n < 0) {
    *failed = true;
    return false;
  }
  if (n == 0) {
    g_stdin_ended = true;
    return false;
  }
  g_stdin_end += n;
  return true;
}

}  // namespace

int32_t read_console_piece(char* out, int32_t capacity) {
  if (stdin_is_terminal()) return read_bytes(0, out, capacity);
  bool failed = false;
  for (;;) {
    int32_t available = g_stdin_end - g_stdin_start;
    const char* begin = g_stdin_buffer + g_stdin_start;
    int32_t limit = available < capacity ? available : capacity;
    const void* line_feed = std::memchr(begin, '\n', static_cast<size_t>(limit));
    int32_t take = -1;
    if (line_feed != nullptr) {
      take = static_cast<int32_t>(static_cast<const char*>(line_feed) - begin) + 1;
    } else if (available >= capacity) {
      take = capacity;
    } else if (!fill_stdin(&failed)) {
      if (failed) return -1;
      take = available;  // the input has ended: the last line has no line feed
    }
    if (take >= 0) {
      // fill_stdin may have moved the unread bytes to the front of the
      // buffer, so they are copied from where they are now.
      std::memcpy(out, g_stdin_buffer + g_stdin_start, static_cast<size_t>(take));
      g_stdin_start += take;
      return take;
    }
  }
}

void discard_console_line() {
  char c;
  if (stdin_is_terminal()) {
    while (read_bytes(0, &c, 1) == 1 && c != '\n') {
    }
    return;
  }
  while (read_console_piece(&c, 1) == 1 && c != '\n') {
  }
}

void write_report_bytes(const char* bytes, int32_t count) {
  int saved = errno;
  write_bytes(2, bytes, count);
  errno = saved;
}

void flush_console_output() {
  if (g_collected_length == 0) return;
  int saved = errno;
  write_collected();
  errno = saved;
}

bool console_output_collected() { return g_console_output == ConsoleOutput::Collected; }

void finish_console_output() {
  flush_console_output();
  if (g_console_output == ConsoleOutput::Collected) g_console_output = ConsoleOutput::Direct;
}

int take_console_write_failure() {
  int failure = g_collected_failure;
  g_collected_failure = 0;
  return failure;
}

void reserve_standard_descriptors() {
  // A descriptor closed at start-up would be the number the next open
  // returns: a data file would become the console input, or receive the
  // console output and the error reports. Opened the other way round, the
  // null device keeps the number and fails every transfer as a closed
  // descriptor does.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

void ignore_broken_pipe_signal() { ::signal(SIGPIPE, SIG_IGN); }

void set_command_line(int argc, char** argv) {
  g_argc = argc;
  g_argv = argv;
}

int command_line_count() { return g_argc; }

const char* command_line_argument(int index) {
  return (index >= 0 && index < g_argc && g_argv != nullptr) ? g_argv[index] : nullptr;
}

}  // namespace rt
