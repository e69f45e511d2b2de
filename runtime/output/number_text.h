// Numbers to the characters of an output field.
//
// format_integer and format_real write the text of one value into a
// caller-supplied scratch area of kNumberScratchSize characters and return
// its length. They neither pad to the field width nor touch the record:
// right-justifying the text and filling an overflowing field with asterisks
// is the caller's.
//
// Results above kNumberScratchSize are overflow results, never lengths:
//   kRealOverflowDigits (520)     the field needs 520 digits or more, or its
//                                 text would not fit the scratch area
//   kRealOverflowExponent (32767) the exponent does not fit in its e digits
// Either way nothing beyond the scratch area is written, whatever the width,
// digits, exponent digits or scale factor of the spec. The scratch area holds
// any field of up to 260 columns, the widest numeric field the library
// supports, so a text that does not fit would overflow its field anyway.
#pragma once
#include <cstdint>
#include <cstring>

#include "output/decimal_digits.h"
#include "output/edit_descriptor.h"

namespace rt {

constexpr int32_t kNumberScratchSize = 260;
constexpr int32_t kRealOverflowDigits = 520;
constexpr int32_t kRealOverflowExponent = 32767;

// True for a result of format_integer or format_real that is not a length.
constexpr bool is_number_overflow(int32_t result) { return result > kNumberScratchSize; }

// The list-directed layouts of single- and double-precision values.
inline constexpr EditDescriptor kListReal4{.width = 15, .digits = 6, .exponent_digits = 2, .form = kFormList};
inline constexpr EditDescriptor kListReal8{.width = 24, .digits = 15, .exponent_digits = 3, .form = kFormList};

// "00" to "99": two decimal digits at a time.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of magnitude, one "0" for zero, written so that they
// end just before `end`, two at a time from the right; returns the first.
// Needs no digit count beforehand. Inline: the list-directed integer field
// writes them straight into the record.
inline char* write_decimal_before(uint32_t magnitude, char* end) {
  while (magnitude >= 100) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (magnitude % 100), 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * magnitude, 2);
  } else {
    *--end = static_cast<char>('0' + magnitude);
  }
  return end;
}

// Signed decimal text with at least spec.digits (m) digits; a "+" before a
// non-negative value when spec.plus_sign is set and the text has a digit. A
// zero with m 0 gives an empty text. An m too large for the scratch area
// gives kRealOverflowDigits.
int32_t format_integer(int32_t value, const EditDescriptor& spec, char* out);

// The text of a real value under spec: forms 0 (list-directed), 9 (D),
// 10 (E), 11 (F), 12 (G) and 15 (variant 1 ES, 2 EN, 6 E with the letter D).
// single_precision limits the significant digits to 7 (Real4 and the parts
// of Complex8) instead of 16; later digit positions are written as "0".
// A single-precision value must be widened with widen_single (or passed to
// the float overload below) so that a signalling NaN keeps its marker.
int32_t format_real(double value, bool single_precision, const EditDescriptor& spec, char* out);

// A single-precision value: widened bit-exactly, then edited with the
// 7-digit limit.
inline int32_t format_real(float value, const EditDescriptor& spec, char* out) {
  return format_real(widen_single(value), true, spec, out);
}

}  // namespace rt
