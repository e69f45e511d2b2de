// Correct rounding of mantissa x 10^q for a mantissa of at most 19 digits.
//
// 10^q is 5^q x 2^q, and the 2^q only moves the binary exponent, so the work
// is the product of the mantissa with 5^q. A table holds the first 128 bits
// of 5^q for every q a double can need (truncated, so the exact power lies
// between the entry and the entry plus one unit of its last bit); the 64-bit
// mantissa times that entry, cut to its upper 128 bits, is then at most two
// units of its last bit below the exact product. That is far finer than the
// 53 bits a double keeps, so the rounding is decided unless the dropped bits
// lie within those two units of the halfway point; such texts (exact ties
// among them) go back to the caller, which converts the full text.
#include "input/short_decimal.h"

#include <algorithm>
#include <bit>

namespace rt {
namespace {

using Uint128 = unsigned __int128;

// Below 10^-342 nineteen digits stay under 2^-1075 and round to zero; above
// 10^308 any nonzero mantissa overflows.
constexpr int32_t kSmallestPower = -342;
constexpr int32_t kLargestPower = 308;
constexpr int32_t kPowerCount = kLargestPower - kSmallestPower + 1;

constexpr int32_t kDoubleSignificandBits = 53;
constexpr int32_t kSmallestNormalExponent = -1022;
constexpr uint64_t kInfinityBits = uint64_t{0x7FF} << 52;

// The first 128 bits of 5^q: the top bit of `high` is set.
struct PowerOfFive {
  uint64_t high;
  uint64_t low;
};

struct PowersOfFive {
  PowerOfFive entry[kPowerCount];
};

// ---- The table, built at compile time --------------------------------------

// An unsigned integer of up to 960 bits, least significant limb first: room
// for 5^308 (716 bits) and for 2^959 / 5^342 with 164 bits to spare.
constexpr int32_t kLimbs = 30;
struct BigNumber {
  uint32_t limb[kLimbs];
};

constexpr void multiply_by_five(BigNumber& x) {
  uint64_t carry = 0;
  for (uint32_t& limb : x.limb) {
    const uint64_t product = uint64_t{limb} * 5 + carry;
    limb = static_cast<uint32_t>(product);
    carry = product >> 32;
  }
}

// Floor division; floor(floor(a / b) / c) is floor(a / (b c)), so repeated
// division by five gives floor(2^959 / 5^n) exactly.
constexpr void divide_by_five(BigNumber& x) {
  uint64_t remainder = 0;
  for (int32_t i = kLimbs - 1; i >= 0; --i) {
    const uint64_t part = (remainder << 32) | x.limb[i];
    x.limb[i] = static_cast<uint32_t>(part / 5);
    remainder = part % 5;
  }
}

constexpr int32_t top_bit(const BigNumber& x) {
  for (int32_t i = kLimbs - 1; i >= 0; --i) {
    if (x.limb[i] != 0) return i * 32 + 31 - std::countl_zero(x.limb[i]);
  }
  return -1;
}

// The 32 bits of x from bit `position` up; bits below bit 0 are zeros.
constexpr uint32_t bits_from(const BigNumber& x, int32_t position) {
  const int32_t index = position >= 0 ? position / 32 : -((31 - position) / 32);  // rounded down
  const int32_t offset = position - index * 32;
  const auto limb = [&x](int32_t i) -> uint64_t { return i >= 0 && i < kLimbs ? x.limb[i] : 0; };
  return static_cast<uint32_t>(((limb(index + 1) << 32) | limb(index)) >> offset);
}

// The 128 bits of x from its top bit down (truncated; padded with zeros).
constexpr PowerOfFive first_128_bits(const BigNumber& x) {
  const int32_t from = top_bit(x) - 127;
  const auto word = [&](int32_t at) {
    return (uint64_t{bits_from(x, from + at + 32)} << 32) | bits_from(x, from + at);
  };
  return {word(64), word(0)};
}

constexpr PowersOfFive make_powers_of_five() {
  PowersOfFive table{};
  BigNumber power{};
  power.limb[0] = 1;
  for (int32_t q = 0; q <= kLargestPower; ++q) {
    if (q > 0) multiply_by_five(power);
    table.entry[q - kSmallestPower] = first_128_bits(power);
  }
  BigNumber reciprocal{};
  reciprocal.limb[kLimbs - 1] = uint32_t{1} << 31;  // 2^959
  for (int32_t q = -1; q >= kSmallestPower; --q) {
    divide_by_five(reciprocal);
    table.entry[q - kSmallestPower] = first_128_bits(reciprocal);
  }
  return table;
}

constexpr PowersOfFive kPowersOfFive = make_powers_of_five();

// floor(log2(10^q)) without a logarithm: 217706 / 2^16 is log2(10) closely
// enough over the table's range, as the check below proves.
constexpr int32_t binary_exponent_of_power_of_ten(int32_t q) { return (q * 217706) >> 16; }

// floor(log2(10^q)) is q + floor(log2(5^q)), and floor(log2(5^q)) is the top
// bit of 5^q, or of 2^959 / 5^-q less 959.
constexpr bool binary_exponents_agree() {
  BigNumber power{};
  power.limb[0] = 1;
  for (int32_t q = 0; q <= kLargestPower; ++q) {
    if (q > 0) multiply_by_five(power);
    if (binary_exponent_of_power_of_ten(q) != q + top_bit(power)) return false;
  }
  BigNumber reciprocal{};
  reciprocal.limb[kLimbs - 1] = uint32_t{1} << 31;
  for (int32_t q = -1; q >= kSmallestPower; --q) {
    divide_by_five(reciprocal);
    if (binary_exponent_of_power_of_ten(q) != q + top_bit(reciprocal) - 959) return false;
  }
  return true;
}
static_assert(binary_exponents_agree());
static_assert(kPowersOfFive.entry[-kSmallestPower].high == uint64_t{1} << 63);       // 5^0
static_assert(kPowersOfFive.entry[1 - kSmallestPower].high == uint64_t{0xA} << 60);  // 5^1 is binary 101
static_assert(kPowersOfFive.entry[27 - kSmallestPower].low == 0);                    // 5^27 < 2^64: exact

}  // namespace

ShortRounding round_short_decimal(uint64_t mantissa, int64_t exponent, double& value) {
  if (exponent < kSmallestPower) {
    value = 0.0;
    return ShortRounding::Done;
  }
  if (exponent > kLargestPower) return ShortRounding::Overflow;
  const auto q = static_cast<int32_t>(exponent);

  const int32_t normalize = std::countl_zero(mantissa);
  const uint64_t w = mantissa << normalize;
  const PowerOfFive& power = kPowersOfFive.entry[q - kSmallestPower];
  // The upper 128 bits of the 192-bit product; the lowest 64 bits are
  // dropped, which with the table's truncation puts the exact product in
  // [product, product + 2).
  const Uint128 product = Uint128{w} * power.high + ((Uint128{w} * power.low) >> 64);
  // w and the entry each have their top bit set, so the product's top bit is
  // bit 126 or 127; `leading` is the binary exponent of that bit.
  const auto upper_bit = static_cast<int32_t>(product >> 127);
  const int32_t leading = 63 + upper_bit + binary_exponent_of_power_of_ten(q) - normalize;

  // A subnormal keeps fewer bits: those from 2^-1074 up.
  const int32_t field_exponent = std::max(leading, kSmallestNormalExponent);
  const int32_t kept = kDoubleSignificandBits - (field_exponent - leading);
  if (kept <= 0) return ShortRounding::Undecided;  // at most half the least subnormal
  // 74 to 127 bits are dropped: all of the low word and `shift` (10 to 63)
  // bits of the high word, so the work stays in 64-bit words.
  const int32_t shift = 127 + upper_bit - kept - 64;
  const auto high = static_cast<uint64_t>(product >> 64);
  const auto low = static_cast<uint64_t>(product);
  const uint64_t half_high = uint64_t{1} << (shift - 1);  // the halfway point's bit
  const uint64_t rest_high = high & ((half_high << 1) - 1);
  // The exact rest lies in [rest, rest + 2): only half - 1 and half itself
  // leave the side of the halfway point open.
  if ((rest_high == half_high && low == 0) || (rest_high == half_high - 1 && low == ~uint64_t{0})) {
    return ShortRounding::Undecided;
  }
  // Beyond half once half itself is excluded: the halfway bit is set.
  const uint64_t significand = (high >> shift) + (rest_high >= half_high ? 1 : 0);
  // The significand's own top bit (or a carry out of it) adds to the
  // exponent field, which also turns a subnormal rounded up into the least
  // normal.
  const uint64_t bits = (static_cast<uint64_t>(field_exponent - kSmallestNormalExponent) << 52) + significand;
  if (bits >= kInfinityBits) return ShortRounding::Overflow;
  value = std::bit_cast<double>(bits);
  return ShortRounding::Done;
}

}  // namespace rt
