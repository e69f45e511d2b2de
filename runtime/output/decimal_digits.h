// The decimal decomposition of a real value: sign, decimal exponent and up
// to 17 significant digits, and the half-up rounding of that digit text.
// The output editors lay these digits out; nothing here knows about fields.
#pragma once
#include <cstdint>

namespace rt {

struct DecimalDigits {
  char sign = ' ';                    // '-' for a negative value, else a blank (zeros of either sign get a blank)
  int32_t exponent = 0;               // the value is 0.d1d2d3... times 10 to this power; 0 for zero
  int32_t finite = 1;                 // 0 for an infinity or a NaN
  char digit_text[23] = {'0', '\0'};  // digits without trailing zeros ("0" for zero), or the marker text; terminated
  int32_t length = 1;                 // characters in digit_text
};

// Fills out with the decomposition of value: 18 significant digits of the
// exact binary value, correctly rounded, of which the 18th then rounds the
// 17th half up (a carry through nines may raise the exponent). Trailing zeros
// are dropped. An infinity or a NaN gets finite 0, exponent 1, and the marker
// "1#INF", "1#IND" (the negative quiet NaN whose fraction is only the quiet
// bit), "1#QNAN" (other quiet NaNs) or "1#SNAN" (signalling NaNs); sign then
// follows the sign bit.
//
// A single-precision value must reach this routine through widen_single, not
// a plain conversion: the hardware conversion quiets a signalling NaN, which
// would then read as "1#QNAN".
void decompose_real(double value, DecimalDigits& out);

// Widens a single-precision value to double bit-exactly. Ordinary values
// convert as usual (exactly); a NaN keeps its sign, its quiet bit and its
// fraction bits (shifted into place), so a signalling NaN stays signalling
// and the single-precision indefinite FFC00000 becomes FFF8000000000000.
double widen_single(float value);

// Rounds digit_text to count significant digits, half up on the first
// dropped digit. Returns 1 when the rounding carried out of the first digit
// (count 0 rounding up to the single digit 1, exponent unchanged; or all
// nines becoming 1 followed by count zeros, exponent raised), else 0. A
// negative value cut down to no nonzero digit loses its minus sign. A negative
// count is taken as 0.
int32_t round_digits(DecimalDigits& digits, int32_t count);

}  // namespace rt
