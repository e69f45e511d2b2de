// Formatted output: each item edited under the data edit descriptor the
// format interpreter hands it, with the format's literals, positioning and
// record ends performed between items. No leading blank, no separators: the
// format decides every column. (The engine itself, formatted_output_engine,
// is declared with the other output engines.)
#pragma once

#include "core/item.h"

namespace rt {

// Statement start: the format from its beginning (scale 0, plus sign clear,
// the unit's BLANK default), an empty record, no positioning.
void begin_formatted_output();

// Edits every element of an item entry; a complex element is two parts,
// real part first, each taking its own descriptor.
void write_formatted_item(const ItemRef& item);

// Performs the descriptors after the last item and completes the record. A
// "$" (or a non-advancing statement) on a terminal unit leaves the line open,
// so that the next record continues it.
void end_formatted_output();

}  // namespace rt
