#include "input/field_readers.h"

#include <cstring>

#include "errors/error_state.h"
#include "errors/raise.h"
#include "input/field_cursor.h"
#include "input/list_input.h"
#include "input/record_input.h"
#include "units/unit_table.h"

namespace rt {

namespace {

constexpr int32_t kCommaAfterLeftMove = 6408;
constexpr int32_t kRecordOverflow = 6601;

// The kept characters of a numeric field; a field that would keep more than
// the token buffer holds is marked too long rather than cut.
struct Token {
  char* text = g_scanner.token;
  FieldText result;

  void keep(char c) {
    if (result.length < kTokenCapacity) {
      text[result.length++] = c;
    } else {
      result.too_long = true;
    }
  }
  char last() const { return text[result.length - 1]; }
};

bool is_exponent_letter(char c, bool column_addressed) {
  if (c == 'E' || c == 'e') return true;
  // The column-addressed readers also take D as an exponent letter here.
  return column_addressed && (c == 'D' || c == 'd');
}

}  // namespace

FieldText read_numeric_field(const NumericField& field) {
  const FieldCursor& cursor = g_field_cursor;
  const bool real_like = field.field_class == FieldClass::Real || field.field_class == FieldClass::ComplexPart;
  // Leading zeros change no integer and no digit string; they are dropped
  // so that they take no room in the token buffer.
  const bool drop_leading_zero = field.field_class == FieldClass::Integer ||
                                 field.field_class == FieldClass::ComplexPart ||
                                 field.field_class == FieldClass::Digits;
  Token token;
  FieldText& r = token.result;
  while (r.taken < field.width) {
    const int32_t c = take_char();
    if (is_line_end(c)) {
      give_back_char();  // the record end stays for finishing the record
      r.at_record_end = true;
      break;
    }
    ++r.taken;
    switch (c) {
      case kCtrlZ:
        raise_end_of_file_in_field(*current_unit());
      case ' ':
      case '\t':
        // BN: blanks are ignored. BZ: they are zeros, except before the
        // first character kept and right after an exponent letter.
        if (!field.blank_as_zero || r.length == 0) continue;
        if (field.exponent_blanks && is_exponent_letter(token.last(), cursor.column_addressed)) continue;
        token.keep('0');
        continue;
      case ',':
        if (cursor.column_addressed) raise_statement_error(kCommaAfterLeftMove);
        r.ended_by_comma = true;
        return r;  // a comma ends a short field and is consumed
      case '+':
      case '-':
        token.keep(static_cast<char>(c));
        // A field of only a sign reads as zero.
        if (real_like && r.length == 1) token.keep('0');
        continue;
      case '.':
        if (real_like && r.length == 0) token.keep('0');
        token.keep('.');
        continue;
      case '0':
        if (drop_leading_zero && r.length == 0) continue;
        token.keep('0');
        continue;
      default:
        token.keep(static_cast<char>(c));
        continue;
    }
  }
  return r;
}

void read_char_field(char* element, int32_t length, int32_t width) {
  UnitEntry& unit = *current_unit();
  const bool line_ends_are_data = unit.kind == ConnectionKind::Internal;
  if (width <= 0) width = length;
  // A field wider than the element keeps its rightmost characters.
  const int32_t dropped = length < width ? width - length : 0;
  const int32_t wanted = length < width ? length : width;
  int32_t taken = 0;
  int32_t filled = 0;
  bool record_ended = false;
  while (taken < dropped + wanted) {
    const int32_t c = take_char();
    if (is_line_end(c) && !line_ends_are_data) {
      give_back_char();
      record_ended = true;
      break;
    }
    if (taken >= dropped) element[filled++] = static_cast<char>(c);
    ++taken;
  }
  if (filled < length) std::memset(element + filled, ' ', static_cast<size_t>(length - filled));
  count_for_size(unit, taken);
  if (!record_ended) return;

  const bool non_advancing = (unit.modes & kModeNonAdvancing) != 0;
  const bool handles_eor = (unit.modes & kModeEorHandling) != 0 || g_errors.end_handling_requested;
  if (non_advancing && handles_eor) {
    consume_line_end();
    raise_statement_error(kStatusEndOfRecord);
  }
  // The terminal pads a short typed line; a file must be connected with
  // PAD='YES' for that.
  if (unit.kind != ConnectionKind::Terminal && (unit.modes & kModePadYes) == 0) {
    raise_statement_error(kRecordOverflow);
  }
}

}  // namespace rt
