// decompose_real against an independent exact reference: the C library's
// "%.17e", which prints 18 correctly rounded significant digits, followed by
// the 18th-digit rule applied to that text (half up into the 17th digit,
// carrying through nines, then trailing zeros dropped).
#include "output/decimal_digits.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/float_bits.h"

namespace rt {
namespace {

using rt::testing::bits_of;
using rt::testing::from_bits;
using rt::testing::from_bits32;

struct Expected {
  char sign;
  int32_t exponent;
  std::string digits;
};

// Nonzero finite values only.
Expected reference_digits(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17e", value);  // [-]d.ddddddddddddddddde[+-]x
  const char* p = text;
  Expected out{' ', 0, {}};
  if (*p == '-') {
    out.sign = '-';
    ++p;
  }
  std::string digits18;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits18 += *p;
  int32_t exponent = std::atoi(p + 1) + 1;  // d.ddd x 10^n is 0.dddd x 10^(n+1)
  std::string digits = digits18.substr(0, 17);
  if (digits18[17] >= '5') {
    int i = 16;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {  // all nines: 1 followed by 16 zeros, one place up
      digits[0] = '1';
      ++exponent;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  out.exponent = exponent;
  out.digits = digits;
  return out;
}

// The library's start-up unmasks floating-point traps. Building the sample
// overflows on purpose (strtof of 1e300, the neighbour past the largest
// double) and compares signalling NaNs, so the tests hold every exception
// while they run and restore the environment afterwards.
class HeldFloatingPointTraps {
 public:
  HeldFloatingPointTraps() { std::feholdexcept(&saved_); }
  ~HeldFloatingPointTraps() { std::fesetenv(&saved_); }
  HeldFloatingPointTraps(const HeldFloatingPointTraps&) = delete;
  HeldFloatingPointTraps& operator=(const HeldFloatingPointTraps&) = delete;

 private:
  std::fenv_t saved_;
};

// Compares one value; records a description of the first few mismatches.
class Comparer {
 public:
  void check(double value) {
    if (!std::isfinite(value) || value == 0) return;
    ++checked_;
    DecimalDigits got;
    decompose_real(value, got);
    Expected want = reference_digits(value);
    if (got.finite == 1 && got.sign == want.sign && got.exponent == want.exponent && want.digits == got.digit_text &&
        got.length == static_cast<int32_t>(want.digits.size()))
      return;
    if (++mismatches_ <= 10) {
      char line[200];
      std::snprintf(line, sizeof line, "bits %016llx: got %c0.%s e%d, want %c0.%s e%d\n",
                    static_cast<unsigned long long>(bits_of(value)), got.sign, got.digit_text, got.exponent, want.sign,
                    want.digits.c_str(), want.exponent);
      report_ += line;
    }
  }
  int64_t checked() const { return checked_; }
  int64_t mismatches() const { return mismatches_; }
  const std::string& report() const { return report_; }

 private:
  int64_t checked_ = 0;
  int64_t mismatches_ = 0;
  std::string report_;
};

// One value of a seeded mix: random double bit patterns over the whole
// exponent range, random single-precision patterns widened, and doubles with
// random fractions between 1e-11 and 1e19 (around the range the conversion
// handles in integer arithmetic).
double random_value(std::mt19937_64& rng) {
  switch (rng() % 4) {
    case 0:
    case 1:
      return from_bits(rng());
    case 2:  // NaNs are skipped, so the quieting conversion is harmless
      return static_cast<double>(from_bits32(static_cast<uint32_t>(rng())));
    default: {
      uint64_t biased = 1023 - 37 + rng() % (37 + 64);
      return from_bits((rng() & 0x800FFFFFFFFFFFFFULL) | (biased << 52));
    }
  }
}

// Values at the edges: subnormals, the largest values, powers of ten and
// their neighbours, exact ties at the 19th digit, and values whose 18th
// digit is 5.
std::vector<double> boundary_values(std::mt19937_64& rng, int* fives_at_18) {
  std::vector<double> values;
  const double inf = std::numeric_limits<double>::infinity();
  auto with_neighbours = [&](double v) {
    values.push_back(v);
    values.push_back(std::nextafter(v, 0.0));
    values.push_back(std::nextafter(v, inf));
  };
  with_neighbours(std::numeric_limits<double>::denorm_min());
  with_neighbours(std::numeric_limits<double>::min());  // smallest normal
  with_neighbours(std::numeric_limits<double>::max());
  with_neighbours(9007199254740992.0);  // 2^53
  with_neighbours(static_cast<double>(std::numeric_limits<float>::max()));
  with_neighbours(static_cast<double>(std::numeric_limits<float>::min()));
  with_neighbours(static_cast<double>(std::numeric_limits<float>::denorm_min()));
  for (int i = 0; i < 2000; ++i) values.push_back(from_bits(rng() & 0x000FFFFFFFFFFFFFULL));  // subnormals
  for (int n = -323; n <= 308; ++n) {
    char text[16];
    std::snprintf(text, sizeof text, "1e%d", n);
    with_neighbours(std::strtod(text, nullptr));
    with_neighbours(static_cast<double>(std::strtof(text, nullptr)));
  }
  // m / 16 with m odd near 2^53: exactly 19 significant digits ending in 5.
  for (int i = 0; i < 1000; ++i) values.push_back(static_cast<double>((rng() >> 11) | 1 | (1ULL << 52)) / 16);
  // Decimal texts with 5 in the 18th place; keep those whose double has it too.
  *fives_at_18 = 0;
  std::uniform_int_distribution<int> digit(0, 9), power(-300, 300);
  while (*fives_at_18 < 5000) {
    char text[40];
    int n = std::snprintf(text, sizeof text, "%d.", 1 + digit(rng) % 9);
    for (int i = 0; i < 16; ++i) text[n++] = static_cast<char>('0' + digit(rng));
    n += std::snprintf(text + n, sizeof text - n, "5e%d", power(rng));
    double v = std::strtod(text, nullptr);
    char check[64];
    std::snprintf(check, sizeof check, "%.17e", v);
    if (check[18] == '5') {
      values.push_back(v);
      ++*fives_at_18;
    }
  }
  return values;
}

TEST(DecomposeDifferential, SampleOf100000MatchesTheReference) {
  HeldFloatingPointTraps held;
  std::mt19937_64 rng(20240611);
  Comparer comparer;
  int fives_at_18 = 0;
  std::vector<double> values = boundary_values(rng, &fives_at_18);
  for (double v : values) {
    comparer.check(v);
    comparer.check(-v);
  }
  int64_t boundary_count = comparer.checked();
  while (comparer.checked() < 100000) comparer.check(random_value(rng));
  EXPECT_EQ(comparer.mismatches(), 0) << comparer.report();
  EXPECT_GT(boundary_count, 20000);
  EXPECT_EQ(fives_at_18, 5000);
}

// The long run: DECOMPOSE_DIFFERENTIAL_COUNT values (100 million when unset).
TEST(DecomposeDifferential, DISABLED_LongRun) {
  HeldFloatingPointTraps held;
  int64_t count = 100000000;
  if (const char* text = std::getenv("DECOMPOSE_DIFFERENTIAL_COUNT")) count = std::atoll(text);
  std::mt19937_64 rng(count);
  Comparer comparer;
  while (comparer.checked() < count) comparer.check(random_value(rng));
  std::printf("checked %lld values, %lld mismatches\n", static_cast<long long>(comparer.checked()),
              static_cast<long long>(comparer.mismatches()));
  EXPECT_EQ(comparer.mismatches(), 0) << comparer.report();
}

}  // namespace
}  // namespace rt
