// Formatted input under arbitrary format texts. The first byte chooses the
// options (non-advancing, a SIZE= variable, BLANK='ZERO', PAD='NO'); the
// bytes up to the first zero byte are the format, the rest is the file.
// READ statements of several item types, handling errors, end of file and
// end of record, run until one says end of file.
#include <cstdint>
#include <string>

#include "harness.h"
#include "runtime.h"

namespace {

constexpr int32_t kUnit = 11;
constexpr int32_t kFlags = IO_READ_HANDLES_ERRORS | IO_READ_HANDLES_END | IO_READ_HANDLES_EOR;

struct Items {
  int32_t i4;
  float r4;
  char a10[10];
  int32_t l4;
  double r8;
  ComplexSingle x8;
  int8_t i1;
  int16_t i2;
  ComplexDouble x16;
  char c1[1];
  int8_t l1;
};

int32_t read_statement(const std::string& format, bool non_advancing, bool size_variable) {
  Items items{};
  int32_t size = 0;
  int32_t status =
      io_begin_read(kUnit, format.data(), static_cast<int32_t>(format.size()), non_advancing ? "no " : nullptr,
                    non_advancing ? 3 : 0, size_variable && non_advancing ? &size : nullptr, kFlags);
  int32_t first = status;
  auto note = [&first](int32_t s) {
    if (first == 0) first = s;
  };
  note(io_read_int4(&items.i4));
  note(io_read_real4(&items.r4));
  note(io_read_char(items.a10, sizeof items.a10));
  note(io_read_log4(&items.l4));
  note(io_read_real8(&items.r8));
  note(io_read_complex8(&items.x8));
  note(io_read_int1(&items.i1));
  note(io_read_int2(&items.i2));
  note(io_read_complex16(&items.x16));
  note(io_read_char(items.c1, sizeof items.c1));
  note(io_read_log1(&items.l1));
  note(io_end_read());
  return first;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialize("formatted_read");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ByteReader in(data, size);
  const uint8_t options = in.u8();
  const std::string format = in.until(0);
  const std::string record = in.rest();
  if (!fuzz::format_repeats_bounded(format, 100000)) return 0;
  fuzz::write_scratch_file("input.txt", reinterpret_cast<const uint8_t*>(record.data()), record.size());
  const std::string path = fuzz::scratch_directory() + "/input.txt";
  const bool non_advancing = (options & 1) != 0;
  const bool size_variable = (options & 2) != 0;
  const char* blank = (options & 4) != 0 ? "ZERO" : "NULL";
  const char* pad = (options & 8) != 0 ? "NO " : "YES";

  {
    fuzz::TrapWindow traps;
    try {
      int32_t opened = open_statement(kUnit, path.data(), static_cast<int32_t>(path.size()), "OLD", 3, nullptr, 0,
                                      nullptr, 0, nullptr, blank, 4, nullptr, 0, "READ", 4, nullptr, 0, pad, 3, nullptr,
                                      nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 1);
      if (opened != 0) fuzz::fail("the input file could not be opened");
      // An advancing READ takes at least one record; a non-advancing one
      // under a format that reads nothing may stand still, which would be
      // the program's loop, not the library's. Past 64 statements a long
      // input adds little but time.
      const size_t limit = record.size() + 8 < 64 ? record.size() + 8 : 64;
      for (size_t n = 0; n < limit; ++n) {
        if (read_statement(format, non_advancing, size_variable) == -1) break;
      }
    } catch (const fuzz::ReportEscape&) {
    }
  }
  fuzz::reset_library_state();
  fuzz::close_unit_number(kUnit, 2);
  return 0;
}
