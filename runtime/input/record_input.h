// Record input: fills the current unit's record buffer from the console or a
// file and hands the input engines one character at a time.
#pragma once
#include <cstdint>

#include "units/unit.h"

namespace rt {

constexpr int32_t kLineFeed = '\n';
constexpr int32_t kCarriageReturn = '\r';
constexpr int32_t kCtrlZ = 26;

// The next character of the current record (refilling the buffer when it is
// used up); raises 6501 at end of file and 6500 on a read failure.
int32_t next_char();

// Steps back over the character just taken.
inline void step_back(UnitEntry& unit) { --unit.buffer.position; }

// Reads the next stretch of the unit into its buffer and returns its first
// character.
int32_t refill_record(UnitEntry& unit);

// The record-end operation of the unit's kind: skips the rest of the record
// and its line end (nothing in non-advancing mode).
void finish_record();

// True when standard input (the console's input) is a terminal.
bool console_input_is_terminal();

}  // namespace rt
