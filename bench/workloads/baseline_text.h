// Number texts for the baselines, byte for byte as our runtime writes them,
// built on a library conversion instead of our own digit generation.
//
// Our runtime takes 18 correctly rounded significant digits, lets the 18th
// round the 17th half up, and then rounds that digit text half up to the
// digits the field shows. A library conversion rounds the exact binary value
// once, ties to even, so the two differ when the exact value lies at or very
// near a halfway point of the shown digits (1234568.5 in single precision is
// one: half up gives 1234569, ties to even 1234568).
//
// The fast path asks the library for three digits more than the field
// shows. Unless those three digits are 499 or 500 the value is at least half
// a unit of the last of them away from the halfway point, far more than the
// 17-digit text can move it, so both roundings agree; a text that is a power
// of ten (1 then zeros) may have carried across a decade where the 17-digit
// text did not, and also goes to the slow path. The slow path rebuilds the runtime's
// 17 digits from an 18-digit library conversion, as exact as the runtime.
//
// A digit source is a type with two static members that write the
// magnitude's text and return its length:
//   scientific(double, int precision, char* out)  "d.ddde+XX"
//   fixed(double, int precision, char* out)       "ddd.ddd"
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace baseline {

// A decimal value 0.d1d2d3... times 10 to the power exponent; digits hold no
// sign and need not be trimmed. A zero is the single digit 0 and exponent 0.
struct Decimal {
  int32_t exponent;
  int32_t length;
  bool negative;
  char digits[40];
};

inline Decimal zero_decimal() {
  Decimal d;
  d.exponent = 0;
  d.length = 1;
  d.negative = false;
  d.digits[0] = '0';
  return d;
}

inline bool is_zero(const Decimal& d) { return d.length == 1 && d.digits[0] == '0'; }

// Reads a scientific text "d.ddde+XX" with precision (at least 1) digits
// after the point into digits and exponent.
inline void read_scientific(const char* text, int32_t length, int32_t precision, Decimal& out) {
  out.digits[0] = text[0];
  std::memcpy(out.digits + 1, text + 2, static_cast<size_t>(precision));
  out.length = precision + 1;
  int32_t i = precision + 3;  // past the exponent letter
  const bool minus = text[i++] == '-';
  int32_t power = 0;
  for (; i < length; ++i) power = power * 10 + (text[i] - '0');
  out.exponent = (minus ? -power : power) + 1;
  out.negative = false;
}

// The runtime's 17-digit text: 18 library digits, the 18th rounding the 17th
// half up.
template <typename Source>
Decimal seventeen_digits(double magnitude) {
  char text[48];
  Decimal d;
  read_scientific(text, Source::scientific(magnitude, 17, text), 17, d);
  d.length = 17;
  if (d.digits[17] >= '5') {
    int32_t i = 16;
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i >= 0) {
      ++d.digits[i];
    } else {
      d.digits[0] = '1';  // all nines: one decade up
      ++d.exponent;
    }
  }
  return d;
}

constexpr int32_t kGuardDigits = 3;

// True when the last three digits are 499 or 500, or the text is 1 then
// zeros.
inline bool needs_exact_digits(const Decimal& d) {
  const char* last = d.digits + d.length - kGuardDigits;
  if (std::memcmp(last, "499", 3) == 0 || std::memcmp(last, "500", 3) == 0) return true;
  if (d.digits[0] != '1') return false;
  for (int32_t i = 1; i < d.length; ++i) {
    if (d.digits[i] != '0') return false;
  }
  return true;
}

// Digits of a nonzero magnitude good for rounding half up to count
// significant digits exactly as the runtime does.
template <typename Source>
Decimal significant_digits(double magnitude, int32_t count) {
  if (count + kGuardDigits <= 16) {
    char text[48];
    Decimal d;
    const int32_t precision = count + kGuardDigits - 1;
    read_scientific(text, Source::scientific(magnitude, precision, text), precision, d);
    if (!needs_exact_digits(d)) return d;
  }
  return seventeen_digits<Source>(magnitude);
}

// Digits of a nonzero magnitude good for rounding half up at the given
// number of decimals, as the F layout does; values with more than 14
// significant digits there take the slow path.
template <typename Source>
Decimal decimal_place_digits(double magnitude, int32_t decimals) {
  char text[400];
  const int32_t length = Source::fixed(magnitude, decimals + kGuardDigits, text);
  Decimal d;
  d.length = 0;
  d.negative = false;
  int32_t i = 0;
  int32_t leading = 0;  // integer digits, or minus the zeros after the point
  bool started = false;
  for (; i < length && text[i] != '.'; ++i) {
    if (!started && text[i] == '0') continue;
    started = true;
    d.digits[d.length++] = text[i];
    ++leading;
    if (d.length > 30) return seventeen_digits<Source>(magnitude);
  }
  for (++i; i < length; ++i) {
    if (!started && text[i] == '0') {
      --leading;
      continue;
    }
    started = true;
    d.digits[d.length++] = text[i];
  }
  if (!started) {
    // Below half a unit of the last place written: the F layout shows only
    // zeros, whatever the digits.
    d.digits[0] = '1';
    d.length = 1;
    d.exponent = -decimals - kGuardDigits;
    return d;
  }
  d.exponent = leading;
  // The first significant digit lies beyond the decimals shown: the layout
  // writes zeros (the text cannot have carried past that place).
  if (leading < -decimals) return d;
  if (d.length > 16 || needs_exact_digits(d)) return seventeen_digits<Source>(magnitude);
  return d;
}

