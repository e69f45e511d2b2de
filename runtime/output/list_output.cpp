#include "output/list_output.h"

#include <cstdlib>
#include <cstring>

#include "core/fast_paths.h"
#include "core/interpreter.h"
#include "errors/raise.h"
#include "output/number_text.h"
#include "output/output_engines.h"
#include "output/record_output.h"
#include "units/unit_table.h"

namespace rt {

constinit ListOutputState g_list_output;

namespace {

constexpr int32_t kExternalLineWidth = 79;
constexpr int32_t kWidestNumericField = 78;
constexpr int32_t kIntegerFieldWidth = 11;
constexpr int32_t kLogicalFieldWidth = 1;

constexpr EditDescriptor kIntegerSpec{.digits = 1, .form = kFormI};

// A real part as format_real takes it: single precision is widened bit
// exactly, so a signalling NaN keeps its marker.
double load_real(ItemType type, const void* address) {
  if (type == ItemType::Real4 || type == ItemType::Complex8) {
    float v;
    std::memcpy(&v, address, sizeof v);
    return widen_single(v);
  }
  double v;
  std::memcpy(&v, address, sizeof v);
  return v;
}

// A field that does not fit the rest of the line starts a new one, which
// begins with the item's own separator and padding (kept out of line: most
// fields fit).
[[gnu::noinline]] void start_line_for(int32_t field_width) {
  if (field_width > kWidestNumericField) raise_statement_error(6602);
  int32_t saved = g_output.pending_blanks;
  g_output.pending_blanks = 0;
  end_record();
  g_list_output.line_room = g_list_output.line_width;
  g_output.pending_blanks = saved;
}

// The text of one numeric or logical field, with room in front of it for
// the blanks that precede it in the record.
struct FieldText {
  static constexpr int32_t kLeadRoom = 32;
  char bytes[kLeadRoom + 2 * kNumberScratchSize + 3];
  char* text() { return bytes + kLeadRoom; }
};

// Places one numeric or logical text right-justified in a field of width fw.
// The blanks before it (the field's own and any still pending) usually fit
// the room in front of the text, and then the record takes blanks and text
// as one piece of text: the same bytes, in one append instead of two (a
// fast route).
void place_numeric(FieldText& field, int32_t length, int32_t field_width) {
  ListOutputState& list = g_list_output;
  if (list.after_value) {
    ++field_width;  // the separator blank
  } else {
    list.after_value = true;
  }
  g_output.pending_blanks += field_width - length;
  if (field_width >= list.line_room) start_line_for(field_width);
  const int32_t blanks = g_output.pending_blanks;
  if (kFastPaths && blanks > 0 && blanks <= FieldText::kLeadRoom) {
    std::memset(field.bytes, ' ', FieldText::kLeadRoom);
    g_output.pending_blanks = 0;
    append_text(blanks + length, field.text() - blanks);
  } else {
    append_text(length, field.text());
  }
  list.line_room -= field_width;
}

// The fields that take the general placement, each converted into its own
// FieldText. Out of line, so that their buffer weighs on no other item.
[[gnu::noinline]] void place_integer_text(int32_t value) {
  FieldText field;
  place_numeric(field, format_integer(value, kIntegerSpec, field.text()), kIntegerFieldWidth);
}

[[gnu::noinline]] void write_logical_field(bool value) {
  FieldText field;
  field.text()[0] = value ? 'T' : 'F';
  place_numeric(field, 1, kLogicalFieldWidth);
}

[[gnu::noinline]] void write_real_field(ItemType type, const char* address) {
  const bool single = type == ItemType::Real4;
  const EditDescriptor& spec = single ? kListReal4 : kListReal8;
  FieldText field;
  place_numeric(field, format_real(load_real(type, address), single, spec, field.text()), spec.width);
}

// An integer field. The usual one goes straight into the record (a fast
// route): its blanks (any pending, the separator, the padding) and then the
// text, right to left, in bytes claimed at the record's end. The field's
// width is fixed and the widest text, "-2147483648", fills it, so the field
// is never overflowed; a field that needs a new line or does not fit the
// record end takes the general placement.
void write_integer_field(int32_t value) {
  ListOutputState& list = g_list_output;
  const int32_t field_width = list.after_value ? kIntegerFieldWidth + 1 : kIntegerFieldWidth;
  const int32_t total = g_output.pending_blanks + field_width;
  static_assert(kIntegerFieldWidth >= 8);
  if (kFastPaths && field_width < list.line_room && total <= 16) {
    if (char* const at = claim_record_end(total)) {
      // Two word-sized stores of blanks cover the 11 to 16 bytes.
      std::memcpy(at, "        ", 8);
      std::memcpy(at + total - 8, "        ", 8);
      const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
      char* const first = write_decimal_before(magnitude, at + total);
      if (value < 0) first[-1] = '-';
      g_output.pending_blanks = 0;
      list.after_value = true;
      list.line_room -= field_width;
      return;
    }
  }
  place_integer_text(value);
}

void write_character_text(const char* text, int32_t length) {
  ListOutputState& list = g_list_output;
  if (g_output.pending_blanks != 1) g_output.pending_blanks = 0;
  int32_t remaining = length;
  while (remaining > 0) {
    if (remaining < list.line_room) {
      append_text(remaining, text);
      list.line_room -= remaining;
      break;
    }
    // Fill the line to its last column, then continue on a new line that
    // begins with one blank.
    int32_t piece = list.line_room;
    append_text(piece, text);
    text += piece;
    remaining -= piece;
    end_record();
    list.line_room = list.line_width;
    g_output.pending_blanks = 1;
  }
}

// A character value between delimiters, with every delimiter inside doubled.
void write_delimited(const char* text, int32_t length, char delimiter) {
  ListOutputState& list = g_list_output;
  bool lead_blank = list.line_room < list.line_width;
  size_t size = static_cast<size_t>(length) * 2 + 3;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy == nullptr) raise_statement_error(6700);
  int32_t n = 0;
  if (lead_blank) copy[n++] = ' ';
  copy[n++] = delimiter;
  for (int32_t i = 0; i < length; ++i) {
    copy[n++] = text[i];
    if (text[i] == delimiter) copy[n++] = delimiter;
  }
  copy[n++] = delimiter;
  try {
    write_character_text(copy, n);
  } catch (...) {
    std::free(copy);
    throw;
  }
  std::free(copy);
  list.after_value = true;
}

// "(re,im)" as one field; out of line, so that its buffer and its two
// conversions do not weigh on the other items.
[[gnu::noinline]] void write_complex(ItemType type, const char* address, int32_t size) {
  bool single = type == ItemType::Complex8;
  const EditDescriptor& spec = single ? kListReal4 : kListReal8;
  FieldText field;
  char* combined = field.text();
  int32_t n = 0;
  combined[n++] = '(';
  n += format_real(load_real(type, address), single, spec, combined + n);
  combined[n++] = ',';
  n += format_real(load_real(type, address + size), single, spec, combined + n);
  combined[n++] = ')';
  place_numeric(field, n, 2 * spec.width + 3);
}

void write_element(ItemType type, const char* address, int32_t size) {
  // The usual item is tested before the switch, which costs it a jump
  // through a table.
  if (type == ItemType::Int4) {
    write_integer_field(load_integer(ItemType::Int4, address));
    return;
  }
  switch (type) {
    case ItemType::Int1:
    case ItemType::Int2:
    case ItemType::Int4:
      write_integer_field(load_integer(type, address));
      return;
    case ItemType::Log1:
    case ItemType::Log2:
    case ItemType::Log4:
      write_logical_field(address[0] != 0);
      return;
    case ItemType::Real4:
    case ItemType::Real8:
      write_real_field(type, address);
      return;
    case ItemType::Complex8:
    case ItemType::Complex16:
      write_complex(type, address, size);
      return;
    case ItemType::Char: {
      const UnitEntry* unit = current_unit();
      if ((unit->modes & kModeDelimApostrophe) != 0) {
        write_delimited(address, size, '\'');
      } else if ((unit->modes & kModeDelimQuote) != 0) {
        write_delimited(address, size, '"');
      } else {
        write_character_text(address, size);
        g_list_output.after_value = false;
      }
      return;
    }
  }
}

}  // namespace

