// The practical limit: the same bytes as our runtime, converted with
// std::to_chars / std::from_chars and moved through a 64 KiB buffer with
// plain write and read calls. No runtime is linked in.
//
//   limit_workloads w1|w2|w3|w3b|w4 N FILE   write N values to FILE
//   limit_workloads w5 N                     write N values to standard output
//   limit_workloads r1|r2 N FILE             read N values from FILE and print
//                                            their count and sum
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "baseline_text.h"
#include "workload_values.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kLongestRecord = 128;

struct CharsSource {
  static int32_t scientific(double magnitude, int precision, char* out) {
    return static_cast<int32_t>(std::to_chars(out, out + 48, magnitude, std::chars_format::scientific, precision).ptr -
                                out);
  }
  static int32_t fixed(double magnitude, int precision, char* out) {
    return static_cast<int32_t>(std::to_chars(out, out + 400, magnitude, std::chars_format::fixed, precision).ptr -
                                out);
  }
};

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(2);
}

class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  ~Output() { flush(); }

  // Room for one record.
  char* reserve() {
    if (used_ + kLongestRecord > kBufferSize) flush();
    return buffer_ + used_;
  }
  void commit(char* end) { used_ = static_cast<size_t>(end - buffer_); }

  void flush() {
    size_t done = 0;
    while (done < used_) {
      const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
      if (n <= 0) fail("write");
      done += static_cast<size_t>(n);
    }
    used_ = 0;
  }

 private:
  int fd_;
  size_t used_ = 0;
  char buffer_[kBufferSize];
};

// text right-justified in width columns (never cut), as the runtime's
// pending blanks place it.
char* place(const char* text, int32_t length, int32_t width, char* out) {
  for (int32_t i = length; i < width; ++i) *out++ = ' ';
  std::memcpy(out, text, static_cast<size_t>(length));
  return out + length;
}

char* line_end(char* out) {
  out[0] = '\r';
  out[1] = '\n';
  return out + 2;
}

// One list-directed Real4 field after the separator or the leading blank.
char* real4_field(float value, char* out) {
  char text[48];
  return place(text, baseline::list_real4_text<CharsSource>(value, text), 16, out);
}

void write_real4_list(Output& out, int64_t n, bool leading_blank) {
  for (int64_t i = 0; i < n; ++i) {
    char* p = out.reserve();
    const float value = workload::real4_value(static_cast<uint64_t>(i));
    // On the console the record's leading blank is its carriage control.
    if (leading_blank) {
      p = real4_field(value, p);
    } else {
      char text[48];
      p = place(text, baseline::list_real4_text<CharsSource>(value, text), 15, p);
    }
    out.commit(line_end(p));
  }
}

void write_real4_list_by_four(Output& out, int64_t n) {
  for (int64_t i = 0; i < n; i += 4) {
    char* p = out.reserve();
    for (int64_t j = i; j < i + 4 && j < n; ++j) p = real4_field(workload::real4_value(static_cast<uint64_t>(j)), p);
    out.commit(line_end(p));
  }
}

void write_asterisks(int32_t width, char*& p) {
  for (int32_t i = 0; i < width; ++i) *p++ = '*';
}

void write_scientific(Output& out, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    char* p = out.reserve();
    char text[48];
    const int32_t length =
        baseline::scientific_text<CharsSource>(workload::real8_scientific_value(static_cast<uint64_t>(i)), 7, text);
    if (length > 15) {
      write_asterisks(15, p);
    } else {
      p = place(text, length, 15, p);
    }
    out.commit(line_end(p));
  }
}

void write_fixed(Output& out, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    char* p = out.reserve();
    char text[400];
    const int32_t length =
        baseline::fixed_text<CharsSource>(workload::real8_fixed_value(static_cast<uint64_t>(i)), 4, text);
    if (length > 12) {
      write_asterisks(12, p);
    } else {
      p = place(text, length, 12, p);
    }
    out.commit(line_end(p));
  }
}

void write_int4_list(Output& out, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    char* p = out.reserve();
    char text[16];
    const char* end = std::to_chars(text, text + sizeof text, workload::int4_value(static_cast<uint64_t>(i))).ptr;
    p = place(text, static_cast<int32_t>(end - text), 12, p);
    out.commit(line_end(p));
  }
}

