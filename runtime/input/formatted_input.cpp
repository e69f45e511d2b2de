#include "input/formatted_input.h"

#include "core/interpreter.h"
#include "errors/raise.h"
#include "input/field_cursor.h"
#include "input/field_readers.h"
#include "input/input_engines.h"
#include "input/list_input.h"
#include "input/number_parse.h"
#include "input/radix_input.h"
#include "input/record_input.h"
#include "output/format_interpreter.h"
#include "output/format_program.h"
#include "units/unit_table.h"

namespace rt {

constinit FormatState g_input_format;

namespace {

constexpr int32_t kLiteralOnInput = 6509;
constexpr int32_t kInternalFileOverflow = 6600;
constexpr int32_t kEndOfRecord = 6803;
constexpr int32_t kIntegerOverflow = 6100;
constexpr int32_t kInvalidReal = 6103;

// The control descriptors as they act on input.
class InputFormatSink final : public FormatSink {
 public:
  void format_literal(const char*, int32_t) override { raise_statement_error(kLiteralOnInput); }
  void format_end_record() override;
  void format_position(uint8_t form, int32_t n) override { position_in_record(form, n); }
};

InputFormatSink g_sink;

void InputFormatSink::format_end_record() {
  // The interpreter calls this for "/" and, once it has passed the end
  // element, for the record end before a reversion; only the reversion
  // leaves the walk at the end of the program.
  const bool reverting = g_input_format.position >= g_input_format.program->size();
  if (reverting && current_unit()->kind == ConnectionKind::Internal) raise_statement_error(kInternalFileOverflow);
  g_field_cursor.pending_skip = 0;
  finish_record(*current_unit());
  field_cursor_next_record();
}

// Non-advancing input: a numeric field cut short by the end of the record
// takes the record's line end and raises the end-of-record condition
// (status -2 when the statement handles it). The value is already stored.
void check_end_of_record(const UnitEntry& unit, const FieldText& text) {
  if ((unit.modes & kModeNonAdvancing) == 0) return;
  if (!text.at_record_end && !text.ended_by_comma) return;
  if (consume_line_end()) raise_statement_error(kEndOfRecord);
}

FieldText read_counted(UnitEntry& unit, const NumericField& field) {
  FieldText text = read_numeric_field(field);
  count_for_size(unit, text.taken);
  return text;
}

// A real field that lies whole in the unit's buffer and holds the usual
// text (blanks, then a number without a blank, comma or line end inside) is
// converted where it stands. The field reader's rules change nothing in
// such a text, so the general way would store the same value.
[[gnu::always_inline]] inline bool read_real_field_in_place(UnitEntry& unit, const EditDescriptor& d, ItemType type,
                                                            char* address) {
  const BufferRun run = buffered_run(unit);
  if (run.length < d.width || !store_usual_real(run.text, d.width, d, type, address)) return false;
  take_run(unit, d.width);
  count_for_size(unit, d.width);
  return true;
}

// The descriptor for the next element: the format moves on to its next
// data descriptor, and any columns a positioning descriptor skipped are
// passed.
inline EditDescriptor& descriptor_for(ItemType type) {
  next_data_descriptor(g_input_format, g_sink, true);
  EditDescriptor& d = g_input_format.current;
  resolve_for_item(d, type);
  apply_pending_skip();
  return d;
}

// One element, or one part of a complex element (part_of_complex; `type` is
// then Real4 or Real8), under the descriptor descriptor_for gave it.
[[gnu::noinline]] void transfer_under(EditDescriptor& d, ItemType type, char* address, int32_t size,
                                      bool part_of_complex) {
  UnitEntry& unit = *current_unit();

  // The descriptors that take any item.
  switch (d.form) {
    case kFormA:
      // Its bytes are the characters.
      read_char_field(address, size, d.width);
      return;
    case kFormZ:
      read_digits_field(d, g_input_format.blank_zero, type, address, size);
      return;
    case kFormExtended:
      if (d.form_variant == kVariantB || d.form_variant == kVariantO) {
        read_digits_field(d, g_input_format.blank_zero, type, address, size);
        return;
      }
      if (d.form_variant == kVariantQ) {
        read_characters_left(type, address);
        return;
      }
      break;
    default:
      break;
  }

  if (is_real(type)) {
    // Reals and complex parts; parse_real checks the descriptor (6206).
    const bool real_descriptor = is_real_field_form(d.form, d.form_variant);
    FieldText text = read_counted(unit, {d.width, part_of_complex ? FieldClass::ComplexPart : FieldClass::Real,
                                         g_input_format.blank_zero, real_descriptor});
    if (text.too_long && real_descriptor) raise_statement_error(kInvalidReal);
    parse_real(text.text, text.length, d, type, address);
    check_end_of_record(unit, text);
  } else if (is_integer(type)) {
    if (d.form != kFormI) raise_descriptor_mismatch(type);
    FieldText text = read_counted(unit, {d.width, FieldClass::Integer, g_input_format.blank_zero, false});
    if (text.too_long) raise_statement_error(kIntegerOverflow);
    store_integer(parse_integer_or_raise(text.text, text.length), type, address);
    check_end_of_record(unit, text);
  } else if (is_logical(type)) {
    if (d.form != kFormL) raise_descriptor_mismatch(type);
    // Only the first letter counts, so a field too long for the token
    // buffer still reads correctly. An all-blank field has no letter: 6507.
    FieldText text = read_counted(unit, {d.width, FieldClass::Logical, false, false});
    parse_logical(text.text, text.length, type, address);
  } else {
    raise_descriptor_mismatch(type);  // a character item
  }
}

// One element, or one part of a complex element. Most are a real under F,
// E, D or G whose field lies in the buffer: that case is taken here, before
// the general transfer.
inline void transfer(ItemType type, char* address, int32_t size, bool part_of_complex) {
  EditDescriptor& d = descriptor_for(type);
  if (is_real(type) && is_real_field_form(d.form, d.form_variant) &&
      read_real_field_in_place(*current_unit(), d, type, address)) {
    return;
  }
  transfer_under(d, type, address, size, part_of_complex);
}

// One part of a complex element (`type` is then Real4 or Real8); out of
// line, so that the loop over plain elements stays small.
[[gnu::noinline]] void transfer_part(ItemType type, char* address, int32_t size) {
  transfer(type, address, size, true);
}

// Arrays and complex items, element by element.
[[gnu::noinline]] void transfer_elements(const ItemRef& item) {
  char* base = static_cast<char*>(item.address);
  if (is_complex(item.type)) {
    const ItemType part = item.type == ItemType::Complex8 ? ItemType::Real4 : ItemType::Real8;
    for (int32_t i = 0; i < item.count; ++i) {
      char* element = base + static_cast<int64_t>(i) * 2 * item.element_size;
      transfer_part(part, element, item.element_size);
      transfer_part(part, element + item.element_size, item.element_size);
    }
    return;
  }
  for (int32_t i = 0; i < item.count; ++i) {
    transfer(item.type, base + static_cast<int64_t>(i) * item.element_size, item.element_size, false);
  }
}

// A single element inline, so that the usual item keeps few registers busy.
void transfer_item(const ItemRef& item) {
  if (item.count == 1 && !is_complex(item.type)) {
    transfer(item.type, static_cast<char*>(item.address), item.element_size, false);
    return;
  }
  transfer_elements(item);
}

// After the last item: the descriptors up to the next data descriptor or the
// end still act ("/", positioning), then the record is finished.
[[gnu::noinline]] void end_formatted_read() {
  next_data_descriptor(g_input_format, g_sink, false);
  // "$" after the last item keeps a sequential file's record open.
  UnitEntry& unit = *current_unit();
  if (!(g_input_format.no_record_end && unit.kind == ConnectionKind::SequentialFormatted)) finish_record(unit);
}

}  // namespace

void raise_descriptor_mismatch(ItemType type) {
  if (type == ItemType::Char) raise_statement_error(6205);
  if (is_integer(type)) raise_statement_error(6207);
  if (is_logical(type)) raise_statement_error(6208);
  raise_statement_error(6206);
}

void formatted_read(bool start) {
  // The end call of a statement whose items are done resumes it with only
  // the end marker: taken first, without the item loop's register saves.
  if (!start && g_interp.cursor.peek() == kMarkerEnd) {
    g_interp.cursor.skip(1);
    end_formatted_read();
    return;
  }
  if (start) {
    const UnitEntry& unit = *current_unit();
    begin_format(g_input_format, *g_interp.format, (unit.flags & kBlankZero) != 0);
    begin_field_cursor(g_interp.format->moves_left());
  }
  run_entries(transfer_item, end_formatted_read);
}

}  // namespace rt
