// The format compiler and interpreter on output: WRITE statements with an
// arbitrary format text and arbitrary items, to a unit connected to
// /dev/null. The first byte chooses the options; the bytes up to the first
// zero byte are the format; each item then takes a type byte and its value
// bytes (a character item a length byte and its characters).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "runtime.h"

namespace {

// Unit number shared by the OPEN, both WRITE statements and the closing call at the end of each
// run.
constexpr int32_t kUnit = 12;
// Caps the item list at 32: read_items stops there even if bytes remain, and the leftover bytes
// are ignored.
constexpr size_t kMaxItems = 32;

enum class Kind : uint8_t { Int1, Int2, Int4, Log1, Log2, Log4, Real4, Real8, Complex8, Complex16, Char, CharFixed };
// Must equal the number of Kind enumerators so the modulo in read_items maps every type byte to a
// real kind; a byte of 25 gives 25 % 12 = 1, Int2.
constexpr uint8_t kKindCount = 12;

// One value slot per kind family: integer for integers and logicals, r4 for Real4 (first element
// only) and Complex8, r8 for Real8 and Complex16, text for both character kinds.
struct Item {
  Kind kind = Kind::Int4;
  int32_t integer = 0;
  float r4[2] = {};
  double r8[2] = {};
  std::string text;
};

// With the traps on, as a program runs, a WRITE never sees an infinity or a
// NaN: the arithmetic that would make one traps first. Those values are
// only written with the traps masked.
float finite_or(float v, bool any) { return any || std::isfinite(v) ? v : 1.5f; }
// Same rule for doubles: without `any` a non-finite value becomes -2.5, so a WRITE under traps
// only sees finite reals.
double finite_or(double v, bool any) { return any || std::isfinite(v) ? v : -2.5; }

// Reads items until the input runs out or kMaxItems is reached; each starts with a type byte and
// then reads that kind's value bytes.
std::vector<Item> read_items(fuzz::ByteReader& in, bool any_value) {
  std::vector<Item> items;
  while (!in.empty() && items.size() < kMaxItems) {
    Item item;
    item.kind = static_cast<Kind>(in.u8() % kKindCount);
    switch (item.kind) {
      case Kind::Int1:
      case Kind::Log1:
        item.integer = static_cast<int8_t>(in.u8());
        break;
      case Kind::Int2:
      case Kind::Log2:
        // The cast sign-extends, so the bytes giving 0xFFFF store -1.
        item.integer = static_cast<int16_t>(in.u16());
        break;
      case Kind::Int4:
      case Kind::Log4:
        item.integer = in.i32();
        break;
      case Kind::Real4:
      case Kind::Complex8:
        for (float& v : item.r4) {
          uint32_t bits = in.u32();
          std::memcpy(&v, &bits, sizeof v);
          v = finite_or(v, any_value);
        }
        break;
      case Kind::Real8:
      case Kind::Complex16:
        for (double& v : item.r8) {
          uint64_t bits = in.u64();
          std::memcpy(&v, &bits, sizeof v);
          v = finite_or(v, any_value);
        }
        break;
      case Kind::Char:
      case Kind::CharFixed: {
        // The length byte asks for up to 255 characters, but the loop stops when the input ends,
        // so the text can be shorter than asked.
        size_t length = in.u8();
        for (size_t i = 0; i < length && !in.empty(); ++i) item.text.push_back(static_cast<char>(in.u8()));
        break;
      }
    }
    items.push_back(item);
  }
  return items;
}

int32_t write_item(const Item& item) {
  switch (item.kind) {
    case Kind::Int1:
      return io_write_int1(item.integer);
    case Kind::Int2:
      return io_write_int2(item.integer);
    case Kind::Int4:
      return io_write_int4(item.integer);
    case Kind::Log1:
      return io_write_log1(static_cast<int8_t>(item.integer));
    case Kind::Log2:
      return io_write_log2(static_cast<int16_t>(item.integer));
    case Kind::Log4:
      return io_write_log4(item.integer);
    case Kind::Real4:
      return io_write_real4(item.r4[0]);
    case Kind::Real8:
      return io_write_real8(item.r8[0]);
    case Kind::Complex8:
      return io_write_complex8(ComplexSingle{item.r4[0], item.r4[1]});
    case Kind::Complex16:
      return io_write_complex16(ComplexDouble{item.r8[0], item.r8[1]});
    case Kind::Char:
      return io_write_char(item.text.data(), static_cast<int32_t>(item.text.size()));
    case Kind::CharFixed:
      return io_write_char_fixed(item.text.data(), static_cast<int32_t>(item.text.size()));
  }
  // Each enumerator returns inside the switch, and read_items only makes in-range kinds, so this
  // is not reached for them.
  return 0;
}

// A null format gives a list-directed statement. Every item is still passed after a failure, but
// the first nonzero status is kept and wins over the end status; `count` limits how many items are
// written.
int32_t write_statement(const std::string* format, bool non_advancing, const std::vector<Item>& items, size_t count) {
  int32_t status =
      io_begin_write(kUnit, format ? format->data() : nullptr, format ? static_cast<int32_t>(format->size()) : 0,
                     non_advancing ? "NO" : nullptr, non_advancing ? 2 : 0, IO_WRITE_HANDLES_ERRORS);
  for (size_t i = 0; i < count && i < items.size(); ++i) {
    int32_t s = write_item(items[i]);
    if (status == 0) status = s;
  }
  int32_t end = io_end_write();
  return status != 0 ? status : end;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialize("formatted_write");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ByteReader in(data, size);
  const uint8_t options = in.u8();
  const bool list_directed = (options & 1) != 0;
  const bool non_advancing = (options & 2) != 0;
  const char* control = (options & 4) != 0 ? "KORVEN" : "LIST";
  const bool traps_masked = (options & 8) != 0;
  const char* delim = (options & 16) != 0 ? "APOSTROPHE" : nullptr;
  const bool twice = (options & 32) != 0;
  const std::string format = in.until(0);
  const std::vector<Item> items = read_items(in, traps_masked);
  // Unbounded repeat counts are dropped before opening the unit, after the items are parsed.
  if (!fuzz::format_repeats_bounded(format, 100000)) return 0;

  {
    // Traps stay on unless option 8 masked them, matching how finite_or filtered the reals.
    fuzz::TrapWindow traps(!traps_masked);
    try {
      static const char kPath[] = "/dev/null";
      // The DELIM length 10 is the length of "APOSTROPHE", the only delimiter value used here.
      int32_t opened =
          open_statement(kUnit, kPath, sizeof kPath - 1, "OLD", 3, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr,
                         0, "WRITE", 5, delim, delim ? 10 : 0, nullptr, 0, nullptr, control,
                         static_cast<int32_t>(std::strlen(control)), nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 1);
      if (opened != 0) fuzz::fail("/dev/null could not be opened");
      // Under the list-directed option the format text is parsed from the input but never used.
      const std::string* f = list_directed ? nullptr : &format;
      write_statement(f, non_advancing, items, items.size());
      // The repeat statement is always advancing and writes at most the first two items.
      if (twice) write_statement(f, false, items, 2);
    } catch (const fuzz::ReportEscape&) {
    }
  }
  // Library state is reset before the unit is closed, on every path through the block above.
  fuzz::reset_library_state();
  fuzz::close_unit_number(kUnit, 2);
  return 0;
}
