// Formatted input: the engine that runs a READ statement with a format
// (formatted_read, declared with the other engines in input_engines.h).
// For each item element, and for each part of a complex element, the
// format interpreter advances to the next data edit descriptor through the
// input sink below; the field is then read from the current record and
// converted into the element.
#pragma once

#include "core/item.h"
#include "output/format_interpreter.h"

namespace rt {

// The statement's format walk; it lives from the first item call of a READ
// to its end call.
extern constinit FormatState g_input_format;

// The error of an item whose data edit descriptor does not suit it: 6205
// for a character item, 6206 for a real or complex one, 6207 for an integer
// and 6208 for a logical.
[[noreturn]] void raise_descriptor_mismatch(ItemType type);

}  // namespace rt
