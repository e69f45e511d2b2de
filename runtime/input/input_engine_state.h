// What a READ's input engines keep between its item calls: the list
// scanner, the format walk and the field cursor. A statement begun between
// two items of a READ (on another unit) runs the same engines, so the
// READ's state is set aside when that statement begins and put back when it
// ends; the READ then resumes exactly where it was.
#pragma once

#include "input/field_cursor.h"
#include "input/list_input.h"
#include "output/format_interpreter.h"

namespace rt {

struct InputEngineState {
  ListScanner scanner;
  FormatState format;
  FieldCursor field_cursor;
};

void set_aside_input_engines(InputEngineState& into);
void take_back_input_engines(const InputEngineState& from);

}  // namespace rt
