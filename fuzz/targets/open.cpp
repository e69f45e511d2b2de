// OPEN with arbitrary specifier texts, in a scratch directory that is
// emptied after every input. Each input is up to three OPENs: two bytes say
// which of the sixteen specifiers are given, one byte picks the unit, and
// each given character specifier is the text up to the next zero byte. A
// connected unit gets one WRITE, a REWIND and one READ; at the end every
// unit is closed with a disposition the input chooses.
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "runtime.h"

namespace {

// Ordinary units, the console's numbers, and numbers beyond the legal range.
constexpr int32_t kUnits[] = {1, 2, 3, 10, 0, 5, 6, -1, -32767, 32767, 32768, -40000};

struct Text {
  bool given = false;
  std::string text;
  const char* data() const { return given ? text.data() : nullptr; }
  int32_t length() const { return given ? static_cast<int32_t>(text.size()) : 0; }
};

// RECL and BUFFERSIZE: any value, except that large positive ones are cut
// below 64 KiB: a real program may ask for 2 GiB, but allocating it here
// would only exhaust the fuzzer's memory.
int32_t size_value(fuzz::ByteReader& in) {
  int32_t v = in.i32();
  return v > 65536 ? v % 65536 : v;
}

Text text_specifier(fuzz::ByteReader& in, bool given, bool file_name) {
  Text t;
  t.given = given;
  if (!given) return t;
  t.text = in.until(0);
  // File names stay inside the scratch directory: no path separators.
  if (file_name) {
    for (char& c : t.text) {
      if (c == '/') c = '_';
    }
  }
  return t;
}

void exercise(int32_t unit) {
  int32_t value = 0;
  char text[8];
  if (io_begin_write(unit, nullptr, 0, nullptr, 0, IO_WRITE_HANDLES_ERRORS) == 0) {
    io_write_char("zapis", 5);
    io_write_int4(42);
  }
  io_end_write();
  rewind_statement(unit, -1);
  io_begin_read(unit, nullptr, 0, nullptr, 0, nullptr,
                IO_READ_HANDLES_ERRORS | IO_READ_HANDLES_END | IO_READ_HANDLES_EOR);
  io_read_char(text, sizeof text);
  io_read_int4(&value);
  io_end_read();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialize("open");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ByteReader in(data, size);
  std::vector<int32_t> units;
  {
    fuzz::InScratch scratch;
    fuzz::TrapWindow traps;
    for (int n = 0; n < 3 && !in.empty(); ++n) {
      const uint16_t given = in.u16();
      const int32_t unit = kUnits[in.u8() % (sizeof kUnits / sizeof kUnits[0])];
      auto bit = [given](int i) { return (given >> i & 1) != 0; };
      const Text file = text_specifier(in, bit(0), true);
      const Text status = text_specifier(in, bit(1), false);
      const Text access = text_specifier(in, bit(2), false);
      const Text form = text_specifier(in, bit(3), false);
      const int32_t recl = bit(4) ? size_value(in) : 0;
      const Text blank = text_specifier(in, bit(5), false);
      const Text position = text_specifier(in, bit(6), false);
      const Text action = text_specifier(in, bit(7), false);
      const Text delim = text_specifier(in, bit(8), false);
      const Text pad = text_specifier(in, bit(9), false);
      const int32_t buffer_size = bit(10) ? size_value(in) : 0;
      const Text control = text_specifier(in, bit(11), false);
      const int32_t iofocus = bit(12) ? in.i32() : 0;
      const Text mode = text_specifier(in, bit(13), false);
      const Text share = text_specifier(in, bit(14), false);
      const Text title = text_specifier(in, bit(15), false);
      try {
        const int32_t status_code = open_statement(
            unit, file.data(), file.length(), status.data(), status.length(), access.data(), access.length(),
            form.data(), form.length(), bit(4) ? &recl : nullptr, blank.data(), blank.length(), position.data(),
            position.length(), action.data(), action.length(), delim.data(), delim.length(), pad.data(), pad.length(),
            bit(10) ? &buffer_size : nullptr, control.data(), control.length(), bit(12) ? &iofocus : nullptr,
            mode.data(), mode.length(), share.data(), share.length(), title.data(), title.length(), 1);
        if (status_code == 0) {
          units.push_back(unit);
          exercise(unit);
        }
      } catch (const fuzz::ReportEscape&) {
      }
      fuzz::reset_library_state();
    }
    for (int32_t unit : units) fuzz::close_unit_number(unit, in.u8() % 3);
    fuzz::close_all_units();
  }
  fuzz::empty_scratch_directory();
  return 0;
}
