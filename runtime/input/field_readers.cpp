#include "input/field_readers.h"

#include <cstring>

#include "core/fast_paths.h"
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

bool is_exponent_letter(char c, bool column_addressed) {
  if (c == 'E' || c == 'e') return true;
  // The column-addressed readers also take D as an exponent letter here.
  return column_addressed && (c == 'D' || c == 'd');
}

// Characters that end a numeric field (or the file) rather than join it.
bool ends_numeric_field(char c) { return is_line_end(c) || c == kCtrlZ || c == ','; }

// Once a numeric field has kept a character, every character is kept as it
// is except these: the blanks (dropped or made zeros) and the ones that end
// the field. All of them lie below "-".
bool breaks_kept_run(char c) { return c == ' ' || c == '\t' || ends_numeric_field(c); }
constexpr uint8_t kBelowKeptRunBreaks = ',' + 1;

// The kept text of a numeric field in the token buffer, with the rules for
// the characters that do not end the field. The count lives here rather
// than in the FieldText, so that storing a character (which may alias
// anything) does not make the compiler reload it.
struct KeptText {
  char* const text = g_scanner.token;
  int32_t length = 0;
  bool too_long = false;  // more characters to keep than the token buffer holds: marked, not cut

  void keep(char c) {
    if (length < kTokenCapacity) {
      text[length++] = c;
    } else {
      too_long = true;
    }
  }

  void keep_all(const char* from, int32_t count) {
    const int32_t room = kTokenCapacity - length;
    const int32_t n = count < room ? count : room;
    copy_bytes(text + length, from, n);
    length += n;
    if (n < count) too_long = true;
  }

  // One character of the field that does not end it.
  void take(const NumericField& field, bool real_like, bool drop_leading_zero, bool column_addressed, char c) {
    switch (c) {
      case ' ':
      case '\t':
        // BN: blanks are ignored. BZ: they are zeros, except before the
        // first character kept and right after an exponent letter.
        if (!field.blank_as_zero || length == 0) return;
        if (field.exponent_blanks && is_exponent_letter(text[length - 1], column_addressed)) return;
        keep('0');
        return;
      case '+':
      case '-':
        keep(c);
        // A field of only a sign reads as zero.
        if (real_like && length == 1) keep('0');
        return;
      case '.':
        if (real_like && length == 0) keep('0');
        keep('.');
        return;
      case '0':
        // Leading zeros change no integer and no digit string; they are
        // dropped so that they take no room in the token buffer.
        if (drop_leading_zero && length == 0) return;
        keep('0');
        return;
      default:
        keep(c);
        return;
    }
  }
};

bool is_decimal_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The field as it stands in the unit's buffer, when it may be read there:
// the buffer holds all `width` characters, and after the leading blanks
// they are a digit, or a sign and a digit, followed by characters that are
// all kept as they are. The rules of KeptText then change nothing that the
// conversions can see: the "0" a real field keeps after a sign leaves the
// value as it is, and the leading zeros an integer field drops are passed
// over here too. Fields of
// other classes, or wide enough to overflow the token buffer, go the general
// way.
bool read_field_in_place(UnitEntry& unit, const NumericField& field, FieldText& r) {
  if (field.field_class != FieldClass::Real && field.field_class != FieldClass::Integer) return false;
  const BufferRun run = buffered_run(unit);
  if (run.length < field.width || field.width >= kTokenCapacity) return false;
  const char* const end = run.text + field.width;
  const char* first = skip_blanks(run.text, end);
  const char* p = first;
  if (p < end && (*p == '+' || *p == '-')) ++p;
  if (p == end || !is_decimal_digit(*p)) return false;
  if (find_stop(p, end, kBelowKeptRunBreaks, breaks_kept_run) != end) return false;
  // An unsigned integer field drops its leading zeros before it keeps
  // anything, so what follows them is its first character: "00+7" reads as
  // "+7". The text starts after them, as the kept text would.
  if (field.field_class == FieldClass::Integer && p == first) {
    while (first < end && *first == '0') ++first;
  }
  take_run(unit, field.width);
  r.text = first;
  r.length = static_cast<int32_t>(end - first);
  r.taken = field.width;
  return true;
}

