// List-directed output: each item right-justified in a field whose width
// depends only on its type, one separator blank between numeric items, and
// records broken into lines of at most 79 columns.
#pragma once
#include <cstdint>

#include "core/item.h"

namespace rt {

struct ListOutputState {
  int32_t line_room = 0;  // columns still available on the current line
  int32_t line_width = 79;
  bool after_value = false;  // the next numeric item takes a separator blank
};

extern constinit ListOutputState g_list_output;

void begin_list_output();
void write_list_item(const ItemRef& item);
void end_list_output();

}  // namespace rt