void begin_list_output() {
  const UnitEntry* unit = current_unit();
  g_output.pending_blanks = 1;  // consumed by carriage control on a terminal
  g_output.record_count = 0;
  g_output.no_record_end = false;
  g_list_output.line_width =
      unit->kind == ConnectionKind::Internal ? unit->buffer.record_length - 1 : kExternalLineWidth;
  g_list_output.line_room = g_list_output.line_width;
  g_list_output.after_value = false;
}

namespace {

// The elements of an array item; out of line, so that the usual item, a
// single value, passes straight to write_element.
[[gnu::noinline]] void write_elements(const ItemRef& item) {
  const char* address = static_cast<const char*>(item.address);
  // A complex element is two parts of element_size bytes each.
  int32_t stride = is_complex(item.type) ? 2 * item.element_size : item.element_size;
  for (int32_t i = 0; i < item.count; ++i) write_element(item.type, address + i * stride, item.element_size);
}

}  // namespace

void write_list_item(const ItemRef& item) {
  if (item.count == 1) {
    write_element(item.type, static_cast<const char*>(item.address), item.element_size);
  } else {
    write_elements(item);
  }
}

void end_list_output() { end_record(); }

void list_output_engine(bool start) {
  if (start) begin_list_output();
  run_entries(write_list_item, end_list_output);
}

}  // namespace rt
