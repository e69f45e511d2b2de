// Exact decimal digits of a double.
//
// Both paths below produce the same thing: the value's first 18 significant
// digits, correctly rounded (ties to even), as an integer in [1e17, 1e18)
// together with the decimal exponent of its first digit. A common tail then
// lets the 18th digit round the 17th half up and writes the digit text.
//
// The integer path covers normal values from about 1e-38 to 1e45, where the
// value scaled to 18 digits and its remainder are exact in at most 192-bit
// integer arithmetic; everything else (very large, very small, subnormal)
// goes through std::to_chars, which is exact everywhere. Neither depends on
// long double. The integer path is a fast route: without it
// (core/fast_paths.h) std::to_chars gives every value's digits.
#include "output/decimal_digits.h"

#include <charconv>
#include <cstring>

#include "core/fast_paths.h"

namespace rt {
namespace {

using Uint128 = unsigned __int128;

constexpr uint64_t kTen17 = 100000000000000000ULL;
constexpr uint64_t kTen18 = 1000000000000000000ULL;
constexpr int kNarrowMaxPower = 27;  // 5^27 is the largest power of five below 2^64
constexpr int kWideMaxPower = 55;    // 5^55 is the largest power of five below 2^128

struct PowersOfFive {
  Uint128 value[kWideMaxPower + 1];
};

constexpr PowersOfFive make_powers_of_five() {
  PowersOfFive p{};
  p.value[0] = 1;
  for (int i = 1; i <= kWideMaxPower; ++i) p.value[i] = p.value[i - 1] * 5;
  return p;
}

constexpr PowersOfFive kPow5 = make_powers_of_five();
static_assert(kPow5.value[kNarrowMaxPower] >> 64 == 0 && kPow5.value[kNarrowMaxPower + 1] >> 64 != 0);
static_assert(kPow5.value[kWideMaxPower - 1] <= ~Uint128{0} / 5 && kPow5.value[kWideMaxPower] > ~Uint128{0} / 5);

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// 18 correctly rounded digits and the power of ten of the first one.
struct Digits18 {
  uint64_t value;  // in [1e17, 1e18)
  int32_t power;   // value * 10^(power - 17) approximates the real value
};

// t = m * 2^e * 10^q split into its integer part and where the dropped
// fraction lies against one half.
struct Scaled {
  Uint128 integer;
  bool above_half;
  bool at_half;
};

// Splits the product high * 2^64 + low, shifted right by s bits (s > 0),
// into its integer part and the position of the dropped bits against one
// half.
void split_fraction(Uint128 high, uint64_t low, int s, Scaled& out) {
  bool round, sticky;
  if (s >= 64) {
    const int r = s - 64;  // below 128: the product has fewer than 192 bits
    out.integer = r == 0 ? high : high >> r;
    if (r == 0) {
      round = (low >> 63) != 0;
      sticky = (low << 1) != 0;
    } else {
      round = ((high >> (r - 1)) & 1) != 0;
      sticky = (high & ((Uint128{1} << (r - 1)) - 1)) != 0 || low != 0;
    }
  } else {
    // The caller has made sure that high < 2^s, so the integer part fits.
    out.integer = (high << (64 - s)) | (low >> s);
    round = ((low >> (s - 1)) & 1) != 0;
    sticky = (low & ((uint64_t{1} << (s - 1)) - 1)) != 0;
  }
  out.above_half = round && sticky;
  out.at_half = round && !sticky;
}

// An integer part of 2^64 or more is reported as this: above any 18 digits.
constexpr Uint128 kFarAbove = ~Uint128{0};

// Computes t = m * 2^e * 10^q for the q that the narrow path (0..27) does
// not take. Returns false when q lies outside what the integer arithmetic
// covers exactly.
bool scale_wide(uint64_t m, int e, int q, Scaled& out) {
  out.above_half = out.at_half = false;
  out.integer = kFarAbove;
  if (q > kWideMaxPower) return false;
  if (q > kNarrowMaxPower) {
    // t = m * 5^q * 2^(e+q), the product having up to 181 bits: high holds
    // it shifted down by 64.
    const Uint128 five = kPow5.value[q];
    const Uint128 low_part = static_cast<Uint128>(m) * static_cast<uint64_t>(five);
    const Uint128 high_part = static_cast<Uint128>(m) * static_cast<uint64_t>(five >> 64);
    const Uint128 high = (low_part >> 64) + high_part;
    const int s = -(e + q);
    if (s <= 0 || s >= 192) return false;
    if (s < 64 && (high >> s) != 0) return true;  // far above
    split_fraction(high, static_cast<uint64_t>(low_part), s, out);
    return true;
  }
  // q < 0: t = m * 2^(e-p) / 5^p with p = -q; m * 2^(e-p) is an exact
  // integer, and the remainder of the division tells the rounding.
  const int p = -q;
  const int shift = e - p;
  if (p > kNarrowMaxPower || shift < 0 || shift > 127 - 53) return false;
  const uint64_t five = static_cast<uint64_t>(kPow5.value[p]);
  const Uint128 n = static_cast<Uint128>(m) << shift;
  if ((n >> 64) >= five) return true;  // far above: the quotient needs more than 64 bits
  const Uint128 t = n / five;
  const Uint128 twice_remainder = (n - t * five) * 2;
  out.integer = t;
  out.above_half = twice_remainder > five;
  out.at_half = twice_remainder == five;
  return true;
}

// For a normal value m * 2^e in the range above: scales it to 18 digits and
// rounds half to even. Returns false outside that range.
bool fast_digits(uint64_t m, int e, Digits18& out) {
  // floor(log10(2^(e+52))) is the decimal exponent or one below it; the loop
  // corrects either direction anyway.
  int q = 17 - (((e + 52) * 78913) >> 18);
  for (int tries = 0; tries < 3; ++tries) {
    Scaled t{0, false, false};
    if (q >= 0 && q <= kNarrowMaxPower) {
      // The usual case, about 1e-10 to 1e18: t = m * 5^q * 2^(e+q) with
      // one 64x64-bit product and a shift.
      const Uint128 scaled = static_cast<Uint128>(m) * static_cast<uint64_t>(kPow5.value[q]);  // < 2^117
      const int shift = e + q;
      if (shift >= 0) {
        if (shift > 10) return false;  // t would be far above 1e18 (and could overflow)
        t.integer = scaled << shift;
      } else {
        const int s = -shift;
        if (s > 127) return false;
        t.integer = scaled >> s;
        const Uint128 rem = scaled & ((static_cast<Uint128>(1) << s) - 1);
        const Uint128 half = static_cast<Uint128>(1) << (s - 1);
        t.above_half = rem > half;
        t.at_half = rem == half;
      }
    } else if (!scale_wide(m, e, q, t)) {
      return false;
    }
    if (t.integer < kTen17) {
      ++q;
      continue;
    }
    if (t.integer >= kTen18) {
      --q;
      continue;
    }
    uint64_t n = static_cast<uint64_t>(t.integer);
    if (t.above_half || (t.at_half && (n & 1))) ++n;
    out.power = 17 - q;
    if (n == kTen18) {
      n = kTen17;
      ++out.power;
    }
    out.value = n;
    return true;
  }
  return false;
}

// The general path: to_chars with precision 17 writes d.ddddddddddddddddde±x.
void chars_digits(double magnitude, Digits18& out) {
  char text[40];
  auto result = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 17);
  const char* p = text;
  uint64_t n = static_cast<uint64_t>(*p++ - '0');
  ++p;  // the point
  for (int i = 0; i < 17; ++i) n = n * 10 + static_cast<uint64_t>(*p++ - '0');
  ++p;  // 'e'
  bool negative = *p++ == '-';
  int32_t power = 0;
  while (p < result.ptr) power = power * 10 + (*p++ - '0');
  out.value = n;
  out.power = negative ? -power : power;
}

// Writes the 8 digits of n (below 1e8) as four pairs; the two halves are
// independent, which keeps the chain of multiplications short.
void write_digits8(uint32_t n, char* text) {
  const uint32_t high = n / 10000, low = n % 10000;
  std::memcpy(text, kDigitPairs + 2 * (high / 100), 2);
  std::memcpy(text + 2, kDigitPairs + 2 * (high % 100), 2);
  std::memcpy(text + 4, kDigitPairs + 2 * (low / 100), 2);
  std::memcpy(text + 6, kDigitPairs + 2 * (low % 100), 2);
}

// Writes the 17-digit n (in [1e16, 1e17)) without its trailing zeros.
int32_t write_digits17(uint64_t n, char* text) {
  const uint64_t high = n / 100000000;  // 9 digits
  const uint32_t low = static_cast<uint32_t>(n % 100000000);
  const uint32_t mid = static_cast<uint32_t>(high % 100000000);
  text[0] = static_cast<char>('0' + high / 100000000);
  write_digits8(mid, text + 1);
  write_digits8(low, text + 9);
  // Skip whole zero blocks first (a fast route): round values end in many
  // zeros.
  int32_t length = !kFastPaths || low != 0 ? 17 : mid != 0 ? 9 : 1;
  while (text[length - 1] == '0') --length;  // the first digit is never 0
  text[length] = '\0';
  return length;
}

void set_marker(DecimalDigits& out, const char* marker) {
  out.finite = 0;
  out.exponent = 1;
  out.length = static_cast<int32_t>(std::strlen(marker));
  std::memcpy(out.digit_text, marker, static_cast<size_t>(out.length) + 1);
}

}  // namespace

