// Numbers to text: the decomposition, the half-up rounding of the digit text,
// and every real layout, compared as whole byte strings.
#include "output/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/float_bits.h"

namespace rt {
namespace {

using rt::testing::bits_of;
using rt::testing::from_bits;
using rt::testing::from_bits32;

// --- helpers ----------------------------------------------------------------

constexpr int kGuard = 32;
// Every byte of the buffer starts as this value, so any guard byte that differs after a conversion
// was written by that conversion.
constexpr char kGuardByte = '\x7f';

// Runs a conversion into a scratch area followed by guard bytes, checks that
// nothing was written past the scratch area, and returns the text, or
// "<520>" / "<32767>" for an overflow result.
template <typename Convert>
std::string run_into_scratch(Convert convert) {
  // One allocation holds the scratch area followed by kGuard guard bytes. This lets the text and
  // any overrun be checked together.
  std::vector<char> buffer(kNumberScratchSize + kGuard, kGuardByte);
  int32_t n = convert(buffer.data());
  // Only the first changed guard byte is reported before the loop stops, so one overrun gives one
  // failure instead of up to 32.
  for (int i = kNumberScratchSize; i < kNumberScratchSize + kGuard; ++i) {
    if (buffer[i] != kGuardByte) {
      ADD_FAILURE() << "wrote past the scratch area at offset " << i;
      break;
    }
  }
  // A negative count fails here. The overflow results 520 and 32767 are positive, so they pass
  // this check and become markers below.
  EXPECT_GE(n, 0);
  // The marker is built from the returned number itself. Overflow cases can therefore be compared
  // as the strings "<520>" or "<32767>" alongside ordinary text.
  if (is_number_overflow(n)) return std::string("<").append(std::to_string(n)).append(">");
  // Otherwise n is the text length counted from the start of the scratch area, and any bytes after
  // n are not compared.
  return std::string(buffer.data(), static_cast<size_t>(n));
}

// The single flag selects the single-precision digit limit inside format_real. A widened float
// formatted with single true gives the same text as the float overload.
std::string real_text(double value, bool single, const EditDescriptor& spec) {
  return run_into_scratch([&](char* out) { return format_real(value, single, spec, out); });
}

// This calls the float overload of format_real, whose results the tests compare with the double
// overload called with single true.
std::string single_text(float value, const EditDescriptor& spec) {
  return run_into_scratch([&](char* out) { return format_real(value, spec, out); });
}

std::string integer_text(int32_t value, int32_t m, bool plus) {
  EditDescriptor spec;
  spec.digits = m;
  spec.plus_sign = plus ? 1 : 0;
  spec.form = kFormI;
  return run_into_scratch([&](char* out) { return format_integer(value, spec, out); });
}

// head, then count copies of fill, then tail.
std::string filled(const char* head, int count, char fill, const char* tail = "") {
  // For example, filled("+", 3, '0', "5") gives "+0005". Tests use it to build expected texts
  // whose length depends on kNumberScratchSize.
  return std::string(head).append(static_cast<size_t>(count), fill).append(tail);
}

// The descriptor starts default-constructed and only form, width, digits, exponent digits and
// variant are set. Scale and plus sign keep their defaults unless scaled or plus changes them.
EditDescriptor make(uint8_t form, int32_t w, int32_t d, int32_t e = 2, uint8_t variant = kVariantNone) {
  EditDescriptor spec;
  spec.form = form;
  spec.width = w;
  spec.digits = d;
  spec.exponent_digits = e;
  spec.form_variant = variant;
  return spec;
}
EditDescriptor F(int32_t w, int32_t d) { return make(kFormF, w, d); }
EditDescriptor E(int32_t w, int32_t d, int32_t e = 2) { return make(kFormE, w, d, e); }
EditDescriptor D(int32_t w, int32_t d) { return make(kFormD, w, d); }
EditDescriptor G(int32_t w, int32_t d, int32_t e = 2) { return make(kFormG, w, d, e); }
// ES, EN and ED all use kFormExtended and differ only by variant. GD is the G form with a variant.
// ED and GD have no default exponent width.
EditDescriptor ES(int32_t w, int32_t d, int32_t e = 2) { return make(kFormExtended, w, d, e, kVariantES); }
EditDescriptor EN(int32_t w, int32_t d, int32_t e = 2) { return make(kFormExtended, w, d, e, kVariantEN); }
EditDescriptor ED(int32_t w, int32_t d, int32_t e) { return make(kFormExtended, w, d, e, kVariantED); }
EditDescriptor GD(int32_t w, int32_t d, int32_t e) { return make(kFormG, w, d, e, kVariantGD); }
// The descriptor is taken by value and a changed copy is returned, so calls nest as scaled(2, F(8,
// 2)).
EditDescriptor scaled(int32_t k, EditDescriptor spec) {
  spec.scale = k;
  return spec;
}
EditDescriptor plus(EditDescriptor spec) {
  spec.plus_sign = 1;
  return spec;
}

// name appears only in failure messages. expected is the whole text, byte for byte.
struct RealCase {
  const char* name;
  double value;
  EditDescriptor spec;
  const char* expected;
};

void check_double_cases(const std::vector<RealCase>& cases) {
  // Every case is formatted as a double with single false, so the single-precision digit limit
  // never applies here.
  for (const RealCase& c : cases) EXPECT_EQ(real_text(c.value, false, c.spec), c.expected) << c.name;
}

// --- format_integer ---------------------------------------------------------

TEST(FormatInteger, SignMinimumDigitsAndZero) {
  struct Case {
    int32_t value, m;
    bool plus;
    const char* expected;
  };
  // Zero with m of 0 prints no digit at all. The most negative int32 must come out as its full
  // ten-digit magnitude, and m below the digit count never cuts digits.
  const Case cases[] = {
      {std::numeric_limits<int32_t>::min(), 1, false, "-2147483648"},
      {std::numeric_limits<int32_t>::max(), 1, false, "2147483647"},
      {0, 0, false, ""},
      {0, 0, true, ""},  // no digit at all, so no plus sign either
      {0, 1, false, "0"},
      {0, 1, true, "+0"},
      {0, 3, false, "000"},
      {5, 3, true, "+005"},
      {-7, 3, false, "-007"},
      {7, 1, true, "+7"},
      {-1000, 1, false, "-1000"},
      {-1000, 1, true, "-1000"},
      {123, 2, false, "123"},
      {42, 0, false, "42"},
  };
  // The cases have no names, so value, m and plus are printed with each failure.
  for (const Case& c : cases)
    EXPECT_EQ(integer_text(c.value, c.m, c.plus), c.expected) << c.value << " m " << c.m << " plus " << c.plus;
}

TEST(FormatInteger, MinimumDigitsBeyondTheScratchAreaOverflow) {
  // With m of kNumberScratchSize - 1, the plus sign and the m digits fill the scratch area
  // exactly: "+", then kNumberScratchSize - 2 zeros, then "5".
  EXPECT_EQ(integer_text(5, kNumberScratchSize - 1, true), filled("+", kNumberScratchSize - 2, '0', "5"));
  // m equal to the scratch size needs one byte more than the area holds, so the result is the 520
  // overflow.
  EXPECT_EQ(integer_text(5, kNumberScratchSize, true), "<520>");
  // The largest possible m also gives the 520 overflow, here for a negative value without a plus
  // sign.
  EXPECT_EQ(integer_text(-5, std::numeric_limits<int32_t>::max(), false), "<520>");
}

// Every digit count, at both ends of its range and with both signs, against
// the standard library's text: the pairs taken from the right leave one
// digit over for an odd count, and a magnitude of ten digits fills the
// unsigned range.
TEST(FormatInteger, EveryDigitCountAtItsEnds) {
  // Zero, then each power of ten from 1 to 1e9 together with its two neighbours, for example 99,
  // 100 and 101. Using int64_t lets power reach 1e10 when the loop ends, and lets the negative of
  // int32 min be formed.
  std::vector<int64_t> values = {0};
  for (int64_t power = 1; power <= 1000000000; power *= 10) {
    for (int64_t v : {power - 1, power, power + 1}) values.push_back(v);
  }
  values.push_back(std::numeric_limits<int32_t>::max());
  values.push_back(std::numeric_limits<int32_t>::min());
  for (int64_t magnitude : values) {
    for (int64_t v : {magnitude, -magnitude}) {
      // Negating int32 min gives 2147483648, which int32 cannot hold, so that one value is
      // skipped.
      if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) continue;
      // With m of 1 and no plus sign, the text must equal std::to_string exactly.
      EXPECT_EQ(integer_text(static_cast<int32_t>(v), 1, false), std::to_string(v));
    }
  }
}

// write_decimal_before fills exactly the digits' bytes, ending where it is
// told, and returns the first; the bytes before it stay as they were.
TEST(WriteDecimalBefore, WritesOnlyTheDigitsEndingAtTheGivenPlace) {
  // The magnitudes include zero, which has one digit, and the unsigned maximum 4294967295, which
  // has ten digits.
  for (uint32_t magnitude : {0u, 5u, 10u, 99u, 100u, 65535u, 1000000000u, 4294967295u}) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // The end is two bytes before the buffer's end, so the "##" left there shows that nothing is
    // written at or past end.
    char* const end = buffer + 14;
    char* const first = write_decimal_before(magnitude, end);
    const std::string digits = std::to_string(magnitude);
    EXPECT_EQ(std::string(first, end), digits);
    // Every byte from the buffer start up to first must still hold the '#' fill.
    EXPECT_EQ(std::string(buffer, first), std::string(static_cast<size_t>(first - buffer), '#')) << magnitude;
    EXPECT_EQ(std::string(end, buffer + sizeof buffer), "##") << magnitude;
  }
}

