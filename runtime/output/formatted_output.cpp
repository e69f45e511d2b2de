#include "output/formatted_output.h"

#include <cstring>

#include "core/interpreter.h"
#include "errors/raise.h"
#include "output/format_interpreter.h"
#include "output/number_text.h"
#include "output/output_engines.h"
#include "output/radix_digits.h"
#include "output/record_output.h"
#include "units/unit_table.h"

namespace rt {
namespace {

// Z, B and O: the field width is capped at 520 and the digits at 260.
constexpr int32_t kRadixWidthCap = 520;
constexpr int32_t kRadixDigitCap = 260;

// Asterisk fields are appended in chunks of this many, so a field of any
// width needs no buffer of its size.
constexpr int32_t kAsteriskChunk = 64;
constexpr char kAsterisks[kAsteriskChunk + 1] = "****************************************************************";
static_assert(sizeof kAsterisks == kAsteriskChunk + 1);

// Places `blanks` blanks and then n characters of text in the record, as one
// append. The blanks belong to the field (they overwrite in a positioned
// record), unlike a skip. A record never grows past the 32-bit column range:
// blanks or text beyond it are dropped. Nothing at all is appended for an
// empty field, so a skip before it stays a skip.
void place(int64_t blanks, const char* text, int64_t n) {
  int64_t room = kMaxRecordColumns - output_column();
  if (blanks > room) blanks = room;
  room -= blanks;
  if (n > room) n = room;
  if (blanks + n <= 0) return;
  g_output.pending_blanks += static_cast<int32_t>(blanks);
  append_text(static_cast<int32_t>(n), text);
}

void place_asterisks(int32_t width) {
  while (width > 0) {
    const int32_t chunk = width < kAsteriskChunk ? width : kAsteriskChunk;
    place(0, kAsterisks, chunk);
    width -= chunk;
  }
}

// A numeric or logical text right-justified in a field of width w; a text
// that does not fit, or an overflow result of the conversion, gives exactly
// w asterisks.
void place_field(const char* text, int32_t n, int32_t width) {
  if (is_number_overflow(n) || n > width) {
    place_asterisks(width);
    return;
  }
  place(width - n, text, n);
}

// The statement's format position and its control descriptors' effect on
// the record.
class OutputSink final : public FormatSink {
 public:
  void format_literal(const char* text, int32_t count) override { place(0, text, count); }

  // "/" and reversion: a skip at the end of the record adds nothing.
  void format_end_record() override {
    g_output.pending_blanks = 0;
    end_record();
  }

