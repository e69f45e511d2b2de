// The scanned form of a decimal real text, shared by the double and the
// single-precision conversion so that each rounds once, from the digits.
#pragma once
#include <cstdint>

#include "input/number_parse.h"

namespace rt {

// Points into the scanned text, which must outlive it.
struct ScannedDecimal {
  bool negative;
  int64_t significant;  // digits from the first nonzero one on; 0 means the value is zero
  int64_t exponent;     // value = significant digits (as an integer) x 10^exponent
  uint64_t mantissa;    // the significant digits as an integer, valid when significant <= 19
  const char* first;    // the first significant digit
  const char* last;     // just past the last mantissa digit (a "." may lie between)
  // When the text itself, from `direct_first` to `direct_last`, spells the
  // value in a form std::from_chars reads (no D or bare-sign exponent, no
  // scale or implied digits applied, no saturated exponent); else null.
  const char* direct_first;
  const char* direct_last;
};

// The usual real text converted in one pass, without the scanned form:
// blanks, an optional sign, a first digit of 1 to 9, at most 19 digits in
// all with at most one point among them, and at the end either nothing or
// an exponent of E or e, an optional sign and one to three digits; no scale
// adjustment applies (there is an exponent, or scale_adjust is 0) and no
// implied digits (there is a point, or implied_digits is 0); and the value
// is decided by the exact or the 19-digit rounding. False for every other
// text,
// which the general way (scan_decimal, scanned_to_double) then converts; for
// the texts it takes, both ways give the same double.
bool convert_usual_decimal(const char* text, int32_t length, int32_t scale_adjust, int32_t implied_digits,
                           double& value);

// True when d lies exactly halfway between two adjacent floats, the only
// case in which rounding the double again to float can differ from rounding
// the decimal value once.
bool is_float_midpoint(double d);

// Checks the syntax, applies the scale adjustment and the implied digits and
// decides the decimal-exponent overflow and underflow. On Ok, `number` holds
// the value; an underflowed value has no significant digits.
RealStatus scan_decimal(const char* text, int32_t length, int32_t scale_adjust, int32_t implied_digits,
                        ScannedDecimal& number);

// The correctly rounded double of a scanned number: Ok, or Overflow when it
// lies beyond double precision. A result too small for a subnormal is zero.
RealStatus scanned_to_double(const ScannedDecimal& number, double& value);

// The correctly rounded float of a scanned number whose correctly rounded
// double is `value`, which the caller has checked lies within float range.
float scanned_to_float(const ScannedDecimal& number, double value);

}  // namespace rt
