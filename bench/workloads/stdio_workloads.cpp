// The C stdio baseline: the same bytes as our runtime, through a FILE with
// its default buffering. fprintf writes every record; where C has a
// conversion with our layout (ES15.7 is "%15.7E", an integer field "%12d")
// it is used as it is, otherwise the number text is laid out by hand from
// snprintf digits and printed with "%*s". Input lines come from fgets and
// are converted with strtod. No runtime is linked in.
//
//   stdio_workloads w1|w2|w3|w3b|w4 N FILE   write N values to FILE
//   stdio_workloads w5 N                     write N values to standard output
//   stdio_workloads r1|r2 N FILE             read N values from FILE and print
//                                            their count and sum
//
// "%15.7E" rounds the binary value once, ties to even, while our runtime
// rounds its 17-digit text half up: the two differ only for values within a
// few units of the 17th digit of a halfway point, which the W3 data has none
// of (the run compares the files).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "baseline_text.h"
#include "workload_values.h"

namespace {

struct PrintfSource {
  static int32_t scientific(double magnitude, int precision, char* out) {
    return std::snprintf(out, 48, "%.*e", precision, magnitude);
  }
  static int32_t fixed(double magnitude, int precision, char* out) {
    return std::snprintf(out, 400, "%.*f", precision, magnitude);
  }
};

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(2);
}

void write_real4_list(FILE* out, int64_t n, int width) {
  char text[48];
  for (int64_t i = 0; i < n; ++i) {
    const int32_t length =
        baseline::list_real4_text<PrintfSource>(workload::real4_value(static_cast<uint64_t>(i)), text);
    text[length] = '\0';
    std::fprintf(out, "%*s\r\n", width, text);
  }
}

void write_real4_list_by_four(FILE* out, int64_t n) {
  char text[4][48];
  for (int64_t i = 0; i < n; i += 4) {
    const int64_t count = n - i < 4 ? n - i : 4;
    for (int64_t j = 0; j < count; ++j) {
      const int32_t length =
          baseline::list_real4_text<PrintfSource>(workload::real4_value(static_cast<uint64_t>(i + j)), text[j]);
      text[j][length] = '\0';
    }
    if (count == 4) {
      std::fprintf(out, "%16s%16s%16s%16s\r\n", text[0], text[1], text[2], text[3]);
    } else {
      for (int64_t j = 0; j < count; ++j) std::fprintf(out, "%16s", text[j]);
      std::fputs("\r\n", out);
    }
  }
}

void write_scientific(FILE* out, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    std::fprintf(out, "%15.7E\r\n", workload::real8_scientific_value(static_cast<uint64_t>(i)));
}

void write_fixed(FILE* out, int64_t n) {
  char text[400];
  for (int64_t i = 0; i < n; ++i) {
    const int32_t length =
        baseline::fixed_text<PrintfSource>(workload::real8_fixed_value(static_cast<uint64_t>(i)), 4, text);
    if (length > 12) {
      std::fputs("************\r\n", out);
    } else {
      text[length] = '\0';
      std::fprintf(out, "%12s\r\n", text);
    }
  }
}

void write_int4_list(FILE* out, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    std::fprintf(out, " %11" PRId32 "\r\n", workload::int4_value(static_cast<uint64_t>(i)));
}

// The first value of each line, as a list-directed READ of one item takes
// it (strtod skips the leading blanks).
void read_real4_list(FILE* in, int64_t n) {
  char line[256];
  double sum = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (std::fgets(line, sizeof line, in) == nullptr) {
      std::fprintf(stderr, "end of file at line %" PRId64 "\n", i);
      std::exit(2);
    }
    char* end;
    const double value = std::strtod(line, &end);
    if (end == line) {
      std::fprintf(stderr, "invalid value in line %" PRId64 "\n", i);
      std::exit(2);
    }
    sum += static_cast<float>(value);
  }
  std::printf("%" PRId64 " %a\n", n, sum);
}

// The 15-column field at the start of each line.
void read_real8_fields(FILE* in, int64_t n) {
  char line[256];
  double sum = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (std::fgets(line, sizeof line, in) == nullptr) {
      std::fprintf(stderr, "end of file at line %" PRId64 "\n", i);
      std::exit(2);
    }
    if (std::strlen(line) > 15) line[15] = '\0';
    sum += std::strtod(line, nullptr);
  }
  std::printf("%" PRId64 " %a\n", n, sum);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s w1|w2|w3|w3b|w4|w5|r1|r2 N [FILE]\n", argv[0]);
    return 2;
  }
  const std::string_view workload = argv[1];
  const int64_t n = workload::count_argument(argv[2]);
  if (workload == "w5") {
    write_real4_list(stdout, n, 15);
    return 0;
  }
  if (argc < 4) {
    std::fprintf(stderr, "%s needs a FILE\n", argv[1]);
    return 2;
  }
  const bool reading = workload == "r1" || workload == "r2";
  FILE* file = std::fopen(argv[3], reading ? "rb" : "wb");
  if (file == nullptr) fail(argv[3]);
  if (workload == "r1") {
    read_real4_list(file, n);
  } else if (workload == "r2") {
    read_real8_fields(file, n);
  } else if (workload == "w1") {
    write_real4_list(file, n, 16);
  } else if (workload == "w2") {
    write_real4_list_by_four(file, n);
  } else if (workload == "w3") {
    write_scientific(file, n);
  } else if (workload == "w3b") {
    write_fixed(file, n);
  } else if (workload == "w4") {
    write_int4_list(file, n);
  } else {
    std::fprintf(stderr, "unknown workload %s\n", argv[1]);
    return 2;
  }
  if (std::fclose(file) != 0) fail("fclose");
  return 0;
}
