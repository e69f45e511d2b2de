// The workloads through our C interface, one statement per transfer as a
// compiled program would issue them.
//
//   ours_workloads w1|w2|w3|w3b|w4 N FILE   write N values to FILE
//   ours_workloads w5 N                     write N values to standard output
//   ours_workloads r1|r2 N FILE             read N values from FILE and print
//                                           their count and sum
//
// Files are connected by OPEN with only FILE given (a sequential formatted
// file) and closed by the runtime's termination at exit, so the run's time
// includes the last buffer written out.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "runtime.h"
#include "workload_values.h"

namespace {

constexpr int32_t kUnit = 10;

void open_file(const char* path) {
  const int32_t status = open_statement(kUnit, path, static_cast<int32_t>(std::strlen(path)), nullptr, 0, nullptr, 0,
                                        nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                        nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0);
  if (status != 0) {
    std::fprintf(stderr, "OPEN of %s failed: %d\n", path, status);
    std::exit(2);
  }
}

void check(int32_t status, int64_t i) {
  if (status != 0) {
    std::fprintf(stderr, "statement %" PRId64 " returned %d\n", i, status);
    std::exit(2);
  }
}

void write_real4_list(int32_t unit, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    io_begin_write(unit, nullptr, 0, nullptr, 0, 0);
    io_write_real4(workload::real4_value(static_cast<uint64_t>(i)));
    check(io_end_write(), i);
  }
}

// Four values per statement; a last statement may hold fewer.
void write_real4_list_by_four(int64_t n) {
  for (int64_t i = 0; i < n; i += 4) {
    io_begin_write(kUnit, nullptr, 0, nullptr, 0, 0);
    for (int64_t j = i; j < i + 4 && j < n; ++j) io_write_real4(workload::real4_value(static_cast<uint64_t>(j)));
    check(io_end_write(), i);
  }
}

template <typename Value>
void write_real8_formatted(const char* format, int64_t n, Value value) {
  const int32_t length = static_cast<int32_t>(std::strlen(format));
  for (int64_t i = 0; i < n; ++i) {
    io_begin_write(kUnit, format, length, nullptr, 0, 0);
    io_write_real8(value(static_cast<uint64_t>(i)));
    check(io_end_write(), i);
  }
}

void write_int4_list(int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    io_begin_write(kUnit, nullptr, 0, nullptr, 0, 0);
    io_write_int4(workload::int4_value(static_cast<uint64_t>(i)));
    check(io_end_write(), i);
  }
}

void read_real4_list(int64_t n) {
  double sum = 0;
  for (int64_t i = 0; i < n; ++i) {
    float x = 0;
    io_begin_read(kUnit, nullptr, 0, nullptr, 0, nullptr, 0);
    check(io_read_real4(&x), i);
    check(io_end_read(), i);
    sum += x;
  }
  std::printf("%" PRId64 " %a\n", n, sum);
}

void read_real8_formatted(int64_t n) {
  static const char kFormat[] = "(F15.0)";
  double sum = 0;
  for (int64_t i = 0; i < n; ++i) {
    double x = 0;
    io_begin_read(kUnit, kFormat, sizeof kFormat - 1, nullptr, 0, nullptr, 0);
    check(io_read_real8(&x), i);
    check(io_end_read(), i);
    sum += x;
  }
  std::printf("%" PRId64 " %a\n", n, sum);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s w1|w2|w3|w3b|w4|w5|r1|r2 N [FILE]\n", argv[0]);
    return 2;
  }
  const char* workload = argv[1];
  const int64_t n = workload::count_argument(argv[2]);
  const bool to_stdout = std::strcmp(workload, "w5") == 0;
  if (!to_stdout) {
    if (argc < 4) {
      std::fprintf(stderr, "%s needs a FILE\n", workload);
      return 2;
    }
    open_file(argv[3]);
  }
  if (std::strcmp(workload, "w1") == 0) {
    write_real4_list(kUnit, n);
  } else if (std::strcmp(workload, "w2") == 0) {
    write_real4_list_by_four(n);
  } else if (std::strcmp(workload, "w3") == 0) {
    write_real8_formatted("(ES15.7)", n, workload::real8_scientific_value);
  } else if (std::strcmp(workload, "w3b") == 0) {
    write_real8_formatted("(F12.4)", n, workload::real8_fixed_value);
  } else if (std::strcmp(workload, "w4") == 0) {
    write_int4_list(n);
  } else if (to_stdout) {
    write_real4_list(IO_DEFAULT_WRITE_UNIT, n);
  } else if (std::strcmp(workload, "r1") == 0) {
    read_real4_list(n);
  } else if (std::strcmp(workload, "r2") == 0) {
    read_real8_formatted(n);
  } else {
    std::fprintf(stderr, "unknown workload %s\n", workload);
    return 2;
  }
  return 0;
}