// --- decompose_real ---------------------------------------------------------

TEST(DecomposeReal, SignExponentAndSeventeenDigits) {
  struct Case {
    const char* name;
    double value;
    char sign;
    int32_t exponent;
    const char* digits;
  };
  // Digits are at most 17 significant digits with trailing zeros dropped, and the value equals
  // 0.digits times ten to the exponent. For example, 12.0 is 0.12 × 10^2 and 1e17 is 0.1 × 10^18.
  // The sign is a blank for non-negative values and for negative zero.
  const Case cases[] = {
      {"zero", 0.0, ' ', 0, "0"},
      {"negative zero", -0.0, ' ', 0, "0"},
      {"one", 1.0, ' ', 1, "1"},
      {"-2.5", -2.5, '-', 1, "25"},
      {"12", 12.0, ' ', 2, "12"},
      // 0.1000000000000000055511...: 18 digits ...0006, the 6 rounds the 17th up
      {"0.1", 0.1, ' ', 0, "10000000000000001"},
      // single-precision 0.1 widened: 0.100000001490116119...
      {"0.1f", static_cast<double>(0.1f), ' ', 0, "10000000149011612"},
      // 1234567.8901234567165...: 18th digit 2, no rounding of the 17th
      {"1234567.890123456789", 1234567.890123456789, ' ', 7, "12345678901234567"},
      {"99999.99f", 99999.9921875, ' ', 5, "999999921875"},
      // 99999999999999991611392: 18 digits ...916 round the 17th up
      {"1e23", 1e23, ' ', 23, "99999999999999992"},
      {"1e17", 1e17, ' ', 18, "1"},
      // 9.99999999999999954748e-7: 18 digits ...955, the 18th rounds the 17th up
      {"1e-6", 1e-6, ' ', -6, "99999999999999996"},
      {"max", std::numeric_limits<double>::max(), ' ', 309, "17976931348623157"},
      {"lowest", std::numeric_limits<double>::lowest(), '-', 309, "17976931348623157"},
      {"min subnormal", std::numeric_limits<double>::denorm_min(), ' ', -323, "49406564584124654"},
      // 9.99999999999999995e-91 and 9.99999999999999999e-80 (18 digits):
      // seventeen nines rounded up by the 18th digit
      {"carry 5 at 18", from_bits(0x2D404BD984990E6FULL), ' ', -89, "1"},
      {"carry 9 at 18", from_bits(0x2F87B6D71D20B96CULL), ' ', -78, "1"},
  };
  for (const Case& c : cases) {
    DecimalDigits d;
    decompose_real(c.value, d);
    EXPECT_EQ(d.sign, c.sign) << c.name;
    EXPECT_EQ(d.exponent, c.exponent) << c.name;
    // finite is 1 for every value listed, including zero and the smallest subnormal.
    EXPECT_EQ(d.finite, 1) << c.name;
    EXPECT_STREQ(d.digit_text, c.digits) << c.name;
    // The length must equal the text's own length, so the two cannot drift apart.
    EXPECT_EQ(d.length, static_cast<int32_t>(std::strlen(c.digits))) << c.name;
  }
}

