// List-directed input: values separated by blanks, commas, slashes and line
// ends, with repeat counts, null values, delimited character values and
// parenthesised complex values.
#pragma once
#include <cstdint>

#include "core/item.h"
#include "units/unit.h"

namespace rt {

constexpr int32_t kTokenCapacity = 260;

enum class ScanMode : uint8_t { Plain, InParentheses, Delimited };

struct ListScanner {
  char last_separator = ',';
  uint32_t repeat_left = 0;
  // The last value was ended by the end of its record, which has then
  // already been finished.
  bool record_ended_after_value = false;
  ScanMode scan_mode = ScanMode::Plain;
  char delimiter = '\'';
  int32_t comma_at = -1;
  int32_t token_length = 0;
  char token[kTokenCapacity] = {};
};

extern constinit ListScanner g_scanner;

// Scans the next value from the unit into one element, or leaves it
// unchanged for a null value. element_size is the character length for Char
// and one part's size for the complex types.
void scan_value(UnitEntry& unit, ItemType type, char* address, int32_t element_size);

}  // namespace rt
