#include "units/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace rt {

namespace {
int g_argc = 0;
char** g_argv = nullptr;
}  // namespace

int32_t write_bytes(int32_t handle, const char* bytes, int32_t count) {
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

int32_t read_bytes(int32_t handle, char* bytes, int32_t count) {
  for (;;) {
    ssize_t n = ::read(handle, bytes, static_cast<size_t>(count));
    if (n < 0 && errno == EINTR) continue;
    return static_cast<int32_t>(n);
  }
}

bool is_terminal(int32_t handle) { return ::isatty(handle) == 1; }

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
  if (is_terminal(0)) return read_bytes(0, out, capacity);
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
      std::memcpy(out, begin, static_cast<size_t>(take));
      g_stdin_start += take;
      return take;
    }
  }
}

void discard_console_line() {
  char c;
  if (is_terminal(0)) {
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

void flush_console_output() {}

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