TEST(DecomposeReal, NonFiniteMarkersFromBitPatterns) {
  struct Case {
    uint64_t bits;
    char sign;
    const char* marker;
  };
  // The negative pattern with the quiet bit and no other fraction bit is the only one that gives
  // 1#IND. Other quiet patterns give 1#QNAN, patterns with the quiet bit clear give 1#SNAN, and a
  // zero fraction is infinity.
  const Case cases[] = {
      {0x7FF0000000000000ULL, ' ', "1#INF"},  {0xFFF0000000000000ULL, '-', "1#INF"},
      {0xFFF8000000000000ULL, '-', "1#IND"},   // the indefinite value
      {0x7FF8000000000000ULL, ' ', "1#QNAN"},  // positive: not indefinite
      {0xFFF8000000000001ULL, '-', "1#QNAN"},  // extra fraction bit
      {0x7FFFFFFFFFFFFFFFULL, ' ', "1#QNAN"}, {0x7FF0000000000001ULL, ' ', "1#SNAN"},
      {0xFFF4000000000000ULL, '-', "1#SNAN"},
  };
  for (const Case& c : cases) {
    DecimalDigits d;
    decompose_real(from_bits(c.bits), d);
    EXPECT_EQ(d.finite, 0) << std::hex << c.bits;
    // A non-finite value has finite 0 and exponent 1. Its marker takes the place of the digit
    // text, and length counts the marker's characters.
    EXPECT_EQ(d.exponent, 1) << std::hex << c.bits;
    EXPECT_EQ(d.sign, c.sign) << std::hex << c.bits;
    EXPECT_STREQ(d.digit_text, c.marker) << std::hex << c.bits;
    EXPECT_EQ(d.length, static_cast<int32_t>(std::strlen(c.marker))) << std::hex << c.bits;
  }
}