// Every field the in-place reader declines: character by character, with
// the rules of KeptText, into the token buffer.
[[gnu::noinline]] FieldText read_field_kept(UnitEntry& unit, const NumericField& field) {
  FieldText r;
  const bool column_addressed = g_field_cursor.column_addressed;
  // A "0" goes after a leading sign and before a leading "." of a real.
  const bool real_like = field.field_class == FieldClass::Real || field.field_class == FieldClass::ComplexPart;
  const bool drop_leading_zero = field.field_class == FieldClass::Integer ||
                                 field.field_class == FieldClass::ComplexPart ||
                                 field.field_class == FieldClass::Digits;
  KeptText kept;
  int32_t taken = 0;
  while (taken < field.width) {
    // The characters the buffer holds are looked at in place, up to the
    // first that ends the field; that one goes the general way below. (A
    // fast route: the general way takes every character.)
    const BufferRun run = buffered_run(unit);
    if (kFastPaths && run.length > 0) {
      const int32_t limit = run.length < field.width - taken ? run.length : field.width - taken;
      const char* p = run.text;
      const char* const end = run.text + limit;
      while (p < end && !ends_numeric_field(*p)) {
        if (kept.length == 0) {
          // Blanks before the first kept character are dropped in either mode.
          p = skip_blanks(p, end);
          if (p == end || ends_numeric_field(*p)) break;
        } else {
          // From the second kept character on, runs are kept whole.
          const char* const run_end = find_stop(p, end, kBelowKeptRunBreaks, breaks_kept_run);
          kept.keep_all(p, static_cast<int32_t>(run_end - p));
          p = run_end;
          if (p == end || ends_numeric_field(*p)) break;
        }
        kept.take(field, real_like, drop_leading_zero, column_addressed, *p++);
      }
      const int32_t i = static_cast<int32_t>(p - run.text);
      take_run(unit, i);
      taken += i;
      if (i == limit) continue;
    }
    const int32_t c = take_char();
    if (is_line_end(c)) {
      give_back_char();  // the record end stays for finishing the record
      r.at_record_end = true;
      break;
    }
    ++taken;
    if (c == kCtrlZ) raise_end_of_file_in_field(unit);
    if (c == ',') {
      if (column_addressed) raise_statement_error(kCommaAfterLeftMove);
      r.ended_by_comma = true;  // a comma ends a short field and is consumed
      break;
    }
    kept.take(field, real_like, drop_leading_zero, column_addressed, static_cast<char>(c));
  }
  r.text = kept.text;
  r.length = kept.length;
  r.taken = taken;
  r.too_long = kept.too_long;
  return r;
}

}  // namespace

FieldText read_numeric_field(const NumericField& field) {
  UnitEntry& unit = *current_unit();
  FieldText r;
  if (kFastPaths && read_field_in_place(unit, field, r)) return r;
  return read_field_kept(unit, field);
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
    // The characters the buffer holds are copied in place, up to a line end,
    // which goes the general way below. (A fast route: the general way takes
    // every character.)
    const BufferRun run = buffered_run(unit);
    if (kFastPaths && run.length > 0) {
      const int32_t limit = run.length < dropped + wanted - taken ? run.length : dropped + wanted - taken;
      int32_t i = 0;
      if (line_ends_are_data) {
        i = limit;
      } else {
        while (i < limit && !is_line_end(run.text[i])) ++i;
      }
      const int32_t skipped = taken < dropped ? (dropped - taken < i ? dropped - taken : i) : 0;
      std::memmove(element + filled, run.text + skipped, static_cast<size_t>(i - skipped));
      filled += i - skipped;
      take_run(unit, i);
      taken += i;
      if (i == limit) continue;
    }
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