void decompose_real(double value, DecimalDigits& out) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((1ULL << 52) - 1);

  if (biased == 0x7FF) {
    out.sign = negative ? '-' : ' ';
    constexpr uint64_t kQuietBit = 1ULL << 51;
    if (fraction == 0)
      set_marker(out, "1#INF");
    else if (bits == 0xFFF8000000000000ULL)
      set_marker(out, "1#IND");
    else if (fraction & kQuietBit)
      set_marker(out, "1#QNAN");
    else
      set_marker(out, "1#SNAN");
    return;
  }
  out.finite = 1;
  if (biased == 0 && fraction == 0) {  // zero of either sign
    out.sign = ' ';
    out.exponent = 0;
    out.digit_text[0] = '0';
    out.digit_text[1] = '\0';
    out.length = 1;
    return;
  }
  out.sign = negative ? '-' : ' ';

  Digits18 d18;
  if (!kFastPaths || biased == 0 || !fast_digits(fraction | (1ULL << 52), biased - 1075, d18))
    chars_digits(negative ? -value : value, d18);
  // The 18th digit rounds the 17th, half up.
  uint64_t n17 = d18.value / 10 + (d18.value % 10 >= 5 ? 1 : 0);
  int32_t power = d18.power;
  if (n17 == kTen17) {  // carried out of the first digit
    n17 = kTen17 / 10;
    ++power;
  }
  out.exponent = power + 1;
  out.length = write_digits17(n17, out.digit_text);
}