TEST(WidenSingle, KeepsNaNPayloadAndQuietBit) {
  struct Case {
    uint32_t single;
    uint64_t wide;
  };
  // The single's 23 fraction bits move to the top of the double's 52, a shift of 29 places. The
  // lowest payload bit of 0x7FC00001 therefore becomes 0x20000000 in the double.
  const Case cases[] = {
      {0xFFC00000u, 0xFFF8000000000000ULL},  // indefinite stays indefinite
      {0x7FA00000u, 0x7FF4000000000000ULL},  // signalling stays signalling
      {0xFF800001u, 0xFFF0000020000000ULL}, {0x7FC00001u, 0x7FF8000020000000ULL},
      {0x7F800000u, 0x7FF0000000000000ULL},  // infinity
      {0x3FC00000u, 0x3FF8000000000000ULL},  // 1.5
      {0x80000000u, 0x8000000000000000ULL},  // -0.0
      {0x00000001u, 0x36A0000000000000ULL},  // smallest subnormal, 2^-149
  };
  // Bit patterns are compared rather than values, because NaNs never compare equal and -0.0 equals
  // 0.0.
  for (const Case& c : cases) EXPECT_EQ(bits_of(widen_single(from_bits32(c.single))), c.wide) << std::hex << c.single;
}

// --- round_digits -----------------------------------------------------------

TEST(RoundDigits, HalfUpOnTheDigitText) {
  struct Case {
    const char* digits;
    char sign;
    int32_t count;
    const char* expected;
    char expected_sign;
    int32_t exponent_change;
    int32_t result;
  };
  // Every case starts with exponent 7. A carry out of the first digit lengthens the text by one:
  // 996 kept to 2 becomes 100, with exponent 8 and result 1. With count 0, rounding up leaves "1"
  // and result 1 but the exponent stays 7, while a value that rounds to nothing loses its minus
  // sign.
  const Case cases[] = {
      {"12345", ' ', 5, "12345", ' ', 0, 0},                                       // no more digits than count
      {"12345", ' ', 9, "12345", ' ', 0, 0}, {"12345", ' ', 3, "123", ' ', 0, 0},  // 4 drops
      {"12355", ' ', 3, "124", ' ', 0, 0},                                         // 5 rounds up
      {"1299", ' ', 3, "130", ' ', 0, 0},                                          // carry through a 9
      {"996", ' ', 2, "100", ' ', 1, 1},                                           // carry out of the first digit
      {"99999", '-', 4, "10000", '-', 1, 1}, {"6", '-', 0, "1", '-', 0, 1},  // count 0 rounding up: exponent unchanged
      {"4", '-', 0, "", ' ', 0, 0},                                          // nothing left of a negative value
      {"5", ' ', -3, "1", ' ', 0, 1},                                        // negative count taken as 0
  };
  for (const Case& c : cases) {
    DecimalDigits d;
    d.sign = c.sign;
    // The fixed starting exponent lets exponent_change be checked against a known base.
    d.exponent = 7;
    std::strcpy(d.digit_text, c.digits);
    d.length = static_cast<int32_t>(std::strlen(c.digits));
    EXPECT_EQ(round_digits(d, c.count), c.result) << c.digits << " to " << c.count;
    EXPECT_STREQ(d.digit_text, c.expected) << c.digits << " to " << c.count;
    EXPECT_EQ(d.length, static_cast<int32_t>(std::strlen(c.expected))) << c.digits << " to " << c.count;
    EXPECT_EQ(d.sign, c.expected_sign) << c.digits << " to " << c.count;
    EXPECT_EQ(d.exponent, 7 + c.exponent_change) << c.digits << " to " << c.count;
  }
}

// --- list-directed form -----------------------------------------------------

TEST(FormatReal, ListDirectedSinglePrecision) {
  struct Case {
    float value;
    const char* expected;
  };
  // Values from 1 up to below 1e7 print in fixed form with six decimals. Values of 1e7 and above,
  // values below 1, and zero print in exponent form with six decimals and a two-digit exponent.
  // For example, 12345678 rounds to seven digits as 1.234568E+07.
  const Case cases[] = {
      {12.0f, "12.000000"},           {1.5f, "1.500000"},
      {-2.0f, "-2.000000"},           {1.0f, "1.000000"},
      {1234567.0f, "1234567.000000"}, {12345678.0f, "1.234568E+07"},
      {10000000.0f, "1.000000E+07"},  {0.5f, "5.000000E-01"},
      {0.0f, "0.000000E+00"},         {-0.0f, "0.000000E+00"},
      {0.1f, "1.000000E-01"},         {-1.5e-20f, "-1.500000E-20"},
      {3.0e38f, "3.000000E+38"},
  };
  for (const Case& c : cases) EXPECT_EQ(single_text(c.value, kListReal4), c.expected) << c.value;
}

