#include "units/platform.h"

#include <errno.h>
#include <unistd.h>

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

void write_report_bytes(const char* bytes, int32_t count) {
  int saved = errno;
  write_bytes(2, bytes, count);
  errno = saved;
}

void flush_console_output() {}

void set_command_line(int argc, char** argv) {
  g_argc = argc;
  g_argv = argv;
}

int command_line_count() { return g_argc; }

const char* command_line_argument(int index) {
  return (index >= 0 && index < g_argc && g_argv != nullptr) ? g_argv[index] : nullptr;
}

}  // namespace rt
