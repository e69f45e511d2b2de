// Record output: appending text to the current unit's record, completing
// records by unit kind, and emitting them with carriage control.
#pragma once
#include <cstdint>

#include "core/copy_bytes.h"
#include "core/fast_paths.h"
#include "units/unit.h"
#include "units/unit_table.h"

namespace rt {

// Per-statement output state (one instance: one statement runs at a time).
struct OutputState {
  int32_t pending_blanks = 0;  // blanks to place before the next text
  int32_t record_count = 0;    // characters produced for the current record
  bool no_record_end = false;  // the format ended with "$": keep the line open
  // Positioned writing, switched on by the first move to the left in a
  // record (T, TL). From then on text goes to `column`, overwriting what is
  // there, and record_count is the record's length: the highest column
  // written, not a count of characters appended.
  bool positioned = false;
  int32_t column = 0;  // where the next text goes (from 0), when positioned
  // Set while end_record appends a record's own line end, which does not
  // count against the record length.
  bool appending_line_end = false;
};

// Records count their columns in 32 bits; callers keep a record within this.
constexpr int64_t kMaxRecordColumns = INT32_MAX;

extern constinit OutputState g_output;

// Prepares the current unit for an output statement: an output record is
// opened unless one is in progress; a sequential disk file that was being
// read is cut at the current position and switched to writing.
void begin_output_record(UnitEntry& unit);

// A record of a sequential file without a record length holds this many
// characters.
constexpr int32_t kUnlimitedRecordLength = 1024;

constexpr bool is_sequential_file(ConnectionKind kind) {
  return kind == ConnectionKind::SequentialFormatted || kind == ConnectionKind::SequentialBinary ||
         kind == ConnectionKind::SequentialUnformatted;
}

// The characters a record of the unit may hold.
inline int32_t record_length_limit(const UnitEntry& unit) {
  return unit.buffer.record_length > 0 ? unit.buffer.record_length : kUnlimitedRecordLength;
}

// append_text for everything but its usual case.
void append_text_general(int32_t count, const char* text);

// The usual way bytes reach a record: count of them (at least one) at the
// end of a record that is not positioned, fitting the buffer and the
// record's length. Claims them and returns where they go, the record
// already counting them; nullptr for everything else, which the general
// append handles with its errors and partial writes. Pending blanks are the
// caller's: it writes them among the claimed bytes or leaves them out.
inline char* claim_record_end(int32_t count) {
  UnitEntry& unit = *current_unit();
  RecordBuffer& b = unit.buffer;
  if (g_output.positioned || count <= 0 || count > b.last_index - b.position + 1) return nullptr;
  if (!g_output.appending_line_end && is_sequential_file(unit.kind) &&
      g_output.record_count + count > record_length_limit(unit))
    return nullptr;
  char* const at = b.data + b.position;
  b.position += count;
  g_output.record_count += count;
  unit.flags |= kRecordHasData;
  return at;
}

// Places the pending blanks and then count bytes of text in the record: at
// its end, or in a positioned record at the current column, overwriting.
// Inline for the usual case, a value or a line end with no blanks pending
// that the record end can take: one short copy (a fast route).
inline void append_text(int32_t count, const char* text) {
  if (kFastPaths && g_output.pending_blanks == 0) {
    if (char* const at = claim_record_end(count)) {
      copy_bytes(at, text, count);
      return;
    }
  }
  append_text_general(count, text);
}

// The column (from 0) at which the next text would be placed, pending
// blanks included.
int64_t output_column();

// Moves the current column of the record (T, TL, TR and X). A move to the
// right only sets pending blanks, so a skip that no text follows adds
// nothing. The first move to the left switches the record to positioned
// writing. A column whose byte has already been written out cannot be
// reached: the move stops at the first column the buffer still holds. That
// happens only in a record longer than the unit's buffer (a file keeps its
// current record whole in the buffer while it fits); neither terminal output
// nor a file is taken back.
void move_to_column(int64_t column);

// Completes the current record according to the unit's kind.
void end_record();

// Writes length bytes from start to the unit's handle, with carriage control
// for the first piece of a record on a terminal unit.
int32_t emit_record(int32_t length, const char* start);

// The control sequence for one carriage-control character.
void write_carriage_control(UnitEntry& unit, char first);

// On a terminal with an open line: writes "\r\n", sets LineEnded, clears
// LineOpen.
void end_open_line(UnitEntry& unit);

// Writes out the record bytes a unit still holds (files buffer whole records).
void flush_unit_output(UnitEntry& unit);

}  // namespace rt
