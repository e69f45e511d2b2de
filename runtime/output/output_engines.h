// The two output engines the interpreter selects from.
#pragma once

namespace rt {

// List-directed output: the library chooses each value's layout.
void list_output_engine(bool start);
// Formatted output: the layout comes from the statement's format.
void formatted_output_engine(bool start);

}  // namespace rt
