// Text-to-number conversion for the input engines: integers with an optional
// radix prefix, reals of single and double precision (a complex value is
// converted one part at a time), and logicals.
//
// A text is (pointer, length) and is never terminated; no routine reads or
// writes outside [text, text + length). The converters allocate nothing.
// Failures are raised as run-time errors with the kind of the statement under
// way; nothing is stored into an item when an error is raised.
#pragma once
#include <cstdint>

#include "core/item.h"
#include "output/edit_descriptor.h"

namespace rt {

// ---- Integers -------------------------------------------------------------

enum class IntegerStatus : int32_t {
  Ok = 0,
  Overflow = 1,      // beyond 32 bits (6100)
  SecondRadix = 2,   // a second "#" (6302)
  BadRadix = 3,      // a radix outside 2..36 (6303)
  BadCharacter = 4,  // a character that is not allowed, blanks and "." included (6101)
};

// Optional sign, then decimal digits, or "radix#digits" (digits 0-9 and the
// letters a-z in either case; an empty radix or 0 means 16). A NUL ends the
// text; so does Ctrl-Z (26) among the decimal digits. Radix digits may fill
// all 32 bits: "16#FFFFFFFF" is -1. An empty text is 0. Pure: `value` is
// written only when the status is Ok.
IntegerStatus parse_integer(const char* text, int32_t length, int32_t& value);

// parse_integer, raising 6100, 6302, 6303 or 6101 for a failed status.
int32_t parse_integer_or_raise(const char* text, int32_t length);

// Stores `value` in the width of an integer item: Int1 takes -128..127, Int2
// -32768..32767, Int4 every value; a value outside the width raises 6100.
// Any other item type stores nothing.
void store_integer(int32_t value, ItemType type, void* address);

// ---- Reals ----------------------------------------------------------------

enum class RealStatus {
  Ok,
  Overflow,  // beyond double precision, or a decimal exponent of 5201 or more
  Invalid,   // characters left over after the number (trailing blanks too)
};

// Converts a decimal text to the correctly rounded double:
//   [blanks, tabs, CR, LF] [sign] digits with at most one "." [exponent]
// where the exponent is E, e, D or d with an optional sign and digits, or a
// "+" or "-" directly after the mantissa followed by digits ("1.5+3" is
// 1500). An exponent letter without digits is left over ("1.5e" is Invalid);
// a lone "." or sign has no digits and is left over too. All significant
// digits take part in the rounding. When the text has no explicit exponent,
// `scale_adjust` is added to the decimal exponent; when it has no decimal
// point, `implied_digits` is subtracted from it. A decimal exponent below
// -5200 underflows to a zero of the number's sign, as does a result too
// small for a subnormal. An empty or all-blank text is 0. Leftover
// characters win over overflow. Pure: `value` is written only when the
// status is Ok.
RealStatus decimal_to_binary(const char* text, int32_t length, int32_t scale_adjust, int32_t implied_digits,
                             double& value);

// True for the edit descriptors a real item may be read under: F, E, D, G
// and the ES, EN, Ew.dDe and Gw.dDe variants of the extended form.
// List-directed input has no descriptor of its own; it passes
// kListDirectedReal below, an F with no scale factor and no implied digits.
constexpr bool is_real_field_form(uint8_t form, uint8_t variant) {
  switch (form) {
    case kFormD:
    case kFormE:
    case kFormF:
    case kFormG:
      return true;
    case kFormExtended:
      return variant == kVariantES || variant == kVariantEN || variant == kVariantED || variant == kVariantGD;
    default:
      return false;
  }
}

// What list-directed input hands parse_real: form F, k = 0, d = 0. (A
// default EditDescriptor has d = 1, which would move the decimal point.)
inline constexpr EditDescriptor kListDirectedReal = [] {
  EditDescriptor descriptor;
  descriptor.form = kFormF;
  descriptor.digits = 0;
  descriptor.scale = 0;
  return descriptor;
}();

// Converts a real field and stores it. The descriptor supplies the form
// (checked: 6206), the scale factor k (the value is divided by 10^k when the
// text has no exponent) and d (the number of implied fraction digits when
// the text has no decimal point). `type` is Real4 or Real8; one part of a
// complex item is passed as Real4 (Complex8) or Real8 (Complex16) with the
// part's address, and Complex8/Complex16 themselves are accepted likewise.
// Raises 6102 on overflow, 6103 for leftover characters and 6104 for a
// single-precision value beyond +-3.402823466385289e38. A single-precision
// result is the correctly rounded float of the text.
void parse_real(const char* text, int32_t length, const EditDescriptor& descriptor, ItemType type, void* address);

// parse_real's usual case under a real descriptor: blanks, an optional
// sign, a first digit of 1 to 9, at most 19 digits with at most one point,
// and optionally an exponent of E or e, a sign and one to three digits,
// with no scale factor or implied digits to apply. Converts and stores such
// a text and returns true; for any other text, and for a single-precision
// value beyond float range or on a float midpoint, returns false having
// stored nothing, and parse_real's general way decides.
bool store_usual_real(const char* text, int32_t length, const EditDescriptor& descriptor, ItemType type, void* address);

// The same for a list-directed value (no scale factor, no implied digits)
// whose end is not known yet: the usual text that starts at `text` and ends
// at the first character that cannot continue it, at `end` at the latest.
// Converts and stores it and returns where it ends, or returns null having
// stored nothing. [lowest, end) must be readable: the digit reader may read
// back from `end` as far as `lowest`.
const char* store_usual_real_until(const char* text, const char* end, const char* lowest, ItemType type, void* address);

// ---- Logicals -------------------------------------------------------------

// The first character, or the second when the first is ".", decides: T or t
// stores 1, F or f stores 0, in the whole width of the Log1/Log2/Log4 item
// (".TRUE.", "Tx" and ".T" are all true). Anything else raises 6507,
// including an empty text and a lone ".". Any other item type stores
// nothing.
void parse_logical(const char* text, int32_t length, ItemType type, void* address);

}  // namespace rt
