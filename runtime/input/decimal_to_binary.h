// The scanned form of a decimal real text, shared by the double and the
// single-precision conversion so that each rounds once, from the digits.
#pragma once
#include <bit>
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

// One unit in the last place above the largest float, as a double: doubles
// up to it still round to FLT_MAX, anything beyond is out of range.
constexpr double kSinglePrecisionLimit = std::bit_cast<double>(uint64_t{0x47EFFFFFE0000001});

// What a real descriptor's scale factor kP adds to the decimal exponent of
// a value without an exponent: -k (none for a descriptor without one).
constexpr int32_t real_scale_adjust(const EditDescriptor& descriptor) {
  return descriptor.scale == INT32_MIN ? INT32_MAX : -descriptor.scale;
}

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