TEST(FormatReal, SinglePrecisionShowsSevenDigitsThenZeros) {
  // 99999.99 is stored as 99999.9921875; digits past the 7th print as 0.
  const float stored = from_bits32(0x47C34FFFu);
  ASSERT_EQ(stored, 99999.9921875f);
  // The digits of 99999.9921875 are 999999921875. The single limit keeps seven (9999999), the
  // eighth digit 2 rounds nothing, and the remaining decimals print as zeros.
  EXPECT_EQ(single_text(stored, kListReal4), "99999.990000");
  // The widened double with single true gives the same text, so the limit follows the flag, not
  // the argument's type.
  EXPECT_EQ(real_text(widen_single(stored), true, kListReal4), "99999.990000");
  // 0.1f is 0.100000001490116...: 7 digits under the single limit, 9 without.
  EXPECT_EQ(single_text(0.1f, F(12, 9)), ".100000000");
  // Without the limit, nine decimals of 0.100000001490116 are shown. The tenth digit is 4, so
  // nothing rounds up.
  EXPECT_EQ(real_text(static_cast<double>(0.1f), false, F(12, 9)), ".100000001");
}

TEST(FormatReal, ListDirectedDoublePrecision) {
  // The double list form keeps 16 significant digits, pads with zeros to 15 decimals, and uses a
  // three-digit exponent. For example, 0.1 becomes 1.000000000000000E-001 and 1e7 already takes
  // the exponent form.
  check_double_cases({
      {"12", 12.0, kListReal8, "12.000000000000000"},
      {"0.1", 0.1, kListReal8, "1.000000000000000E-001"},
      {"-0.0", -0.0, kListReal8, "0.000000000000000E+000"},
      // 17 digits 12345678901234567: 16 kept, rounded, then zeros
      {"16 digits", 1234567.890123456789, kListReal8, "1234567.890123457000000"},
      {"1e7 is exponent form", 1e7, kListReal8, "1.000000000000000E+007"},
      {"1e300", 1e300, kListReal8, "1.000000000000000E+300"},
      {"-2.5e-300", -2.5e-300, kListReal8, "-2.500000000000000E-300"},
  });
}

// --- F ----------------------------------------------------------------------

TEST(FormatReal, FixedForm) {
  // F output has no zero before the point when there are decimals, and shows "0." when d is 0. It
  // drops the minus sign when the rounded digits are all zero. It runs past w instead of cutting,
  // so 123.456 under F5.2 is six bytes, and no blanks are added to reach w.
  check_double_cases({
      {"F6.2 .25 has no leading zero", 0.25, F(6, 2), ".25"},
      {"F6.2 -0.001 loses its sign", -0.001, F(6, 2), ".00"},
      {"F5.1 9.96 carries", 9.96, F(5, 1), "10.0"},
      {"F6.2 -0.006 rounds to one digit", -0.006, F(6, 2), "-.01"},
      {"F5.2 123.456 longer than w", 123.456, F(5, 2), "123.46"},
      {"F6.2 99.999 carries", 99.999, F(6, 2), "100.00"},
      {"F6.2 0", 0.0, F(6, 2), ".00"},
      {"F6.2 -0", -0.0, F(6, 2), ".00"},
      {"F10.3 1234.5", 1234.5, F(10, 3), "1234.500"},
      {"F4.0 0.4", 0.4, F(4, 0), "0."},
      {"F4.0 -0.4", -0.4, F(4, 0), "0."},
      {"F4.0 0.6", 0.6, F(4, 0), "1."},
      {"F4.0 -0.6", -0.6, F(4, 0), "-1."},
      {"F4.0 0", 0.0, F(4, 0), "0."},
      {"F8.3 0.0006 rounds up", 0.0006, F(8, 3), ".001"},
      {"F8.3 0.0004 rounds down", 0.0004, F(8, 3), ".000"},
      {"F8.2 -0.0004 too small", -0.0004, F(8, 2), ".00"},
      {"F22.18 0.1 keeps 16 digits", 0.1, F(22, 18), ".100000000000000000"},
      {"F8.3 -1.0005", -1.0005, F(8, 3), "-1.000"},  // 1.000499999999999989...
  });
}

TEST(FormatReal, FixedFormScaleFactorMultipliesTheValue) {
  // Under F, a scale k multiplies the value by 10^k. With 2P, 1.5 prints as 150.00. With -3P, 12.5
  // becomes 0.0125, which rounds to .01, and with -5P it becomes 0.000125, which prints .00.
  check_double_cases({
      {"2PF8.2 1.5", 1.5, scaled(2, F(8, 2)), "150.00"},
      {"-1PF6.3 12.5", 12.5, scaled(-1, F(6, 3)), "1.250"},
      {"-3PF6.2 12.5", 12.5, scaled(-3, F(6, 2)), ".01"},
      {"-5PF6.2 12.5", 12.5, scaled(-5, F(6, 2)), ".00"},
      {"3PF6.1 0", 0.0, scaled(3, F(6, 1)), ".0"},
  });
}

