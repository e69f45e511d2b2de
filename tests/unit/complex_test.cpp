// Complex division and the complex intrinsics, compared bit for bit: the
// branch of Smith's division, the rounding points to single, the sign rules
// of the square root, the zero and extreme exponents of the powers. Expected
// values are exact where the result is exact; otherwise they are computed
// here with the formula's steps written out one by one.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "errors/math_errors.h"
#include "runtime.h"
#include "support/float_bits.h"

namespace {

using ::testing::ExitedWithCode;

// Every test starts like a fresh program: no math context, traps unmasked
// (an ignored trap in an earlier test leaves them masked).
class ComplexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::reset_math_error_state();
    rt::install_math_error_handling();
  }
};

std::string show(float v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", static_cast<double>(v));
  return text;
}
std::string show(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

using rt::testing::bits_of;

// Same bits, so the sign of a zero counts.
#define EXPECT_SAME(got, want)                                                                   \
  do {                                                                                           \
    auto got_ = (got);                                                                           \
    auto want_ = (want);                                                                         \
    EXPECT_EQ(bits_of(got_.re), bits_of(want_.re)) << show(got_.re) << " vs " << show(want_.re); \
    EXPECT_EQ(bits_of(got_.im), bits_of(want_.im)) << show(got_.im) << " vs " << show(want_.im); \
  } while (0)

// A value the compiler cannot see through: the expected results must come
// from the run-time math library, as the routines' do, not from the
// compiler's constant folding (which rounds some functions differently).
double opaque(double v) {
  volatile double hidden = v;
  return hidden;
}

ComplexSingle cs(float re, float im) { return ComplexSingle{re, im}; }
ComplexDouble cd(double re, double im) { return ComplexDouble{re, im}; }
ComplexSingle narrow(ComplexDouble w) { return cs(static_cast<float>(w.re), static_cast<float>(w.im)); }

// ---- Division -------------------------------------------------------------

// (p, q) / (c, d), the two branches of the division written out.
ComplexDouble branch_c_larger(double p, double q, double c, double d) {
  double r = d / c;
  double t = 1.0 / (c + d * r);
  return cd((p + q * r) * t, (q - p * r) * t);
}
ComplexDouble branch_d_larger(double p, double q, double c, double d) {
  double r = c / d;
  double t = 1.0 / (d + c * r);
  return cd((p * r + q) * t, (q * r - p) * t);
}

struct DivideCase {
  const char* name;
  ComplexSingle a;
  ComplexSingle b;
  bool c_larger;  // which branch the divisor selects
};

constexpr DivideCase kSingleDivideCases[] = {
    {"three_four_takes_second_branch", {1, 2}, {3, 4}, false},
    {"four_three_takes_first_branch", {1, 2}, {4, 3}, true},
    {"equal_magnitudes_take_second_branch", {1, 2}, {3, 3}, false},
    {"equal_magnitudes_opposite_signs", {1, -1}, {3, -3}, false},
    {"negative_divisor", {-5, 0.5f}, {-2, 0.25f}, true},
};

TEST_F(ComplexTest, SingleDivisionFollowsTheSelectedBranch) {
  for (const DivideCase& c : kSingleDivideCases) {
    SCOPED_TRACE(c.name);
    ComplexDouble want =
        c.c_larger ? branch_c_larger(c.a.re, c.a.im, c.b.re, c.b.im) : branch_d_larger(c.a.re, c.a.im, c.b.re, c.b.im);
    EXPECT_SAME(complex_divide(c.a, c.b), narrow(want));
  }
}

TEST_F(ComplexTest, SingleDivisionKnownQuotients) {
  // The other branch would give 0x1.47ae12p-4 for the imaginary part.
  EXPECT_SAME(complex_divide(cs(1, 2), cs(3, 4)), cs(0.44f, 0.08f));
  EXPECT_SAME(complex_divide(cs(1, 2), cs(4, 3)), cs(0.4f, 0.2f));
  // Equal magnitudes: only the second branch gives the negative zero.
  EXPECT_SAME(complex_divide(cs(1, -1), cs(3, -3)), cs(1.0f / 3.0f, -0.0f));
}

TEST_F(ComplexTest, DoubleDivisionBranchesAreDistinguishable) {
  // (1, 1) / (3, 2): the two branches round differently in double.
  ComplexDouble first = branch_c_larger(1, 1, 3, 2);
  ComplexDouble second = branch_d_larger(1, 1, 3, 2);
  ASSERT_NE(bits_of(first.re), bits_of(second.re));
  ComplexDouble q;
  EXPECT_EQ(complex_divide_dd(&q, cd(1, 1), cd(3, 2)), &q);
  EXPECT_SAME(q, first);
  EXPECT_SAME(*complex_divide_dd(&q, cd(1, 1), cd(2, 3)), branch_d_larger(1, 1, 2, 3));
}

TEST_F(ComplexTest, DoubleDivisionOfEveryOperandMix) {
  ComplexDouble want = branch_d_larger(1, 2, 3, 4);
  ComplexDouble q;
  EXPECT_SAME(*complex_divide_dd(&q, cd(1, 2), cd(3, 4)), want);
  EXPECT_SAME(*complex_divide_ds(&q, cd(1, 2), cs(3, 4)), want);
  EXPECT_SAME(*complex_divide_sd(&q, cs(1, 2), cd(3, 4)), want);
  EXPECT_SAME(*complex_divide_ss(&q, cs(1, 2), cs(3, 4)), want);
  // A single operand is widened exactly, not rounded again.
  EXPECT_SAME(*complex_divide_sd(&q, cs(0.1f, 0), cd(3, 4)), branch_d_larger(0.1f, 0, 3, 4));
}

TEST_F(ComplexTest, UnorderedDivisorTakesSecondBranchWithoutATrap) {
  // A signalling comparison of a NaN would trap as invalid and end the test.
  float nan = std::numeric_limits<float>::quiet_NaN();
  ComplexSingle q = complex_divide(cs(1, 1), cs(nan, 1));
  EXPECT_TRUE(std::isnan(q.re));
  EXPECT_TRUE(std::isnan(q.im));
}

TEST_F(ComplexTest, RealByComplexDivision) {
  auto first = [](double r, double c, double d) {
    double t = 1.0 / (c + d * (d / c));
    return cd(r * t, -(t * ((d / c) * r)));
  };
  auto second = [](double r, double c, double d) {
    double t = 1.0 / (d + c * (c / d));
    return cd(t * (r * (c / d)), t * (-r));
  };
  EXPECT_SAME(complex_real_divide(2, cs(3, 4)), narrow(second(2, 3, 4)));
  EXPECT_SAME(complex_real_divide(2, cs(4, 3)), narrow(first(2, 4, 3)));
  EXPECT_SAME(complex_real_divide(0.1f, cs(-5, 5)), narrow(second(0.1f, -5, 5)));
  ComplexDouble q;
  EXPECT_EQ(complex_real_divide_d(&q, 1, cd(3, 2)), &q);
  EXPECT_SAME(q, first(1, 3, 2));
}

TEST_F(ComplexTest, Conjugate) {
  EXPECT_SAME(complex_conjugate(cs(1, 2)), cs(1, -2));
  EXPECT_SAME(complex_conjugate(cs(-1, -0.0f)), cs(-1, 0.0f));
}

// ---- Absolute value --------------------------------------------------------

TEST_F(ComplexTest, AbsoluteValue) {
  struct Case {
    ComplexSingle z;
    double want;
  };
  const Case cases[] = {
      {{3, 4}, 5.0},
      {{0, -7}, 7.0},
      {{-7, 0}, 7.0},
      {{0, -0.0f}, 0.0},
      {{5, 5}, 5.0 * std::sqrt(1.0 * 1.0 + 1.0)},                  // equal parts: second formula
      {{3, 1}, 3.0 * std::sqrt((1.0 / 3.0) * (1.0 / 3.0) + 1.0)},  // smaller imaginary part
      {{-1, 3}, 3.0 * std::sqrt((1.0 / 3.0) * (1.0 / 3.0) + 1.0)},
      // Parts beyond the square root of the largest single stay finite.
      {{3e30f, 4e30f},
       4e30f * std::sqrt((static_cast<double>(3e30f) / 4e30f) * (static_cast<double>(3e30f) / 4e30f) + 1.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.z.re) + ", " + show(c.z.im));
    EXPECT_EQ(bits_of(complex_abs(&c.z)), bits_of(c.want)) << show(complex_abs(&c.z));
  }
}

TEST_F(ComplexTest, DoubleAbsoluteValueDoesNotOverflow) {
  ComplexDouble z = cd(3e200, -4e200);
  double q = 3e200 / 4e200;
  EXPECT_EQ(bits_of(complex_abs_d(&z)), bits_of(4e200 * std::sqrt(q * q + 1.0)));
  ComplexDouble zero = cd(-0.0, 6);
  EXPECT_EQ(complex_abs_d(&zero), 6.0);
}

// ---- Square root -----------------------------------------------------------

struct SqrtCase {
  const char* name;
  ComplexSingle z;
  ComplexSingle root;
};

const SqrtCase kExactRoots[] = {
    {"negative_real_axis", {-4, 0}, {0, 2}},
    {"negative_real_axis_below", {-4, -0.0f}, {-0.0f, 2}},  // -0 counts as >= 0
    {"zero", {0, 0}, {0, 0}},
    {"negative_zero", {-0.0f, 0}, {0, 0}},
    {"three_four", {3, 4}, {2, 1}},
    {"halved_branch", {4, 0}, {2, 0}},
    {"halved_branch_negative_zero", {4, -0.0f}, {2, -0.0f}},
    {"negative_imaginary", {0, -2}, {1, -1}},
};

TEST_F(ComplexTest, SquareRootExactValues) {
  for (const SqrtCase& c : kExactRoots) {
    SCOPED_TRACE(c.name);
    EXPECT_SAME(complex_sqrt(&c.z), c.root);
  }
}

TEST_F(ComplexTest, SquareRootBelowTheNegativeAxis) {
  // (-4, -1): the halved branch, then the conjugate placement.
  double abs_h = 2.0 * std::sqrt((0.5 / 2.0) * (0.5 / 2.0) + 1.0);  // |(2, -0.5)|
  float t = static_cast<float>(std::sqrt(abs_h + 2.0));
  float v = static_cast<float>(-1.0 / (static_cast<double>(t) + t));
  ComplexSingle z = cs(-4, -1);
  ComplexSingle root = complex_sqrt(&z);
  EXPECT_SAME(root, cs(-v, -t));
  EXPECT_GT(root.re, 0.0f);
  EXPECT_LT(root.im, 0.0f);
}

TEST_F(ComplexTest, SquareRootUsesTheSingleRoundedConstant) {
  // (0.1, 0.3): |x| <= 1, so t = sqrt(|z| + |x|) * sqrt(0.5) with the
  // constant rounded to single; the double constant gives another t here.
  float s = static_cast<float>(std::sqrt(0.5));
  double abs_z = static_cast<double>(0.3f) *
                 std::sqrt((static_cast<double>(0.1f) / 0.3f) * (static_cast<double>(0.1f) / 0.3f) + 1.0);
  float t = static_cast<float>(std::sqrt(abs_z + 0.1f) * s);
  ASSERT_NE(t, static_cast<float>(std::sqrt(abs_z + 0.1f) * 0.7071067811865476));
  float v = static_cast<float>(0.3f / (static_cast<double>(t) + t));
  ComplexSingle z = cs(0.1f, 0.3f);
  EXPECT_SAME(complex_sqrt(&z), cs(t, v));
}

TEST_F(ComplexTest, DoubleSquareRoot) {
  ComplexDouble r;
  ComplexDouble z = cd(-4, -0.0);
  EXPECT_EQ(complex_sqrt_d(&r, &z), &r);
  EXPECT_SAME(r, cd(-0.0, 2));
  z = cd(3, 4);
  EXPECT_SAME(*complex_sqrt_d(&r, &z), cd(2, 1));
  // Near the top of the range the halving keeps |z| + |x| finite.
  z = cd(1e308, 1e308);
  double h = 0.5e308;
  double t = std::sqrt(h * std::sqrt((h / h) * (h / h) + 1.0) + h);
  EXPECT_SAME(*complex_sqrt_d(&r, &z), cd(t, 1e308 / (t + t)));
  // |x| <= 1 with the double constant.
  z = cd(0.1, 0.3);
  double abs_z = 0.3 * std::sqrt((0.1 / 0.3) * (0.1 / 0.3) + 1.0);
  t = std::sqrt(abs_z + 0.1) * 0.7071067811865476;
  EXPECT_SAME(*complex_sqrt_d(&r, &z), cd(t, 0.3 / (t + t)));
}

// ---- Exponential, logarithm, sine, cosine ----------------------------------

TEST_F(ComplexTest, Exponential) {
  double one = opaque(1.0);
  double two = opaque(2.0);
  float m = static_cast<float>(std::exp(one));
  EXPECT_SAME(complex_exp(cs(1, 2)), cs(static_cast<float>(std::cos(two) * m), static_cast<float>(std::sin(two) * m)));
  ComplexDouble r;
  double md = std::exp2(one * 1.4426950408889634);
  EXPECT_SAME(*complex_exp_d(&r, cd(1, 2)), cd(md * std::cos(two), md * std::sin(two)));
}

TEST_F(ComplexTest, Logarithm) {
  EXPECT_SAME(complex_log(cs(3, 4)),
              cs(static_cast<float>(std::log(opaque(5.0))), static_cast<float>(std::atan2(opaque(4.0), opaque(3.0)))));
  ComplexDouble r;
  double pi = std::atan2(opaque(0.0), opaque(-1.0));
  EXPECT_SAME(*complex_log_d(&r, cd(-1, 0)), cd(0.0, pi));
  EXPECT_SAME(*complex_log_d(&r, cd(-1, -0.0)), cd(0.0, -pi));
}

// The cosine rounds the hyperbolic values to single before its products, the
// sine does not; each point below is one where that rounding changes both
// parts of the result.
TEST_F(ComplexTest, Sine) {
  double x = opaque(1.0);
  double y = opaque(2.5);
  ComplexSingle want =
      cs(static_cast<float>(std::sin(x) * std::cosh(y)), static_cast<float>(std::cos(x) * std::sinh(y)));
  ASSERT_NE(want.re, static_cast<float>(std::sin(x) * static_cast<float>(std::cosh(y))));
  ASSERT_NE(want.im, static_cast<float>(std::cos(x) * static_cast<float>(std::sinh(y))));
  EXPECT_SAME(complex_sin(cs(1, 2.5f)), want);
  ComplexDouble r;
  x = opaque(1.0);
  y = opaque(2.0);
  EXPECT_SAME(*complex_sin_d(&r, cd(1, 2)), cd(std::sin(x) * std::cosh(y), std::cos(x) * std::sinh(y)));
}

TEST_F(ComplexTest, Cosine) {
  double x = opaque(3.0);
  double y = opaque(3.0);
  float cosh_y = static_cast<float>(std::cosh(y));
  float sinh_y = static_cast<float>(std::sinh(y));
  ComplexSingle want = cs(static_cast<float>(std::cos(x) * cosh_y), static_cast<float>(-(std::sin(x) * sinh_y)));
  ASSERT_NE(want.re, static_cast<float>(std::cos(x) * std::cosh(y)));
  ASSERT_NE(want.im, static_cast<float>(-(std::sin(x) * std::sinh(y))));
  EXPECT_SAME(complex_cos(cs(3, 3)), want);
  ComplexDouble r;
  x = opaque(1.0);
  y = opaque(2.0);
  EXPECT_SAME(*complex_cos_d(&r, cd(1, 2)), cd(std::cos(x) * std::cosh(y), -(std::sin(x) * std::sinh(y))));
}

// ---- Powers ------------------------------------------------------------------

TEST_F(ComplexTest, PowerOfZeroBase) {
  EXPECT_SAME(complex_pow(cs(0, 0), cs(0, 0)), cs(1, 0));
  EXPECT_SAME(complex_pow(cs(-0.0f, 0), cs(0, -0.0f)), cs(1, 0));
  EXPECT_SAME(complex_pow(cs(0, 0), cs(2, 0)), cs(0, 0));
  EXPECT_SAME(complex_pow(cs(0, -0.0f), cs(0, 1)), cs(0, 0));
  ComplexDouble r;
  EXPECT_SAME(*complex_pow_d(&r, cd(0, 0), cd(0, 0)), cd(1, 0));
  EXPECT_SAME(*complex_pow_d(&r, cd(0, 0), cd(-1, 0)), cd(0, 0));
}

TEST_F(ComplexTest, PowerWithComplexExponent) {
  const double ln2 = 0.6931471805599453;
  const double log2e = 1.4426950408889634;
  // (1, 1)^(2, 0.5) in single.
  double one = opaque(1.0);
  float l = static_cast<float>(std::log2(std::sqrt(one * one + one * one)) * ln2);
  float a = static_cast<float>(std::atan2(one, one));
  float m = static_cast<float>(static_cast<double>(l) * 2.0 - static_cast<double>(a) * 0.5);
  double magnitude = std::exp2(m * log2e);
  float g = static_cast<float>(2.0 * a + static_cast<double>(l) * 0.5);
  EXPECT_SAME(complex_pow(cs(1, 1), cs(2, 0.5f)),
              cs(static_cast<float>(magnitude * std::cos(g)), static_cast<float>(magnitude * std::sin(g))));
  // (-2, 3)^(0.5, -1) in double.
  double x = opaque(-2.0);
  double y = opaque(3.0);
  double ld = std::log2(std::sqrt(x * x + y * y)) * ln2;
  double ad = std::atan2(y, x);
  double md = ld * 0.5 - ad * -1.0;
  double magd = std::exp2(md * log2e);
  double gd = 0.5 * ad + ld * -1.0;
  ComplexDouble r;
  EXPECT_SAME(*complex_pow_d(&r, cd(-2, 3), cd(0.5, -1)), cd(magd * std::cos(gd), magd * std::sin(gd)));
}

TEST_F(ComplexTest, IntegerPowerZeroExponentIsOneForEveryBase) {
  EXPECT_SAME(complex_pow_int(cs(0, 0), 0), cs(1, 0));
  EXPECT_SAME(complex_pow_int(cs(2, 3), 0), cs(1, 0));
  ComplexDouble r;
  EXPECT_SAME(*complex_pow_int_d(&r, cd(0, 0), 0), cd(1, 0));
}

TEST_F(ComplexTest, IntegerPowerByRepeatedSquaring) {
  struct Case {
    ComplexSingle z;
    int32_t n;
    ComplexSingle want;
  };
  const Case cases[] = {
      {{1, 2}, 1, {1, 2}},       {{1, 2}, 3, {-11, -2}},    // (1,2) * (-3,4)
      {{0, 1}, 4, {1, 0}},       {{1, 1}, -2, {0, -0.5f}},  // 1/(1,1) = (0.5,-0.5), squared
      {{2, 0}, -3, {0.125f, 0}},                            // the reciprocal (0.5, -0) loses its -0 in the products
      {{1, 1}, 8, {16, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.z.re) + ", " + show(c.z.im) + " ^ " + std::to_string(c.n));
    EXPECT_SAME(complex_pow_int(c.z, c.n), c.want);
  }
  ComplexDouble r;
  EXPECT_SAME(*complex_pow_int_d(&r, cd(1, 1), -2), cd(0, -0.5));
  EXPECT_SAME(*complex_pow_int_d(&r, cd(1, 2), 3), cd(-11, -2));
}

TEST_F(ComplexTest, IntegerPowerRoundsTheSquaredBaseToSingle) {
  // (0.7, 1.1)^3: the accumulator takes the base, then the squared base
  // rounded to single multiplies it.
  float x = 0.7f;
  float y = 1.1f;
  double acc_re = 1.0 * x - 0.0 * y;
  double acc_im = 1.0 * y + 0.0 * x;
  float sx = static_cast<float>(static_cast<double>(x) * x - static_cast<double>(y) * y);
  float sy = static_cast<float>(2.0 * x * y);
  ComplexSingle want = cs(static_cast<float>(acc_re * sx - acc_im * sy), static_cast<float>(acc_re * sy + acc_im * sx));
  // Kept in double, the squared base would give other parts.
  double wide_x = static_cast<double>(x) * x - static_cast<double>(y) * y;
  double wide_y = 2.0 * x * y;
  ASSERT_NE(want.re, static_cast<float>(acc_re * wide_x - acc_im * wide_y));
  ASSERT_NE(want.im, static_cast<float>(acc_re * wide_y + acc_im * wide_x));
  EXPECT_SAME(complex_pow_int(cs(x, y), 3), want);
}

TEST_F(ComplexTest, IntegerPowerOfTheMostNegativeExponent) {
  // (1/z)^2147483648: 31 squarings of the reciprocal.
  EXPECT_SAME(complex_pow_int(cs(1, 0), INT32_MIN), cs(1, 0));
  EXPECT_SAME(complex_pow_int(cs(-1, 0), INT32_MIN), cs(1, 0));
  EXPECT_SAME(complex_pow_int(cs(0, 1), INT32_MIN), cs(1, 0));  // (-i)^(4k) = 1
  EXPECT_SAME(complex_pow_int(cs(2, 0), INT32_MIN), cs(0, 0));  // underflows quietly
  EXPECT_SAME(complex_pow_int(cs(1, 0), INT32_MAX), cs(1, 0));
  ComplexDouble r;
  EXPECT_SAME(*complex_pow_int_d(&r, cd(0, -1), INT32_MIN), cd(1, 0));
}

TEST_F(ComplexTest, ZeroToNegativeIntegerPowerIsReported) {
  const std::string report = "\r\nrun-time error F6724\r\n- complex zero raised to negative power\r\n";
  EXPECT_EXIT(
      {
        rt::install_math_error_handling();
        complex_pow_int(cs(0, -0.0f), -1);
        std::fputs("returned", stderr);
      },
      ExitedWithCode(1), ::testing::Eq(report));
  EXPECT_EXIT(
      {
        rt::install_math_error_handling();
        ComplexDouble r;
        complex_pow_int_d(&r, cd(0, 0), INT32_MIN);
        std::fputs("returned", stderr);
      },
      ExitedWithCode(1), ::testing::Eq(report));
}

}  // namespace
