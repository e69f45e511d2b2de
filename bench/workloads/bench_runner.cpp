// Runs one program and prints its wall time and peak memory:
//
//   bench_runner [-o FILE] PROGRAM ARGS...
//
// prints "WALL_NS MAXRSS_KIB CPU_NS" on standard output. The program's standard
// output goes to FILE (created or truncated) when -o is given, else to
// /dev/null; its standard error is passed through. The wall time runs from
// just before the fork to the moment the program has been reaped, so it
// includes the program's start-up and its exit handlers (where our runtime
// writes out the last buffer of every file); the peak memory is the resident
// set high-water mark that the kernel reports for the program alone, and
// the CPU time is its user plus system time (which, unlike the wall time,
// leaves out the time the program waited for a core on a busy machine).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

int64_t now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const char* output = "/dev/null";
  if (argc > 2 && std::strcmp(argv[1], "-o") == 0) {
    output = argv[2];
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: %s [-o FILE] PROGRAM ARGS...\n", argv[0]);
    return 2;
  }
  const int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    std::perror(output);
    return 2;
  }
  const int64_t start = now_ns();
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    ::dup2(out, 1);
    ::close(out);
    ::execv(argv[first], argv + first);
    std::perror(argv[first]);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) < 0) {
    std::perror("wait4");
    return 2;
  }
  const int64_t wall = now_ns() - start;
  ::close(out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[first], status);
    return 1;
  }
  const int64_t cpu = (int64_t{usage.ru_utime.tv_sec} + usage.ru_stime.tv_sec) * 1000000000 +
                      (int64_t{usage.ru_utime.tv_usec} + usage.ru_stime.tv_usec) * 1000;
  std::printf("%" PRId64 " %ld %" PRId64 "\n", wall, usage.ru_maxrss, cpu);
  return 0;
}