TEST(FormatReal, PlusSign) {
  // SP puts a plus sign even on a value whose rounded text lost its minus sign: -0.001 under SP
  // F6.2 prints +.00.
  check_double_cases({
      {"SP F6.2 1.5", 1.5, plus(F(6, 2)), "+1.50"},
      {"SP F6.2 -1.5", -1.5, plus(F(6, 2)), "-1.50"},
      {"SP F6.2 -0.001", -0.001, plus(F(6, 2)), "+.00"},
      {"SP F4.0 0", 0.0, plus(F(4, 0)), "+0."},
      {"SP E10.3 2.5", 2.5, plus(E(10, 3)), "+.250E+01"},
      {"SP ES10.3 1", 1.0, plus(ES(10, 3)), "+1.000E+00"},
  });
}

// --- E and D ----------------------------------------------------------------

TEST(FormatReal, ExponentForm) {
  // E prints .digits, then the letter and a signed exponent of e digits. When e is 2, a
  // three-digit exponent drops the letter, as in .1500+100. Exponent 11 with e of 1 does not fit
  // even so and gives the 32767 overflow. D and ED use the letter D with the same layout.
  check_double_cases({
      {"E12.4 1234.5", 1234.5, E(12, 4), ".1235E+04"},
      {"E10.3 -2.5", -2.5, E(10, 3), "-.250E+01"},
      {"E10.3 0", 0.0, E(10, 3), ".000E+00"},
      {"E10.3 -0", -0.0, E(10, 3), ".000E+00"},
      {"E10.3 9.9996 carries", 9.9996, E(10, 3), ".100E+02"},
      {"E12.4 exponent 99", 1.5e98, E(12, 4), ".1500E+99"},
      {"E12.4 exponent -99", 1.5e-100, E(12, 4), ".1500E-99"},
      {"E12.4 exponent 100 drops the letter", 1.5e99, E(12, 4), ".1500+100"},
      {"E12.4 exponent -100 drops the letter", 1.5e-101, E(12, 4), ".1500-100"},
      {"E12.4E3 exponent 100", 1.5e99, E(12, 4, 3), ".1500E+100"},
      {"E12.4E3 2.5", 2.5, E(12, 4, 3), ".2500E+001"},
      {"E10.3E1 2.5", 2.5, E(10, 3, 1), ".250E+1"},
      {"E10.3E1 exponent 11 overflows", 1.5e10, E(10, 3, 1), "<32767>"},
      {"E20.3 subnormal", 5e-324, E(20, 3), ".494-323"},
      {"D12.4 1234.5", 1234.5, D(12, 4), ".1235D+04"},
      {"E12.4D2 1234.5", 1234.5, ED(12, 4, 2), ".1235D+04"},
      {"E10.3D2 9.9996 carries as E", 9.9996, ED(10, 3, 2), ".100D+02"},
      {"D12.4 exponent 100", 1.5e99, D(12, 4), ".1500+100"},
  });
}

TEST(FormatReal, ExponentFormScaleFactorPlacesDigitsBeforeThePoint) {
  // With k > 0, k digits go before the point and d - k + 1 after it, and the exponent is lowered
  // by k: 1234.5 under 2PE12.4 is 12.345E+02. With k < 0, there are |k| zeros after the point and
  // d + k significant digits, and the exponent is raised: .0123E+05.
  check_double_cases({
      {"1PE12.4 1234.5", 1234.5, scaled(1, E(12, 4)), "1.2345E+03"},
      {"2PE12.4 1234.5", 1234.5, scaled(2, E(12, 4)), "12.345E+02"},
      {"-1PE12.4 1234.5", 1234.5, scaled(-1, E(12, 4)), ".0123E+05"},
      {"1PE10.3 0", 0.0, scaled(1, E(10, 3)), "0.000E+00"},
      {"1PD12.4 1234.5", 1234.5, scaled(1, D(12, 4)), "1.2345D+03"},
      {"1PE10.3 9.9996 carries", 9.9996, scaled(1, E(10, 3)), "1.000E+01"},
  });
}

// --- G ----------------------------------------------------------------------

