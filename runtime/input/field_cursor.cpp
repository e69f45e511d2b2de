/*
 * Implements the read position of a formatted READ, all held in the one global cursor. take_char
 * serves a column from the record copy while the column lies below the count pulled from the unit,
 * and otherwise pulls the next character from the unit and appends it to the copy. give_back_char
 * undoes the last take according to where it came from. position_in_record only turns a rightward
 * move into a pending skip, which skip_pending_columns applies just before a field, so a skip
 * never reads past the record end.
 */
#include "input/field_cursor.h"

#include <cstdint>

#include "errors/error_state.h"
#include "errors/raise.h"
#include "input/record_input.h"
#include "output/edit_descriptor.h"
#include "units/unit_table.h"

namespace rt {

constinit FieldCursor g_field_cursor;

namespace {

constexpr int32_t kEndOfFile = 6501;

// A TL further left than the record start lands on column 0, and targets beyond int32 range
// saturate.
int32_t clamp_column(int64_t column) {
  if (column < 0) return 0;
  if (column > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(column);
}

}  // namespace

void field_cursor_next_record() {
  FieldCursor& f = g_field_cursor;
  f.column = 0;
  f.pulled = 0;
  f.pending_skip = 0;
  f.last_take = LastTake::FromCopy;
}

void position_in_record(uint8_t form, int32_t n) {
  FieldCursor& f = g_field_cursor;
  // The move counts from after the pending skip: at column 5 with a skip of 3, TL 2 wants column
  // 6, which becomes a pending skip of 1.
  const int64_t here = static_cast<int64_t>(f.column) + f.pending_skip;
  int64_t wanted;
  switch (form) {
    case kFormT:
      wanted = static_cast<int64_t>(n) - 1;
      break;  // columns count from 1
    case kFormTL:
      wanted = here - n;
      break;
    default:
      wanted = here + n;
      break;
  }
  const int32_t target = clamp_column(wanted);
  // Every TL switches to the column-addressed readers, even when the target still lies to the
  // right.
  if (form == kFormTL) f.column_addressed = true;
  if (target >= f.column) {
    f.pending_skip = target - f.column;
  } else {
    f.column = target;
    f.pending_skip = 0;
    f.column_addressed = true;
  }
}

int32_t take_char() {
  FieldCursor& f = g_field_cursor;
  if (f.column < f.pulled) {
    f.last_take = LastTake::FromCopy;
    const int32_t at = f.column++;
    // Columns at or beyond the capacity were never copied, so they read again as blanks.
    return at < kRecordCopyCapacity ? static_cast<unsigned char>(f.copy[at]) : ' ';
  }
  UnitEntry& unit = *current_unit();
  int32_t c;
  if (unit.kind == ConnectionKind::Internal && unit.buffer.position > unit.buffer.last_index) {
    // Past the end of an internal record the record layer hands out blanks
    // without moving, so there is nothing to step back over.
    f.last_take = LastTake::PastInternalEnd;
    c = ' ';
  } else {
    f.last_take = LastTake::FromUnit;
    c = next_char(unit);
  }
  // pulled keeps counting past the capacity, so comparing column with pulled stays exact.
  if (!f.skips_copy && f.pulled < kRecordCopyCapacity) f.copy[f.pulled] = static_cast<char>(c);
  ++f.pulled;
  ++f.column;
  return c;
}

void give_back_char() {
  FieldCursor& f = g_field_cursor;
  --f.column;
  if (f.last_take != LastTake::FromCopy) --f.pulled;
  // Only a take from the unit moved its buffer; past the end of an internal record nothing moved.
  if (f.last_take == LastTake::FromUnit) step_back(*current_unit());
  f.last_take = LastTake::FromCopy;
}

void skip_pending_columns() {
  FieldCursor& f = g_field_cursor;
  const int64_t target = static_cast<int64_t>(f.column) + f.pending_skip;
  f.pending_skip = 0;
  // The target lies inside what was already pulled, so only the column moves.
  if (target <= f.pulled) {
    f.column = static_cast<int32_t>(target);
    return;
  }
  f.column = f.pulled;
  while (f.column < target) {
    const int32_t c = take_char();
    if (is_line_end(c)) {
      // The record end stays for the next field and for finishing the record.
      give_back_char();
      return;
    }
    if (f.last_take == LastTake::PastInternalEnd) return;  // only blanks follow
  }
}

int32_t characters_left_in_record() {
  const FieldCursor& f = g_field_cursor;
  int32_t left = f.pulled - f.column;
  UnitEntry& unit = *current_unit();
  RecordBuffer& b = unit.buffer;
  if (unit.kind == ConnectionKind::Internal) {
    // An internal record counts everything the buffer has left up to last_index.
    if (b.position <= b.last_index) left += b.last_index - b.position + 1;
    return left;
  }
  if (b.position > b.last_index) {
    // Nothing of the record is in the buffer yet: read it, then put the
    // first character back.
    next_char(unit);
    step_back(unit);
  }
  for (int32_t i = b.position; i <= b.last_index && !is_line_end(static_cast<unsigned char>(b.data[i])); ++i) ++left;
  return left;
}

bool consume_line_end() {
  const int32_t c = take_char();
  if (c == kLineFeed) return true;
  if (c == kCarriageReturn) {
    // A carriage return not followed by a line feed still ends the line; only the character after
    // it goes back.
    if (take_char() != kLineFeed) give_back_char();
    return true;
  }
  give_back_char();
  return false;
}

void raise_end_of_file_in_field(UnitEntry& unit) {
  // The flag and the pending end-of-file are set first because the raise does not return.
  unit.flags |= kAtEndOfFile;
  g_errors.end_of_file_pending = true;
  raise_statement_error(kEndOfFile);
}

}  // namespace rt
