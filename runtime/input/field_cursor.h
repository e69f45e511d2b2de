// The formatted READ statement's position in the current input record.
//
// When the statement's format has a T or TL, every character the statement
// takes from the unit is also kept in a copy of the record, so that after a
// leftward move (TL, or T to an earlier column) the field readers can take
// characters again by column. While the
// statement has not moved left, the read column always equals the number of
// characters taken from the unit and every character comes straight from
// the unit's buffer.
#pragma once
#include <cstdint>

#include "input/record_input.h"
#include "units/unit.h"

namespace rt {

// Columns of a record that can be read again after a leftward move. A
// record longer than this is still read whole, but a column at or beyond
// the limit that is read a second time reads as a blank.
constexpr int32_t kRecordCopyCapacity = 4096;

// Where the last take_char found its character, so give_back_char can undo
// exactly that.
enum class LastTake : uint8_t { FromCopy, FromUnit, PastInternalEnd };

struct FieldCursor {
  int32_t column = 0;        // characters of the record before the read position
  int32_t pulled = 0;        // characters of the record taken from the unit
  int32_t pending_skip = 0;  // columns that X, TR or T asked to skip
  // Set by the first leftward move; from then on a comma in a numeric field
  // is an error and a blank after D or d is an exponent blank in BZ mode.
  bool column_addressed = false;
  LastTake last_take = LastTake::FromCopy;
  // True while the statement's format cannot move left: the copy is then
  // never read, and taking characters does not fill it. (False by default,
  // so that the cursor and its copy stay in zero-filled storage.)
  bool skips_copy = false;
  char copy[kRecordCopyCapacity] = {};
};

extern constinit FieldCursor g_field_cursor;

// A new statement: column 0 of whatever record the unit is in, no skip, the
// sequential readers.
inline void begin_field_cursor(bool keeps_copy) {
  FieldCursor& f = g_field_cursor;
  f.skips_copy = !keeps_copy;
  f.column = 0;
  f.pulled = 0;
  f.pending_skip = 0;
  f.column_addressed = false;
  f.last_take = LastTake::FromCopy;
}

// The record was finished: the next field starts at column 0 of the next
// record, with no skip.
void field_cursor_next_record();

// T, TL and TR (nX arrives as TR n): the wanted column counts from the
// position after any skip still pending. A wanted column to the right
// becomes the pending skip; one to the left moves the read column back and
// switches to the column-addressed readers (so does every TL).
void position_in_record(uint8_t form, int32_t n);

// Skips the pending columns just before a field is read. Columns already
// taken are passed over in the copy; new ones are read and dropped, and the
// end of the record stops the skipping (the rest of the skip is forgotten).
void skip_pending_columns();
inline void apply_pending_skip() {
  if (g_field_cursor.pending_skip != 0) skip_pending_columns();
}

// The character at the read column, taken from the copy or the unit.
int32_t take_char();

// Undoes the take_char just made.
void give_back_char();

// The characters that the next take_char calls would take from the unit's
// buffer, for a field reader to look at in place: empty while the read
// column is inside the copy (after a leftward move) or the buffer is used up.
struct BufferRun {
  const char* text;
  int32_t length;
};
inline BufferRun buffered_run(const UnitEntry& unit) {
  const FieldCursor& f = g_field_cursor;
  const RecordBuffer& b = unit.buffer;
  if (f.column < f.pulled || b.position > b.last_index) return {nullptr, 0};
  return {b.data + b.position, b.last_index - b.position + 1};
}

// Takes the first `count` characters of the buffered run, as that many
// take_char calls would: they join the copy of the record.
inline void take_run(UnitEntry& unit, int32_t count) {
  if (count <= 0) return;
  FieldCursor& f = g_field_cursor;
  RecordBuffer& b = unit.buffer;
  if (!f.skips_copy && f.pulled < kRecordCopyCapacity) {
    const int32_t room = kRecordCopyCapacity - f.pulled;
    copy_bytes(f.copy + f.pulled, b.data + b.position, count < room ? count : room);
  }
  f.pulled += count;
  f.column += count;
  b.position += count;
  f.last_take = LastTake::FromUnit;
}

// Characters between the read column and the end of the current record
// (only what the unit's buffer holds of the record is counted).
int32_t characters_left_in_record();

// After a field met the end of the record in non-advancing mode: takes the
// record's line end (a line feed, or a carriage return and the line feed
// after it). Returns false, leaving the character in place, when the next
// character is not a line end.
bool consume_line_end();

// Non-advancing with SIZE=: adds the characters a field transferred.
inline void count_for_size(const UnitEntry& unit, int32_t characters) {
  constexpr uint32_t kBoth = kModeNonAdvancing | kModeSizeCounting;
  if ((unit.modes & kBoth) == kBoth && unit.size_counter != nullptr) *unit.size_counter += characters;
}

constexpr bool is_line_end(int32_t c) { return c == '\r' || c == '\n'; }

// Ctrl-Z met inside a field: the unit is at end of file (6501).
[[noreturn]] void raise_end_of_file_in_field(UnitEntry& unit);

}  // namespace rt