TEST(FormatReal, GeneralForm) {
  // The cases from 0.5 to 999.96 take the F layout followed by four blanks, or five with an
  // exponent width of 3, which is e + 2 blanks. The cases 0.05 and 1234.5 take E. A scale factor
  // is ignored under the F layout and applies as in 1PE under E.
  check_double_cases({
      {"G10.3 12.5", 12.5, G(10, 3), "12.5    "},
      {"G10.3 0.5", 0.5, G(10, 3), ".500    "},
      {"G10.3 123", 123.0, G(10, 3), "123.    "},
      {"G10.3 0", 0.0, G(10, 3), ".000    "},
      {"G10.3 0.05 is E", 0.05, G(10, 3), ".500E-01"},
      {"G10.3 1234.5 is E", 1234.5, G(10, 3), ".123E+04"},
      {"G10.3 9.9996 carries", 9.9996, G(10, 3), "10.0    "},
      {"G10.3 999.96 carries", 999.96, G(10, 3), "1000.    "},
      {"G12.3E3 12.5", 12.5, G(12, 3, 3), "12.5     "},
      {"G10.3D2 1234.5", 1234.5, GD(10, 3, 2), ".123D+04"},
      {"G10.3D2 12.5", 12.5, GD(10, 3, 2), "12.5    "},
      {"1PG10.3 12.5 ignores k", 12.5, scaled(1, G(10, 3)), "12.5    "},
      {"1PG10.3 1234.5 as 1PE", 1234.5, scaled(1, G(10, 3)), "1.235E+03"},
  });
}

// --- ES and EN --------------------------------------------------------------

TEST(FormatReal, ScientificForm) {
  // ES puts one digit before the point and d digits after it. Zero prints as 0.000, and an
  // exponent of 100 drops the letter as E does.
  check_double_cases({
      {"ES12.4 1234.5", 1234.5, ES(12, 4), "1.2345E+03"},
      {"ES12.3E3 1234.5", 1234.5, ES(12, 3, 3), "1.235E+003"},
      {"ES10.3 -0.0125", -0.0125, ES(10, 3), "-1.250E-02"},
      {"ES10.3 0", 0.0, ES(10, 3), "0.000E+00"},
      {"ES10.3 9.9994", 9.9994, ES(10, 3), "9.999E+00"},
      // A carry makes the value a power of ten: one digit stays before the point.
      {"ES10.3 9.9996 carries", 9.9996, ES(10, 3), "1.000E+01"},
      {"ES10.1 -99.96 carries", -99.96, ES(10, 1), "-1.0E+02"},
      {"ES12.4 exponent 100", 9.99999e99, ES(12, 4), "1.0000+100"},
  });
}

TEST(FormatReal, EngineeringForm) {
  // EN keeps the exponent a multiple of three, so one to three digits precede the point and d
  // digits follow. For example, 0.012345 becomes 12.345E-03 and 1.5e-7 becomes 150.00E-09.
  check_double_cases({
      {"EN12.3 1234.5", 1234.5, EN(12, 3), "1.235E+03"},
      {"EN12.3 123456", 123456.0, EN(12, 3), "123.456E+03"},
      {"EN12.3 0.012345", 0.012345, EN(12, 3), "12.345E-03"},
      {"EN10.2 1.5e-7", 1.5e-7, EN(10, 2), "150.00E-09"},
      {"EN10.1 1", 1.0, EN(10, 1), "1.0E+00"},
      {"EN10.1 -0.5", -0.5, EN(10, 1), "-500.0E-03"},
      // Stepping down from exponent 0 gives three zeros before the point.
      {"EN10.1 0", 0.0, EN(10, 1), "000.0E-03"},
      // Carries: the power of ten is laid out again with 1 to 3 leading digits.
      {"EN10.1 999.96 carries", 999.96, EN(10, 1), "1.0E+03"},
      {"EN10.1 9.96 carries", 9.96, EN(10, 1), "10.0E+00"},
      {"EN10.1 99.996 carries", 99.996, EN(10, 1), "100.0E+00"},
      {"EN10.1 -0.99996 carries", -0.99996, EN(10, 1), "-1.0E+00"},
  });
}

// --- values that are not finite ---------------------------------------------

TEST(FormatReal, NonFiniteMarkerPaddedWithPoints) {
  const double inf = std::numeric_limits<double>::infinity();
  // Non-finite values print their marker with no sign, even under SP, padded with points to w and
  // cut when w is shorter. The list Real8 form is 22 bytes, and a width of 0 gives no text at all.
  check_double_cases({
      {"list Real8 inf", inf, kListReal8, "1#INF................."},
      {"list Real8 -inf", -inf, kListReal8, "1#INF................."},
      {"F10.2 inf", inf, F(10, 2), "1#INF....."},
      {"SP F10.2 -inf", -inf, plus(F(10, 2)), "1#INF....."},
      {"F3.1 inf is cut to w", inf, F(3, 1), "1#I"},
      {"E0.0 inf", inf, E(0, 0), ""},
      {"F10.2 indefinite", from_bits(0xFFF8000000000000ULL), F(10, 2), "1#IND....."},
      {"F10.2 quiet NaN", from_bits(0x7FF8000000000000ULL), F(10, 2), "1#QNAN...."},
      {"F10.2 signalling NaN", from_bits(0x7FF0000000000001ULL), F(10, 2), "1#SNAN...."},
      {"list with w 1", inf, make(kFormList, 1, 0), ""},
  });
  // The list Real4 form pads the marker to 13 bytes.
  EXPECT_EQ(single_text(std::numeric_limits<float>::infinity(), kListReal4), "1#INF........");
  EXPECT_EQ(single_text(-std::numeric_limits<float>::infinity(), kListReal4), "1#INF........");
}

