// Record output: appending text to the current unit's record, completing
// records by unit kind, and emitting them with carriage control.
#pragma once
#include <cstdint>

#include "units/unit.h"

namespace rt {

// Per-statement output state (one instance: one statement runs at a time).
struct OutputState {
  int32_t pending_blanks = 0;  // blanks to place before the next text
  int32_t record_count = 0;    // characters produced for the current record
  bool no_record_end = false;  // the format ended with "$": keep the line open
};

extern constinit OutputState g_output;

// Prepares the current unit for an output statement: an output record is
// opened unless one is in progress; a sequential disk file that was being
// read is cut at the current position and switched to writing.
void begin_output_record(UnitEntry& unit);

// Places the pending blanks and then count bytes of text in the record.
void append_text(int32_t count, const char* text);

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
