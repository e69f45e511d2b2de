// The run-time error message catalogue: 220 numbered entries, each a code
// (6096..6999) and a message template with %d, %s and %c placeholders.
//
// The texts are kept compactly (a word list, a sequence table of word offsets
// and shared tails, and a code table; see catalogue_encoding.h) and expanded
// on demand, so a report costs nothing until it is written.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "errors/raise.h"

namespace rt {

constexpr int32_t kCatalogueSize = 220;

// The entry index (0..219, storage order) of a code, or -1 for an unknown code.
int32_t catalogue_index(int32_t code);

// The code of an entry: 6000 + its stored number; -1 for an index outside
// the catalogue.
int32_t catalogue_code(int32_t index);

// Writes the template of an entry, placeholders as %d %s %c, NUL-terminated,
// cut to capacity - 1 characters. Returns the length written (0 for an index
// outside the catalogue, and nothing is written when capacity <= 0).
int32_t expand_message(int32_t index, char* out, int32_t capacity);

// Writes the message of a code with its placeholders filled in order from
// args, NUL-terminated and cut to capacity - 1 characters however long the
// arguments are. Returns the length written. An unknown code gives an empty
// message.
//
// Each argument is written by its own kind (Int in decimal, Str as text, Chr
// as one character), so an argument of the wrong kind can never be misread
// (an Int is never taken for a pointer). A placeholder with no argument left
// stays in the message as written ("%d"), which shows in the report that the
// raise passed too few; extra arguments are ignored; a null Str writes
// nothing.
int32_t format_catalogue_message(int32_t code, std::initializer_list<MessageArg> args, char* out, int32_t capacity);

}  // namespace rt
