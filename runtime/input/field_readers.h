// The field readers of formatted input: a numeric field collected into the
// shared token buffer with the blank mode applied, and an A field read
// straight into the element. Both take their characters through the
// statement's FieldCursor, so they serve the sequential and the
// column-addressed reading alike.
#pragma once
#include <cstdint>

namespace rt {

// What a numeric field is read for; it decides the characters inserted and
// dropped.
enum class FieldClass : uint8_t {
  Integer,      // leading zeros dropped
  Real,         // a "0" after a leading sign and before a leading "."
  ComplexPart,  // both of the above
  Logical,      // kept as typed
  Digits,       // Z, B and O: leading zeros dropped
};

struct NumericField {
  int32_t width;
  FieldClass field_class;
  bool blank_as_zero;    // BZ in force (always false for L)
  bool exponent_blanks;  // a real-field descriptor: in BZ mode a blank right
                         // after the exponent letter is not a zero
};

struct FieldText {
  const char* text = nullptr;   // the kept characters: the token buffer, or the field in place
  int32_t length = 0;           // characters kept
  int32_t taken = 0;            // characters taken from the record
  bool at_record_end = false;   // the end of the record cut the field short
  bool ended_by_comma = false;  // a comma ended the field
  bool too_long = false;        // more characters to keep than the token buffer holds
};

// Collects the next field of at most `width` characters into the token
// buffer (g_scanner.token), or, for an integer or real field that the
// unit's buffer holds whole and that needs no character changed, points
// into that buffer (valid until the next character is taken). A line end
// ends the field and stays in the
// record; a comma ends it and is consumed (after a leftward move it raises
// 6408 instead); Ctrl-Z is the end of the file (6501).
FieldText read_numeric_field(const NumericField& field);

// The A transfer of a field of `width` characters (0: as wide as the
// element) into an element of `length` bytes: the rightmost `length`
// characters of a wider field, or the field followed by blanks. A record
// that ends inside the field pads the element with blanks; in non-advancing
// mode with end-of-record handling that is the end-of-record condition
// (status -2), and on a file that is neither the terminal nor connected
// with PAD='YES' it is error 6601.
void read_char_field(char* element, int32_t length, int32_t width);

}  // namespace rt
