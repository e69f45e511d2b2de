// A program that connects a file, writes records to it and to the console,
// and then leaves by the exit path named by its first argument:
//
//   normal       main returns 0
//   read_error   a list-directed READ of an integer meets what standard
//                input holds (the test feeds a word): a run-time error
//   check_error  a failed compiled-in check (integer arithmetic overflow)
//   math_trap    a floating-point division by zero in the program's own code
//   close_error  a second unit on the full device "/dev/full" holds a record
//                that the final closing cannot write
//   close_error_first  the same with the full device connected first, so
//                the data file is closed after the failure
//
// Whatever the path, the data file must hold every record written before the
// exit and the console line must be ended. Only the public header is used,
// as a program built on the library would.
#include "runtime.h"

namespace {

constexpr int32_t kDataUnit = 1;
constexpr int32_t kFullUnit = 2;
// More than one 64 KiB buffer of a file's records, so part of the records
// has gone to the file before the exit and the rest is still in the buffer.
constexpr int32_t kRecordCount = 6000;

bool same_text(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

void open_named(int32_t unit, const char* name, int32_t length) {
  open_statement(unit, name, length, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0,
                 nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0);
}

void write_text(int32_t unit, const char* text, int32_t length) {
  io_begin_write(unit, nullptr, 0, nullptr, 0, 0);
  io_write_char(text, length);
  io_end_write();
}

void write_records() {
  char text[] = "record 0000";
  for (int32_t i = 1; i <= kRecordCount; ++i) {
    text[7] = static_cast<char>('0' + i / 1000);
    text[8] = static_cast<char>('0' + i / 100 % 10);
    text[9] = static_cast<char>('0' + i / 10 % 10);
    text[10] = static_cast<char>('0' + i % 10);
    write_text(kDataUnit, text, 11);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "normal";
  bool full_first = same_text(path, "close_error_first");
  if (full_first) open_named(kFullUnit, "/dev/full", 9);
  open_named(kDataUnit, "records.dat", 11);
  if (same_text(path, "close_error")) open_named(kFullUnit, "/dev/full", 9);
  if (full_first || same_text(path, "close_error")) write_text(kFullUnit, "lost", 4);
  write_text(IO_DEFAULT_WRITE_UNIT, "starting", 8);
  write_records();
  write_text(IO_DEFAULT_WRITE_UNIT, "records written", 15);

  if (same_text(path, "read_error")) {
    int32_t value = 0;
    io_begin_read(IO_DEFAULT_READ_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
    io_read_int4(&value);
    io_end_read();
  } else if (same_text(path, "check_error")) {
    check_integer_overflow();
  } else if (same_text(path, "math_trap")) {
    volatile float numerator = 1.0f;
    volatile float zero = 0.0f;
    volatile float quotient = numerator / zero;
    (void)quotient;
  }
  // Reached on the normal path (and on close_error, whose failure comes at
  // the final closing); the other paths have ended the process by now.
  return 0;
}