// Records from a file through a 64 KiB buffer; a record cut by the end of
// the buffer is moved to its front before the next read.
class Input {
 public:
  explicit Input(int fd) : fd_(fd) {}

  // The next record without its line feed; false at end of file.
  bool next_record(const char*& begin, const char*& end) {
    for (;;) {
      const char* newline = static_cast<const char*>(std::memchr(buffer_ + start_, '\n', filled_ - start_));
      if (newline != nullptr) {
        begin = buffer_ + start_;
        end = newline;
        start_ = static_cast<size_t>(newline - buffer_) + 1;
        return true;
      }
      std::memmove(buffer_, buffer_ + start_, filled_ - start_);
      filled_ -= start_;
      start_ = 0;
      const ssize_t n = ::read(fd_, buffer_ + filled_, kBufferSize - filled_);
      if (n < 0) fail("read");
      if (n == 0) {
        if (filled_ == 0) return false;
        // A last line without its line end is still a record.
        begin = buffer_;
        end = buffer_ + filled_;
        start_ = filled_;
        return true;
      }
      filled_ += static_cast<size_t>(n);
    }
  }

 private:
  int fd_;
  size_t start_ = 0, filled_ = 0;
  char buffer_[kBufferSize];
};

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/' || c == '\r' || c == '\n'; }

// The first value of each record, as a list-directed READ of one item
// takes it; the rest of the record is skipped.
void read_real4_list(Input& in, int64_t n) {
  double sum = 0;
  for (int64_t i = 0; i < n; ++i) {
    const char *p, *end;
    if (!in.next_record(p, end)) {
      std::fprintf(stderr, "end of file at record %" PRId64 "\n", i);
      std::exit(2);
    }
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    const char* token_end = p;
    while (token_end < end && !is_separator(*token_end)) ++token_end;
    double value = 0;
    if (std::from_chars(p, token_end, value).ptr != token_end) {
      std::fprintf(stderr, "invalid value in record %" PRId64 "\n", i);
      std::exit(2);
    }
    sum += static_cast<float>(value);
  }
  std::printf("%" PRId64 " %a\n", n, sum);
}

// The 15-column field at the start of each record; blanks in it are
// ignored, and the value carries its own decimal point.
void read_real8_fields(Input& in, int64_t n) {
  double sum = 0;
  for (int64_t i = 0; i < n; ++i) {
    const char *p, *end;
    if (!in.next_record(p, end)) {
      std::fprintf(stderr, "end of file at record %" PRId64 "\n", i);
      std::exit(2);
    }
    if (end - p > 15) end = p + 15;
    if (end > p && end[-1] == '\r') --end;
    while (p < end && *p == ' ') ++p;
    while (end > p && end[-1] == ' ') --end;
    double value = 0;
    if (p < end && std::from_chars(p, end, value).ptr != end) {
      std::fprintf(stderr, "invalid field in record %" PRId64 "\n", i);
      std::exit(2);
    }
    sum += value;
  }
  std::printf("%" PRId64 " %a\n", n, sum);
}

int open_output(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) fail(path);
  return fd;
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
    Output out(1);
    write_real4_list(out, n, false);
    return 0;
  }
  if (argc < 4) {
    std::fprintf(stderr, "%s needs a FILE\n", argv[1]);
    return 2;
  }
  if (workload == "r1" || workload == "r2") {
    const int fd = ::open(argv[3], O_RDONLY);
    if (fd < 0) fail(argv[3]);
    static Input in(fd);
    if (workload == "r1") {
      read_real4_list(in, n);
    } else {
      read_real8_fields(in, n);
    }
    ::close(fd);
    return 0;
  }
  const int fd = open_output(argv[3]);
  {
    static Output out(fd);
    if (workload == "w1") {
      write_real4_list(out, n, true);
    } else if (workload == "w2") {
      write_real4_list_by_four(out, n);
    } else if (workload == "w3") {
      write_scientific(out, n);
    } else if (workload == "w3b") {
      write_fixed(out, n);
    } else if (workload == "w4") {
      write_int4_list(out, n);
    } else {
      std::fprintf(stderr, "unknown workload %s\n", argv[1]);
      return 2;
    }
    out.flush();
  }
  if (::close(fd) != 0) fail("close");
  return 0;
}
