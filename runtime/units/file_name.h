// The file name of a connection being made: the 260-byte name buffer that
// OPEN works in (and that an OPEN report shows), names from the command line
// or the console for unnamed units, and scratch names.
#pragma once
#include <cstdint>

#include "errors/error_state.h"

namespace rt {

// The buffer may hold a name of 260 characters without a terminator (a
// typed answer keeps up to 260); every reader goes through these.
int32_t name_buffer_length();

// A terminated copy of the name buffer, for system calls.
struct FileNameText {
  char text[kUnitNameSize + 1];
};
void copy_name_buffer(FileNameText& out);

// Copies at most 259 characters of text into the name buffer and removes
// leading and trailing blanks.
void set_name_buffer(const char* text, int32_t length);

// Fills the name buffer for a unit connected without a name: the next unused
// command-line argument, else the answer to a console prompt, repeated until
// it is not blank. End of input while prompting raises 6501 as an end of file
// (status -1 for a statement that handles it): no name can come any more.
void obtain_file_name(int32_t unit);

// Puts a scratch name into the name buffer: "ZZ", the first letter a..z for
// which no such file exists in the current directory, and the last five
// digits of the process id. Raises 6701 when all 26 exist.
void make_scratch_name();

}  // namespace rt
