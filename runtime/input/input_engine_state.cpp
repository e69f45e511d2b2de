/*
 * Copies the list scanner, format walk and field cursor into an InputEngineState and back, so a
 * statement begun between a READ's items can reuse the engines.
 */
#include "input/input_engine_state.h"

#include "input/formatted_input.h"

namespace rt {

void set_aside_input_engines(InputEngineState& into) {
  into.scanner = g_scanner;
  into.format = g_input_format;
  into.field_cursor = g_field_cursor;
}

// Overwrites all three live engines with the saved copies, discarding whatever the nested
// statement left in them.
void take_back_input_engines(const InputEngineState& from) {
  g_scanner = from.scanner;
  g_input_format = from.format;
  g_field_cursor = from.field_cursor;
}

}  // namespace rt
