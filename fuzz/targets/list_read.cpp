// List-directed input of a fixed mix of item types from arbitrary file
// contents. The first byte chooses the options (non-advancing READs, a SIZE=
// variable, BLANK='ZERO', PAD='NO', DELIM on the unit); the rest is the file.
// READ statements that handle errors, end of file and end of record run
// until one says end of file.
#include <cstdint>
#include <string>

#include "harness.h"
#include "runtime.h"

namespace {

constexpr int32_t kUnit = 10;
constexpr int32_t kFlags = IO_READ_HANDLES_ERRORS | IO_READ_HANDLES_END | IO_READ_HANDLES_EOR;

struct Items {
  int8_t i1;
  int16_t i2;
  int32_t i4;
  int32_t l4;
  float r4;
  double r8;
  ComplexSingle x8;
  ComplexDouble x16;
  char c1[1];
  char c7[7];
  char c300[300];
};

// One READ of every item; returns the first non-zero status of its calls.
int32_t read_statement(bool non_advancing, bool size_variable) {
  Items items{};
  int32_t size = 0;
  int32_t status = io_begin_read(kUnit, nullptr, 0, non_advancing ? "NO" : nullptr, non_advancing ? 2 : 0,
                                 size_variable && non_advancing ? &size : nullptr, kFlags);
  int32_t first = status;
  auto note = [&first](int32_t s) {
    if (first == 0) first = s;
  };
  note(io_read_int1(&items.i1));
  note(io_read_int2(&items.i2));
  note(io_read_int4(&items.i4));
  note(io_read_log4(&items.l4));
  note(io_read_real4(&items.r4));
  note(io_read_real8(&items.r8));
  note(io_read_complex8(&items.x8));
  note(io_read_complex16(&items.x16));
  note(io_read_char(items.c1, sizeof items.c1));
  note(io_read_char(items.c7, sizeof items.c7));
  note(io_read_char(items.c300, sizeof items.c300));
  note(io_end_read());
  return first;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialize("list_read");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t options = data[0];
  fuzz::write_scratch_file("input.txt", data + 1, size - 1);
  const std::string path = fuzz::scratch_directory() + "/input.txt";
  const bool non_advancing = (options & 1) != 0;
  const bool size_variable = (options & 2) != 0;
  const char* blank = (options & 4) != 0 ? "ZERO" : "NULL";
  const char* pad = (options & 8) != 0 ? "NO" : "YES";
  const char* delim = (options & 16) != 0 ? "QUOTE" : nullptr;

  {
    fuzz::TrapWindow traps;
    try {
      int32_t opened = open_statement(kUnit, path.data(), static_cast<int32_t>(path.size()), "OLD", 3, nullptr, 0,
                                      nullptr, 0, nullptr, blank, 4, nullptr, 0, "READ", 4, delim, delim ? 5 : 0, pad,
                                      static_cast<int32_t>(std::char_traits<char>::length(pad)), nullptr, nullptr, 0,
                                      nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 1);
      if (opened != 0) fuzz::fail("the input file could not be opened");
      // Every READ takes at least one byte or a record end, so the file runs
      // out after at most size + 1 of them; a non-advancing READ of null
      // values can stand still, which is a program's loop, not the
      // library's. Past 64 statements a long input adds little but time.
      const size_t limit = size + 8 < 64 ? size + 8 : 64;
      for (size_t n = 0; n < limit; ++n) {
        if (read_statement(non_advancing, size_variable) == -1) break;
      }
    } catch (const fuzz::ReportEscape&) {
      // A report the statement flags did not keep back; the statement is
      // tidied below.
    }
  }
  fuzz::reset_library_state();
  fuzz::close_unit_number(kUnit, 2);
  return 0;
}