  void format_position(uint8_t form, int32_t n) override {
    const int64_t here = output_column();
    switch (form) {
      case kFormT:
        move_to_column(int64_t{n} - 1);
        break;
      case kFormTL:
        move_to_column(here - n);
        break;  // not before column 1
      default:
        move_to_column(here + n);
        break;  // TR and X
    }
  }
};

constinit FormatState g_format;
OutputSink g_sink;

// The run-time error for an item that meets a descriptor which does not
// accept its type. It depends on the item's type alone.
[[noreturn]] void raise_type_error(ItemType type) {
  if (type == ItemType::Char) raise_statement_error(6205);
  if (is_real(type) || is_complex(type)) raise_statement_error(6206);
  if (is_integer(type)) raise_statement_error(6207);
  raise_statement_error(6208);
}

enum class Accepts { Character, Logical, Integer, Real, Radix, Nothing };

Accepts accepted_by(const EditDescriptor& d) {
  switch (d.form) {
    case kFormA:
      return Accepts::Character;
    case kFormL:
      return Accepts::Logical;
    case kFormI:
      return Accepts::Integer;
    case kFormD:
    case kFormE:
    case kFormF:
    case kFormG:
      return Accepts::Real;
    case kFormZ:
      return Accepts::Radix;
    case kFormExtended:
      // Q has no meaning on output: a real item is edited as E with the
      // descriptor's defaults, whose width 0 writes nothing.
      return d.form_variant == kVariantB || d.form_variant == kVariantO ? Accepts::Radix : Accepts::Real;
    default:
      return Accepts::Nothing;  // the end of a format without a data descriptor
  }
}

// Aw and A: any item, a non-character one as its raw bytes.
void edit_a(const char* address, int32_t size, int32_t width) {
  if (width == 0 || width == size) {
    place(0, address, size);
  } else if (width > size) {
    place(width - size, address, size);
  } else {
    place(0, address, width);
  }
}

void edit_real(ItemType type, const char* address, const EditDescriptor& d, int32_t width) {
  char text[kNumberScratchSize];
  int32_t n;
  if (is_single_precision(type)) {
    float v;
    std::memcpy(&v, address, sizeof v);
    n = format_real(v, d, text);
  } else {
    double v;
    std::memcpy(&v, address, sizeof v);
    n = format_real(v, false, d, text);
  }
  place_field(text, n, width);
}

// Z, B and O: leading zero digits dropped but at least m kept, right-
// justified; digits that do not fit keep only the w low-order ones.
void edit_radix(ItemType type, const char* address, int32_t size, const EditDescriptor& d, int32_t width) {
  const Radix radix = d.form == kFormZ ? Radix::Hex : d.form_variant == kVariantB ? Radix::Binary : Radix::Octal;
  const int64_t full = full_digit_count(radix, size);
  int64_t field = width > 0 ? width : full;
  if (field > kRadixWidthCap) field = kRadixWidthCap;
  int32_t at_least = d.digits < 0 ? 0 : d.digits > kRadixDigitCap ? kRadixDigitCap : d.digits;
  int32_t count = full < kRadixDigitCap ? static_cast<int32_t>(full) : kRadixDigitCap;
  if (count < at_least) count = at_least;  // m beyond the item's digits adds zeros

  char digits[kRadixDigitCap];
  radix_digits(reinterpret_cast<const unsigned char*>(address), size, type == ItemType::Char, radix, count, digits);
  int32_t first = 0;
  while (first < count - at_least && digits[first] == '0') ++first;
  int32_t n = count - first;
  if (n > field) {
    first += n - static_cast<int32_t>(field);
    n = static_cast<int32_t>(field);
  }
  place(field - n, digits + first, n);
}

// One element (or one part of a complex element) under the next descriptor.
void edit_element(ItemType type, const char* address, int32_t size) {
  next_data_descriptor(g_format, g_sink, true);
  EditDescriptor& d = g_format.current;
  resolve_for_item(d, type);
  const int32_t width = d.width < 0 ? 0 : d.width;
  switch (accepted_by(d)) {
    case Accepts::Character:
      edit_a(address, size, width);
      return;
    case Accepts::Logical: {
      if (!is_logical(type)) raise_type_error(type);
      const char text = address[0] != 0 ? 'T' : 'F';
      place_field(&text, 1, width);
      return;
    }
    case Accepts::Integer: {
      if (!is_integer(type)) raise_type_error(type);
      char text[kNumberScratchSize];
      place_field(text, format_integer(load_integer(type, address), d, text), width);
      return;
    }
    case Accepts::Real:
      if (!is_real(type) && !is_complex(type)) raise_type_error(type);
      edit_real(type, address, d, width);
      return;
    case Accepts::Radix:
      edit_radix(type, address, size, d, width);
      return;
    case Accepts::Nothing:
      raise_type_error(type);
  }
}

}  // namespace

void begin_formatted_output() {
  const UnitEntry& unit = *current_unit();
  begin_format(g_format, *g_interp.format, (unit.flags & kBlankZero) != 0);
  g_output.pending_blanks = 0;
  g_output.record_count = 0;
  g_output.no_record_end = false;
  g_output.positioned = false;
  g_output.column = 0;
}

void write_formatted_item(const ItemRef& item) {
  const char* address = static_cast<const char*>(item.address);
  const int32_t size = item.element_size;
  if (is_complex(item.type)) {
    for (int32_t i = 0; i < item.count; ++i, address += 2 * size) {
      edit_element(item.type, address, size);
      edit_element(item.type, address + size, size);
    }
    return;
  }
  for (int32_t i = 0; i < item.count; ++i, address += size) edit_element(item.type, address, size);
}

void end_formatted_output() {
  next_data_descriptor(g_format, g_sink, false);
  g_output.pending_blanks = 0;
  // A sequential file reads this to leave out the record's line end.
  g_output.no_record_end = g_format.no_record_end;
  end_record();
  g_output.no_record_end = false;
  UnitEntry& unit = *current_unit();
  const bool keep_line_open = g_format.no_record_end || (unit.modes & kModeNonAdvancing) != 0;
  if (keep_line_open && unit.kind == ConnectionKind::Terminal) unit.flags |= kFirstPieceDone;
}

void formatted_output_engine(bool start) {
  if (start) begin_formatted_output();
  run_entries(write_formatted_item, end_formatted_output);
}

}  // namespace rt
