// Correct rounding of a short decimal (at most 19 significant digits) to a
// double by one 64 x 128-bit product with a power of five, for every power of
// ten a double can hold.
#pragma once
#include <cstdint>

namespace rt {

enum class ShortRounding {
  Done,       // `value` holds the correctly rounded double
  Overflow,   // the value rounds beyond the largest double
  Undecided,  // too close to a halfway point to tell: convert the text instead
};

// The correctly rounded double of mantissa x 10^exponent, for a nonzero
// mantissa. A value too small for a subnormal is zero; a value that lies
// within the product's error of a halfway point between two doubles, and
// the tiniest subnormals, are left Undecided.
ShortRounding round_short_decimal(uint64_t mantissa, int64_t exponent, double& value);

}  // namespace rt