TEST(FormatReal, SinglePrecisionNaNKeepsItsMarker) {
  struct Case {
    uint32_t bits;
    const char* expected;
  };
  // A float NaN keeps its marker through the single path. The indefinite pattern gives 1#IND, an
  // extra payload bit gives 1#QNAN, and a clear quiet bit gives 1#SNAN, whatever the sign.
  const Case cases[] = {
      {0xFFC00000u, "1#IND........"}, {0x7FC00000u, "1#QNAN......."}, {0xFFC00001u, "1#QNAN......."},
      {0x7FA00000u, "1#SNAN......."}, {0xFF800001u, "1#SNAN......."},
  };
  for (const Case& c : cases) EXPECT_EQ(single_text(from_bits32(c.bits), kListReal4), c.expected) << std::hex << c.bits;
}

// --- overflow results and the scratch area ----------------------------------

TEST(FormatReal, OverflowResultsNeverWritePastTheScratchArea) {
  const double inf = std::numeric_limits<double>::infinity();
  const int32_t big = std::numeric_limits<int32_t>::max();
  const int32_t small = std::numeric_limits<int32_t>::min();
  // Each request whose text would exceed the scratch area returns 520, and run_into_scratch checks
  // that nothing was written past the area. This includes d, w, e or a scale factor of INT32_MAX.
  // The smallest scale under F scales the value to .00, while under E the resulting exponent
  // cannot be written and gives 32767.
  check_double_cases({
      {"520 digits", 1.0, F(600, 519), "<520>"},
      {"huge d", 1.0, F(10, big), "<520>"},
      {"huge d under E", 1.0, E(10, big), "<520>"},
      {"fewer than 520 digits, longer than the scratch area", 1.0, F(600, 518), "<520>"},
      {"leading zeros past the scratch area", 1.0, scaled(-500, F(10, 400)), "<520>"},
      {"huge w for infinity", inf, F(100000, 2), "<520>"},
      {"huge w for a NaN", from_bits(0x7FF8000000000000ULL), E(big, 2), "<520>"},
      {"huge exponent digits", 1.5, E(10, 2, 300), "<520>"},
      {"huge exponent digits under G", 1.5, G(10, 2, 300), "<520>"},
      {"huge exponent digits under ES", 1.5, ES(10, 2, big), "<520>"},
      {"k digits before the point", 1.5, scaled(1000, E(10, 2)), "<520>"},
      {"largest scale under F", 1.5, scaled(big, F(10, 2)), "<520>"},
      {"smallest scale under F", 1.5, scaled(small, F(10, 2)), ".00"},
      {"smallest scale under E: exponent too wide", 1.5, scaled(small, E(10, 2)), "<32767>"},
  });
}

TEST(FormatReal, TextsThatJustFitTheScratchArea) {
  const int32_t n = kNumberScratchSize;
  // The minus sign, the point and d = n - 2 digits make exactly n bytes. One more decimal needs n
  // + 1 and overflows.
  EXPECT_EQ(real_text(-0.5, false, F(n, n - 2)), filled("-.5", n - 3, '0'));
  EXPECT_EQ(real_text(-0.5, false, F(n, n - 1)), "<520>");
  // The text ".15E+", then n - 6 zeros, then the exponent digit 1 is n bytes, with n - 5 exponent
  // digits. One more exponent digit overflows.
  EXPECT_EQ(real_text(1.5, false, E(n, 2, n - 5)), filled(".15E+", n - 6, '0', "1"));
  EXPECT_EQ(real_text(1.5, false, E(n, 2, n - 4)), "<520>");
  // Under the F layout of G, "1.5" is followed by e + 2 = n - 3 blanks, giving exactly n bytes.
  EXPECT_EQ(real_text(1.5, false, G(n, 2, n - 5)), filled("1.5", n - 3, ' '));
  EXPECT_EQ(real_text(1.5, false, G(n, 2, n - 4)), "<520>");
  // The marker padded with points fills w exactly. A w of n + 1 overflows even though the text is
  // only points.
  EXPECT_EQ(real_text(std::numeric_limits<double>::infinity(), false, F(n, 2)), filled("1#INF", n - 5, '.'));
  EXPECT_EQ(real_text(std::numeric_limits<double>::infinity(), false, F(n + 1, 2)), "<520>");
}

}  // namespace
}  // namespace rt