double widen_single(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if ((bits & 0x7F800000u) != 0x7F800000u || (bits & 0x007FFFFFu) == 0)
    return static_cast<double>(value);  // exact for every non-NaN value
  uint64_t wide =
      (static_cast<uint64_t>(bits >> 31) << 63) | (0x7FFULL << 52) | (static_cast<uint64_t>(bits & 0x007FFFFFu) << 29);
  double result;
  std::memcpy(&result, &wide, sizeof result);
  return result;
}

int32_t round_digits(DecimalDigits& digits, int32_t count) {
  if (count < 0) count = 0;
  if (digits.length <= count) return 0;
  char* text = digits.digit_text;
  const char dropped = text[count];
  digits.length = count;
  text[count] = '\0';
  if (dropped <= '4') {
    if (digits.sign == '-') {
      bool all_zero = true;
      for (int32_t i = 0; i < count; ++i) all_zero = all_zero && text[i] == '0';
      if (all_zero) digits.sign = ' ';
    }
    return 0;
  }
  if (count == 0) {  // the caller accounts for the new leading digit
    text[0] = '1';
    text[1] = '\0';
    digits.length = 1;
    return 1;
  }
  int32_t i = count - 1;
  while (i >= 0 && text[i] == '9') text[i--] = '0';
  if (i >= 0) {
    ++text[i];
    return 0;
  }
  // Every kept digit was 9: 1 followed by count zeros, one place up.
  text[0] = '1';
  for (int32_t j = 1; j <= count; ++j) text[j] = '0';
  text[count + 1] = '\0';
  digits.length = count + 1;
  ++digits.exponent;
  return 1;
}

}  // namespace rt
