// The two input engines the interpreter selects from, and the preparation of
// a unit for a READ.
#pragma once

#include "units/unit.h"

namespace rt {

// List-directed input: values separated by blanks, commas, slashes and line
// ends.
void list_read(bool start);
// Formatted input under the statement's format.
void formatted_read(bool start);

// A READ starting on a unit that still holds output changes direction: the
// console's pending line is ended, a file's buffered output is written.
void begin_input_on_open_line(UnitEntry& unit);
inline void begin_input_statement(UnitEntry& unit) {
  if ((unit.flags & kLineOpen) != 0 && unit.kind != ConnectionKind::Internal) begin_input_on_open_line(unit);
}

}  // namespace rt
