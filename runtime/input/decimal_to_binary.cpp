// Decimal text to binary floating point, rounded once from all the digits.
//
// The text is scanned into its significant digits and a decimal exponent.
// Short values whose digits and power of ten are both exact doubles are
// finished with one multiplication or division (which is then correctly
// rounded). Other values of at most 19 digits are rounded from a 128-bit
// product with a power of five (short_decimal.h). What that cannot decide,
// and longer digit strings, go to std::from_chars, which rounds correctly
// however long the digit string is: the text itself when it is already in a
// form std::from_chars reads, otherwise "digits e exponent" written into a
// local buffer. No long double takes part, so the result does not depend on
// the platform's extended precision.
//
// The exact and the 19-digit rounding, the one-pass conversion of the usual
// text, digits read eight at a time, the text handed to std::from_chars as
// it stands and the float taken from the double are fast routes: without
// them (core/fast_paths.h) std::from_chars rounds every value from its
// digits written out.
#include "input/decimal_to_binary.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <system_error>
#include <utility>

#include "core/fast_paths.h"
#include "input/short_decimal.h"

namespace rt {
namespace {

// A decimal exponent (of the leading digit) from which the value always
// overflows, and below which it is zero.
constexpr int64_t kOverflowExponent = 5201;
constexpr int64_t kUnderflowExponent = -5200;
// Explicit exponents saturate here, so that their digits cannot overflow.
constexpr int32_t kExponentSaturation = 5201;

constexpr int32_t kMaxExactMantissaDigits = 19;  // always fit a uint64_t
constexpr uint64_t kMaxExactDouble = uint64_t{1} << 53;
constexpr int32_t kMaxExactPower = 22;  // 10^22 is the largest exact power of ten

// The one-rounding fast path needs double operations evaluated in double.
constexpr bool kDoubleArithmeticIsExact = FLT_EVAL_METHOD == 0;

constexpr double kPowersOfTen[kMaxExactPower + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Enough significant digits to decide the rounding of any double or float:
// an exact halfway point between two doubles has at most 767 of them. Any
// nonzero digit beyond these is written as one extra "1" (a sticky digit).
constexpr int32_t kMaxTextDigits = 800;
// Room for the kept digits, the sticky digit, "e" and a 64-bit exponent.
constexpr int32_t kTextCapacity = kMaxTextDigits + 1 + 1 + 24;

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

bool is_leading_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ---- Digit runs, eight bytes at a time ----------------------------------

// The eight-byte loads put the first character in the lowest byte.
static_assert(std::endian::native == std::endian::little);

constexpr uint64_t kEveryByte = 0x0101010101010101;

constexpr uint64_t kPowersOfTenInteger[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

uint64_t load_eight(const char* p) {
  uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

// How many of the eight bytes, from the first on, are digits. A byte is a
// digit when subtracting '0' does not borrow and adding 0x46 leaves its top
// bit clear. A borrow or carry can only start at a non-digit and only moves
// towards later bytes, so the first byte flagged is the first non-digit.
int32_t leading_digit_count(uint64_t bytes) {
  const uint64_t flags = ((bytes + 0x46 * kEveryByte) | (bytes - '0' * kEveryByte)) & (0x80 * kEveryByte);
  return std::countr_zero(flags) >> 3;  // 8 when no byte is flagged
}

// The value of the first `count` (1 to 8) digits of the eight bytes. The
// bytes after them are shifted out, which leaves leading zeros in their
// place; then pairs, quadruples and the octet are combined by multiplying.
uint64_t digits_value(uint64_t bytes, int32_t count) {
  uint64_t v = (bytes - '0' * kEveryByte) << (64 - 8 * count);
  v = v * 10 + (v >> 8);  // each even byte: two digits
  constexpr uint64_t kPairs = 0x000000FF000000FF;
  return ((v & kPairs) * (100 + (uint64_t{1000000} << 32)) + ((v >> 16) & kPairs) * (1 + (uint64_t{10000} << 32))) >>
         32;
}

// Skips the digits at p and adds them to `value` (modulo 2^64: the value
// counts only while it has at most 19 significant digits). Leading zeros
// leave it unchanged. Digits go eight bytes at a time, a run that ends at a
// non-digit included, while eight bytes of the text remain from p; near the
// end of a text of eight bytes or more, the text's last eight bytes are read
// and those before p shifted out. Nothing outside [text, end) is read.
[[gnu::always_inline]] inline const char* read_digits(const char* p, const char* text, const char* end,
                                                      uint64_t& value) {
  if constexpr (kFastPaths) {
    for (;;) {
      const ptrdiff_t left = end - p;
      uint64_t bytes = 0;
      if (left >= 8) {
        bytes = load_eight(p);
      } else if (left > 0 && end - text >= 8) {
        bytes = load_eight(end - 8) >> (8 * (8 - left));  // zero bytes past the end stop the run
      } else {
        break;
      }
      const int32_t count = leading_digit_count(bytes);
      if (count == 0) return p;
      // One digit, as before a point, needs no combining.
      value = count == 1 ? value * 10 + ((bytes & 0xFF) - '0')
                         : value * kPowersOfTenInteger[count] + digits_value(bytes, count);
      p += count;
      if (count < 8) return p;
    }
  }
  // A text under eight bytes (every text without the fast routes): one
  // digit at a time.
  for (; p < end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit > 9) break;
    value = value * 10 + digit;
  }
  return p;
}

const char* skip_zeros(const char* p, const char* end) {
  while (p < end && *p == '0') ++p;
  return p;
}

// An explicit exponent: its value, whether its magnitude saturated, and
// whether it is written with E or e (which std::from_chars reads too).
struct Exponent {
  int32_t value;
  bool saturated;
  bool letter_e;
};

// Recognises an exponent at p (p < end): E, e, D or d with an optional sign,
// or a bare sign, followed by at least one digit. Returns its end, or p
// itself when there is none (a letter without digits then stays for the
// caller as a leftover character). The magnitude saturates at 5201.
const char* scan_exponent(const char* p, const char* end, Exponent& exponent) {
  const char* q = p;
  const unsigned letter = static_cast<unsigned char>(*q) | 0x20u;  // lower case for letters
  exponent.letter_e = letter == 'e';
  if (letter - 'd' <= 1) ++q;  // d or e
  if (q == end) return p;
  const bool negative = *q == '-';
  if (negative || *q == '+') ++q;
  if (q == p || q == end) return p;
  unsigned digit = static_cast<unsigned char>(*q) - unsigned{'0'};
  if (digit > 9) return p;
  uint32_t magnitude = digit;
  // Two digits, the usual form, without a loop (a fast route).
  if (kFastPaths && end - q == 2 && (digit = static_cast<unsigned char>(q[1]) - unsigned{'0'}) <= 9) {
    magnitude = magnitude * 10 + digit;
    q += 2;
  } else {
    for (++q; q < end && is_digit(*q); ++q) {
      if (magnitude < kExponentSaturation) magnitude = magnitude * 10 + (*q - '0');
    }
  }
  exponent.saturated = magnitude >= kExponentSaturation;
  if (exponent.saturated) magnitude = kExponentSaturation;
  exponent.value = negative ? -static_cast<int32_t>(magnitude) : static_cast<int32_t>(magnitude);
  return q;
}

void set_zero(ScannedDecimal& number, bool negative) {
  number.negative = negative;
  number.significant = 0;
  number.exponent = 0;
  number.mantissa = 0;
  number.first = number.last = nullptr;
  number.direct_first = number.direct_last = nullptr;
}

// The text std::from_chars is to read: the scanned text itself when it has a
// form std::from_chars accepts (a fast route), otherwise "digits e exponent"
// written into `buffer`.
std::pair<const char*, const char*> conversion_text(const ScannedDecimal& number, char* buffer) {
  if (kFastPaths && number.direct_first != nullptr) return {number.direct_first, number.direct_last};
  char* out = buffer;
  bool sticky = false;
  for (const char* p = number.first; p < number.last; ++p) {
    if (*p == '.') continue;
    if (out - buffer < kMaxTextDigits) {
      *out++ = *p;
    } else if (*p != '0') {
      sticky = true;
      break;
    }
  }
  // Any digit string strictly between the kept digits and the next value at
  // their last place rounds the same way: one "1" stands for the rest.
  if (sticky) *out++ = '1';
  const int64_t kept = out - buffer;
  *out++ = 'e';
  out = std::to_chars(out, buffer + kTextCapacity, number.exponent + number.significant - kept).ptr;
  return {buffer, out};
}

// The exact product or quotient of two exact doubles is correctly rounded:
// mantissa x 10^exponent, for a mantissa of at most 2^53.
bool try_exact_double(uint64_t mantissa, int64_t exponent, double& value) {
  if (!kDoubleArithmeticIsExact) return false;
  if (exponent < -kMaxExactPower) return false;
  // 1e30 is 1e8 x 1e22: move the excess power into the mantissa while the
  // mantissa stays exact.
  while (exponent > kMaxExactPower) {
    if (mantissa > kMaxExactDouble / 10) return false;
    mantissa *= 10;
    --exponent;
  }
  const double m = static_cast<double>(mantissa);
  value = exponent >= 0 ? m * kPowersOfTen[exponent] : m / kPowersOfTen[-exponent];
  return true;
}

bool try_exact_double(const ScannedDecimal& number, double& value) {
  if (number.significant > kMaxExactMantissaDigits || number.mantissa > kMaxExactDouble) return false;
  return try_exact_double(number.mantissa, number.exponent, value);
}

// A value the exact route cannot take: rounded from a 128-bit product when
// it has at most 19 digits and that decides, otherwise by std::from_chars
// from the text. Out of line, so that the text buffer costs the exact route
// nothing.
[[gnu::noinline]] RealStatus round_inexact_double(const ScannedDecimal& number, double& magnitude) {
  if (kFastPaths && number.significant <= kMaxExactMantissaDigits) {
    const ShortRounding rounding = round_short_decimal(number.mantissa, number.exponent, magnitude);
    if (rounding == ShortRounding::Done) return RealStatus::Ok;
    if (rounding == ShortRounding::Overflow) return RealStatus::Overflow;
  }
  char buffer[kTextCapacity];
  const auto [first, last] = conversion_text(number, buffer);
  if (std::from_chars(first, last, magnitude).ec == std::errc::result_out_of_range) {
    // Out of range either way; a leading digit at 10^1 or above cannot
    // underflow, one below cannot overflow.
    if (number.exponent + number.significant - 1 > 0) return RealStatus::Overflow;
    magnitude = 0.0;
  }
  return RealStatus::Ok;
}

// True when d lies exactly halfway between two adjacent floats, the only
// case in which rounding the double again to float can differ from rounding
// the decimal value once.
bool is_float_midpoint(double d) {
  const double magnitude = std::fabs(d);
  if (magnitude >= static_cast<double>(FLT_MIN)) {
    // A float keeps 24 of the double's 53 significand bits: a midpoint has
    // exactly the first of the 29 dropped bits set.
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    constexpr uint64_t kDroppedMask = (uint64_t{1} << 29) - 1;
    return (bits & kDroppedMask) == (uint64_t{1} << 28);
  }
  // Float subnormals are multiples of 2^-149; their midpoints are the odd
  // multiples of 2^-150. The scaling by a power of two is exact, and below
  // FLT_MIN (2^-126) the scaled value is under 2^24, so it converts to an
  // integer exactly when it is one.
  const double scaled = magnitude * 0x1p150;
  const auto whole = static_cast<uint32_t>(scaled);
  return static_cast<double>(whole) == scaled && (whole & 1) == 1;
}

// The usual real text converted in one pass, without the scanned form:
// blanks, an optional sign, a first digit of 1 to 9, at most 19 digits in
// all with at most one point among them, and then either nothing or an
// exponent of E or e, an optional sign and one to three digits; no scale
// adjustment applies (there is an exponent, or scale_adjust is 0) and no
// implied digits (there is a point, or implied_digits is 0); and the value
// is decided by the exact or the 19-digit rounding. The text starts at p and
// the conversion stops where such a text ends, at `end` at the latest; it
// returns that place, or null for every other text, which the general way
// (scan_decimal, scanned_to_double) then converts; for the texts it takes,
// both ways give the same double. With kWhole the text must fill [p, end).
// Digits may be read back from `end` as far as `lowest`.
template <bool kWhole>
[[gnu::always_inline]] inline const char* convert_usual_decimal(const char* p, const char* lowest, const char* end,
                                                                int32_t scale_adjust, int32_t implied_digits,
                                                                double& value) {
  while (p < end && *p == ' ') ++p;
  if (p == end) return nullptr;
  const bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  // A first digit of 1 to 9: every digit is significant.
  if (p == end || static_cast<unsigned char>(*p - '1') > 8) return nullptr;
  uint64_t mantissa = 0;
  const char* const integer_first = p;
  if (end - p >= 2 && p[1] == '.') {
    // One digit before the point, as every exponent form writes it.
    mantissa = static_cast<unsigned char>(*p++) - unsigned{'0'};
  } else {
    p = read_digits(p, lowest, end, mantissa);
  }
  const int64_t integer_digits = p - integer_first;
  int64_t fraction_digits = 0;
  const bool has_point = p < end && *p == '.';
  if (has_point) {
    const char* const fraction_first = ++p;
    p = read_digits(p, lowest, end, mantissa);
    fraction_digits = p - fraction_first;
  }
  if (integer_digits + fraction_digits > kMaxExactMantissaDigits || mantissa > kMaxExactDouble) return nullptr;
  if (!has_point && implied_digits != 0) return nullptr;

  int32_t exponent = 0;
  if (p < end && (static_cast<unsigned char>(*p) | 0x20u) == 'e') {
    // E or e, an optional sign and one to three digits, taken without a
    // loop. A fourth digit is left over.
    ++p;
    const bool negative_exponent = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    if (p == end) return nullptr;
    unsigned digits = static_cast<unsigned char>(*p++) - unsigned{'0'};
    if (digits > 9) return nullptr;
    unsigned digit = 0;
    if (p < end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9) {
      digits = digits * 10 + digit;
      ++p;
      if (p < end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9) {
        digits = digits * 10 + digit;
        ++p;
      }
    }
    exponent = negative_exponent ? -static_cast<int32_t>(digits) : static_cast<int32_t>(digits);
  } else if (scale_adjust != 0) {
    return nullptr;
  }
  if (kWhole && p != end) return nullptr;

  double magnitude = 0.0;
  const int64_t power = exponent - fraction_digits;
  if (!try_exact_double(mantissa, power, magnitude) &&
      round_short_decimal(mantissa, power, magnitude) != ShortRounding::Done) {
    return nullptr;
  }
  value = negative ? -magnitude : magnitude;
  return p;
}

// Stores a converted value into a real item. A single-precision value
// beyond float range or on a float midpoint is left to the general way.
[[gnu::always_inline]] inline bool store_usual(double usual, ItemType type, void* address) {
  if (!is_single_precision(type)) {
    if (type == ItemType::Real8 || type == ItemType::Complex16) std::memcpy(address, &usual, sizeof usual);
    return true;
  }
  if (std::fabs(usual) > kSinglePrecisionLimit || is_float_midpoint(usual)) return false;
  const auto single = static_cast<float>(usual);
  std::memcpy(address, &single, sizeof single);
  return true;
}

}  // namespace

// parse_real's usual case (declared in number_parse.h). It lives beside the
// one-pass conversion so that the conversion is inlined into it.
bool store_usual_real(const char* text, int32_t length, const EditDescriptor& descriptor, ItemType type,
                      void* address) {
  double usual = 0.0;
  const char* const end = text + (length > 0 ? length : 0);
  return convert_usual_decimal<true>(text, text, end, real_scale_adjust(descriptor), descriptor.digits, usual) !=
             nullptr &&
         store_usual(usual, type, address);
}

const char* store_usual_real_until(const char* text, const char* end, const char* lowest, ItemType type,
                                   void* address) {
  double usual = 0.0;
  const char* const stop = convert_usual_decimal<false>(text, lowest, end, 0, 0, usual);
  return stop != nullptr && store_usual(usual, type, address) ? stop : nullptr;
}

RealStatus scan_decimal(const char* text, int32_t length, int32_t scale_adjust, int32_t implied_digits,
                        ScannedDecimal& number) {
  const char* p = text;
  const char* const end = text + (length > 0 ? length : 0);
  while (p < end && is_leading_space(*p)) ++p;
  if (p == end) {
    set_zero(number, false);
    return RealStatus::Ok;
  }

  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }

  // Mantissa: integer digits, then at most one point and fraction digits.
  uint64_t mantissa = 0;
  const char* const integer_first = p;
  const char* const integer_last = read_digits(p, text, end, mantissa);
  const bool has_point = integer_last < end && *integer_last == '.';
  const char* fraction_first = integer_last;
  const char* fraction_last = integer_last;
  if (has_point) {
    fraction_first = integer_last + 1;
    fraction_last = read_digits(fraction_first, text, end, mantissa);
  }
  // A lone sign or point is no number: it stays as a leftover.
  if (integer_last == integer_first && fraction_last == fraction_first) return RealStatus::Invalid;

  Exponent explicit_exponent{0, false, false};
  const bool has_exponent = fraction_last != end;
  if (has_exponent && scan_exponent(fraction_last, end, explicit_exponent) != end) return RealStatus::Invalid;

  // Leading zeros add nothing; the exponent of the first significant digit
  // follows from where it stands relative to the point. Without them it is
  // known at once (a fast route beside the zero skipping).
  const char* first = integer_first;
  int64_t leading = integer_last - first - 1;
  int64_t significant = (integer_last - first) + (fraction_last - fraction_first);
  if (!kFastPaths || first == integer_last || *first == '0') {
    first = skip_zeros(integer_first, integer_last);
    if (first < integer_last) {
      leading = integer_last - first - 1;
    } else {
      first = skip_zeros(fraction_first, fraction_last);
      leading = fraction_first - first - 1;
    }
    significant = (integer_last - std::min(first, integer_last)) + (fraction_last - std::max(first, fraction_first));
    if (significant == 0) {
      set_zero(number, negative);
      return RealStatus::Ok;
    }
  }

  // The scale factor counts only without an explicit exponent, the implied
  // fraction digits only without a point.
  const int32_t scale_applied = has_exponent ? 0 : scale_adjust;
  const int32_t implied_applied = has_point ? 0 : implied_digits;
  leading += has_exponent ? explicit_exponent.value : scale_applied;
  leading -= implied_applied;
  if (leading >= kOverflowExponent) return RealStatus::Overflow;
  if (leading < kUnderflowExponent) {
    set_zero(number, negative);
    return RealStatus::Ok;
  }

  const bool direct = (!has_exponent || (explicit_exponent.letter_e && !explicit_exponent.saturated)) &&
                      scale_applied == 0 && implied_applied == 0;
  number.negative = negative;
  number.significant = significant;
  number.exponent = leading - (significant - 1);
  number.mantissa = mantissa;
  number.first = first;
  number.last = fraction_last;
  number.direct_first = direct ? integer_first : nullptr;
  number.direct_last = direct ? end : nullptr;
  return RealStatus::Ok;
}

RealStatus scanned_to_double(const ScannedDecimal& number, double& value) {
  double magnitude = 0.0;
  if (number.significant > 0 && !(kFastPaths && try_exact_double(number, magnitude))) {
    const RealStatus status = round_inexact_double(number, magnitude);
    if (status != RealStatus::Ok) return status;
  }
  value = number.negative ? -magnitude : magnitude;
  return RealStatus::Ok;
}

float scanned_to_float(const ScannedDecimal& number, double value) {
  const float result = static_cast<float>(value);
  // Rounding the double again gives the float unless the double landed on a
  // float midpoint (a fast route); then the digits are rounded to float
  // directly.
  if (number.significant == 0 || (kFastPaths && !is_float_midpoint(value))) return result;
  char buffer[kTextCapacity];
  const auto [first, last] = conversion_text(number, buffer);
  float magnitude = 0.0f;
  const auto converted = std::from_chars(first, last, magnitude);
  if (converted.ec == std::errc::result_out_of_range) magnitude = 0.0f;  // only underflow reaches here
  return number.negative ? -magnitude : magnitude;
}

RealStatus decimal_to_binary(const char* text, int32_t length, int32_t scale_adjust, int32_t implied_digits,
                             double& value) {
  ScannedDecimal number;
  const RealStatus status = scan_decimal(text, length, scale_adjust, implied_digits, number);
  if (status != RealStatus::Ok) return status;
  return scanned_to_double(number, value);
}

}  // namespace rt