// Rounds the digits half up to count (at least 0) significant digits, as the
// runtime's digit text is rounded. Returns true when the rounding carried out
// of the first digit. A negative value cut down to zeros loses its sign.
inline bool round_half_up(Decimal& d, int32_t count) {
  if (count < 0) count = 0;
  if (d.length <= count) return false;
  const char dropped = d.digits[count];
  d.length = count;
  if (dropped <= '4') {
    bool all_zero = true;
    for (int32_t i = 0; i < count; ++i) all_zero = all_zero && d.digits[i] == '0';
    if (all_zero) d.negative = false;
    return false;
  }
  if (count == 0) {
    d.digits[0] = '1';
    d.length = 1;
    return true;
  }
  int32_t i = count - 1;
  while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
  if (i >= 0) {
    ++d.digits[i];
    return false;
  }
  d.digits[0] = '1';
  for (int32_t j = 1; j <= count; ++j) d.digits[j] = '0';
  d.length = count + 1;
  ++d.exponent;
  return true;
}

// Writes count digits taken from the text at next (zeros once it is used up).
inline char* put_digits(const Decimal& d, int32_t& next, int32_t count, char* out) {
  if (count <= 0) return out;
  int32_t taken = d.length - next;
  if (taken > count) taken = count;
  if (taken < 0) taken = 0;
  std::memcpy(out, d.digits + next, static_cast<size_t>(taken));
  next += taken;
  std::memset(out + taken, '0', static_cast<size_t>(count - taken));
  return out + count;
}

// The exponent part: letter, sign, at least two digits; three digits and no
// letter beyond +-99.
inline char* put_exponent(int32_t exponent, char* out) {
  const bool letter = exponent >= -99 && exponent <= 99;
  if (letter) *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  const int32_t magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude >= 100 || !letter) *out++ = static_cast<char>('0' + magnitude / 100);
  *out++ = static_cast<char>('0' + magnitude / 10 % 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

// Text of a single-precision value in the list-directed layout (field of 15,
// 6 digits after the point, 7 significant): fixed when 1 <= |value| < 1e7,
// else one digit, the point, 6 digits and an exponent. Finite values only.
template <typename Source>
int32_t list_real4_text(float value, char* out) {
  const double magnitude = std::fabs(static_cast<double>(value));
  Decimal d;
  if (magnitude == 0) {
    d = zero_decimal();
  } else {
    d = significant_digits<Source>(magnitude, 7);
    d.negative = value < 0;
  }
  char* p = out;
  int32_t next = 0;
  const int32_t x = d.exponent;
  if (x > 0 && x < 8) {
    int32_t lead = x;
    if (round_half_up(d, 7)) ++lead;
    if (d.negative) *p++ = '-';
    p = put_digits(d, next, lead, p);
    *p++ = '.';
    p = put_digits(d, next, 6, p);
  } else {
    round_half_up(d, 7);
    if (d.negative) *p++ = '-';
    p = put_digits(d, next, 1, p);
    *p++ = '.';
    p = put_digits(d, next, 6, p);
    p = put_exponent(is_zero(d) ? d.exponent : d.exponent - 1, p);
  }
  return static_cast<int32_t>(p - out);
}

// Text of a double under ESw.d (one digit before the point, d after, an
// exponent of two digits), without the field's padding. Finite values only.
template <typename Source>
int32_t scientific_text(double value, int32_t decimals, char* out) {
  const double magnitude = std::fabs(value);
  Decimal d;
  if (magnitude == 0) {
    d = zero_decimal();
  } else {
    d = significant_digits<Source>(magnitude, decimals + 1);
    d.negative = value < 0;
  }
  round_half_up(d, decimals + 1 < 16 ? decimals + 1 : 16);
  char* p = out;
  int32_t next = 0;
  if (d.negative) *p++ = '-';
  p = put_digits(d, next, 1, p);
  *p++ = '.';
  p = put_digits(d, next, decimals, p);
  p = put_exponent(is_zero(d) ? d.exponent : d.exponent - 1, p);
  return static_cast<int32_t>(p - out);
}

// Text of a double under Fw.d with no scale factor, without the field's
// padding: no zero before the point when digits follow it, and a value that
// shows as zero has no minus sign. Finite values only.
template <typename Source>
int32_t fixed_text(double value, int32_t decimals, char* out) {
  const double magnitude = std::fabs(value);
  Decimal d;
  int32_t lead, total;
  if (magnitude == 0) {
    d = zero_decimal();
    lead = 0;
    total = decimals;
  } else {
    d = decimal_place_digits<Source>(magnitude, decimals);
    d.negative = value < 0;
    lead = d.exponent;
    total = d.exponent + decimals;
  }
  if (lead < -decimals) {
    lead = -decimals;
    total = 0;
    d.negative = false;
  } else if (round_half_up(d, total < 16 ? total : 16)) {
    ++lead;
    ++total;
  }
  char* p = out;
  int32_t next = 0;
  if (d.negative) *p++ = '-';
  if (lead == 0 && total == 0) *p++ = '0';
  if (lead > 0) p = put_digits(d, next, lead, p);
  *p++ = '.';
  for (int32_t i = lead; i < 0; ++i) *p++ = '0';
  p = put_digits(d, next, lead > 0 ? total - lead : total, p);
  return static_cast<int32_t>(p - out);
}

}  // namespace baseline
