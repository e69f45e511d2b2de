// Floating-point traps and math-library errors: which events end the program
// with an "M" report (exact bytes, status 1), which are ignored or tolerated,
// and that the program goes on with the masked result when they are.
#include <gtest/gtest.h>
#include <signal.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "errors/math_errors.h"
#include "intrinsics/real_math.h"
#include "runtime.h"

namespace {

using ::testing::Eq;
using ::testing::ExitedWithCode;

// The state of a program that has not yet run a complex intrinsic. Every
// child starts with it: the parent's earlier tests may have set a context or
// left the exceptions masked after an ignored trap.
void fresh_program() {
  rt::reset_math_error_state();
  rt::install_math_error_handling();
}

// Ends a child that survived with its findings on standard error.
[[noreturn]] void finish(const char* text) {
  std::fputs(text, stderr);
  std::exit(0);
}

std::string report(const char* code, const char* message) {
  return std::string("\r\nrun-time error ") + code + ": MATH\r\n- " + message + "\r\n";
}

volatile double g_zero = 0.0;
volatile double g_one = 1.0;

// ---- Traps in the program's own arithmetic ------------------------------

TEST(FloatingPointTrap, DivisionByZeroIsReported) {
  EXPECT_EXIT(
      {
        fresh_program();
        volatile double q = g_one / g_zero;
        (void)q;
        finish("continued");
      },
      ExitedWithCode(1), Eq(report("M6103", "floating-point error: divide by zero")));
}

TEST(FloatingPointTrap, ZeroByZeroIsInvalid) {
  EXPECT_EXIT(
      {
        fresh_program();
        volatile double q = g_zero / g_zero;
        (void)q;
        finish("continued");
      },
      ExitedWithCode(1), Eq(report("M6101", "floating-point error: invalid")));
}

TEST(FloatingPointTrap, OverflowOnStoringToSingle) {
  EXPECT_EXIT(
      {
        fresh_program();
        volatile float a = 1e30f;
        double product = static_cast<double>(a) * a;  // fits in double
        volatile float stored = static_cast<float>(product);
        (void)stored;
        finish("continued");
      },
      ExitedWithCode(1), Eq(report("M6104", "floating-point error: overflow")));
}

TEST(FloatingPointTrap, UnderflowAndInexactNeverReport) {
  EXPECT_EXIT(
      {
        fresh_program();
        volatile double tiny = 1e-300;
        volatile double zero = tiny * tiny;
        volatile float single_zero = static_cast<float>(static_cast<double>(tiny));
        volatile double third = g_one / 3.0;
        volatile double denormal = tiny * 1e-10;
        std::fprintf(stderr, "%g %g %.3f %d", static_cast<double>(zero), static_cast<double>(single_zero),
                     static_cast<double>(third), denormal > 0.0);
        std::exit(0);
      },
      ExitedWithCode(0), Eq("0 0 0.333 1"));
}

TEST(FloatingPointTrap, ComplexDivisionByZeroTrapsBeforeStoring) {
  auto divide_single = [] {
    fresh_program();
    ComplexSingle q = complex_divide(ComplexSingle{1, 1}, ComplexSingle{0, 0});
    std::fprintf(stderr, "stored %g", static_cast<double>(q.re));
    std::exit(0);
  };
  EXPECT_EXIT(divide_single(), ExitedWithCode(1), Eq(report("M6101", "floating-point error: invalid")));
  auto divide_double = [] {
    fresh_program();
    ComplexDouble q{7, 7};
    complex_divide_dd(&q, ComplexDouble{1, 1}, ComplexDouble{0, -0.0});
    std::fprintf(stderr, "stored %g", q.re);
    std::exit(0);
  };
  EXPECT_EXIT(divide_double(), ExitedWithCode(1), Eq(report("M6101", "floating-point error: invalid")));
}

TEST(FloatingPointTrap, IgnoredOnceAComplexIntrinsicHasRun) {
  auto program = [] {
    fresh_program();
    ComplexSingle z{3, 4};
    complex_sqrt(&z);  // sets the context, which stays set
    volatile double q = g_one / g_zero;
    volatile double n = g_zero / g_zero;
    volatile float big = static_cast<float>(1e300 * g_one);
    std::fprintf(stderr, "%g %d %g", static_cast<double>(q), std::isnan(n) ? 1 : 0, static_cast<double>(big));
    std::exit(0);
  };
  EXPECT_EXIT(program(), ExitedWithCode(0), Eq("inf 1 inf"));
}

TEST(FloatingPointTrap, IgnoredInsideAnIntrinsic) {
  // e^100 rounded to single overflows inside the exponential.
  EXPECT_EXIT(
      {
        fresh_program();
        ComplexSingle r = complex_exp(ComplexSingle{100, 1});
        std::fprintf(stderr, "%g %g", static_cast<double>(r.re), static_cast<double>(r.im));
        std::exit(0);
      },
      ExitedWithCode(0), Eq("inf inf"));
}

// Integer division by zero arrives as the same signal but has no result to
// continue with: it ends the program even inside an intrinsic's context.
// The division is the hardware instruction, so a sanitizer's own division
// check cannot step in first.
int32_t hardware_divide(int32_t a, int32_t b) {
  int32_t quotient;
  asm volatile("cltd\n\tidivl %2" : "=a"(quotient) : "a"(a), "r"(b) : "edx", "cc");
  return quotient;
}

TEST(FloatingPointTrap, IntegerDivisionByZeroAlwaysEnds) {
  const std::string integer_report = "\r\nrun-time error M6103: MATH\r\n- integer divide by zero\r\n";
  EXPECT_EXIT(
      {
        fresh_program();
        std::fprintf(stderr, "%d", hardware_divide(7, static_cast<int32_t>(g_zero)));
        std::exit(0);
      },
      ExitedWithCode(1), Eq(integer_report));
  auto inside_context = [] {
    fresh_program();
    ComplexSingle z{3, 4};
    complex_sqrt(&z);
    std::fprintf(stderr, "%d", hardware_divide(7, static_cast<int32_t>(g_zero)));
    std::exit(0);
  };
  EXPECT_EXIT(inside_context(), ExitedWithCode(1), Eq(integer_report));
}

// The x87 unit's register stack faults are invalid operations told apart by
// the status word.
TEST(FloatingPointTrap, X87StackFaults) {
  EXPECT_EXIT(
      {
        fresh_program();
        asm volatile("fld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfwait" ::: "memory");
        finish("continued");
      },
      ExitedWithCode(1), Eq(report("M6110", "floating-point error: stack overflow")));
  EXPECT_EXIT(
      {
        fresh_program();
        asm volatile("fstp %%st(0)\n\tfwait" ::: "memory");
        finish("continued");
      },
      ExitedWithCode(1), Eq(report("M6111", "floating-point error: stack underflow")));
}

TEST(FloatingPointTrap, SignalWithoutAFaultCountsAsInvalid) {
  EXPECT_EXIT(
      {
        fresh_program();
        raise(SIGFPE);
        finish("continued");
      },
      ExitedWithCode(1), Eq(report("M6101", "floating-point error: invalid")));
}

// ---- Math-library errors ------------------------------------------------

TEST(MathLibraryError, FirstErrorInsideAnIntrinsicIsTolerated) {
  // e^1000 overflows in the real exponential: tolerated, the result is inf.
  EXPECT_EXIT(
      {
        fresh_program();
        ComplexSingle r = complex_exp(ComplexSingle{1000, 1});
        ComplexDouble d;
        complex_exp_d(&d, ComplexDouble{1000, 1});
        std::fprintf(stderr, "%g %g %g %g", static_cast<double>(r.re), static_cast<double>(r.im), d.re, d.im);
        std::exit(0);
      },
      ExitedWithCode(0), Eq("inf inf inf inf"));
}

TEST(MathLibraryError, SecondErrorIsReportedUnderTheIntrinsicName) {
  // ln 0 is SING (tolerated), then the angle of (0, 0) is a DOMAIN error.
  EXPECT_EXIT(
      {
        fresh_program();
        complex_log(ComplexSingle{0, 0});
        finish("continued");
      },
      ExitedWithCode(1), Eq(report("M6201", "clog: DOMAIN error")));
  EXPECT_EXIT(
      {
        fresh_program();
        ComplexDouble r;
        complex_log_d(&r, ComplexDouble{-0.0, 0});
        finish("continued");
      },
      ExitedWithCode(1), Eq(report("M6201", "clog: DOMAIN error")));
  // sin and cos of an argument beyond pi * 2^52: total loss of precision.
  EXPECT_EXIT(
      {
        fresh_program();
        complex_sin(ComplexSingle{1e17f, 0});
        finish("continued");
      },
      ExitedWithCode(1), Eq(report("M6205", "csin: TLOSS error")));
}

TEST(MathLibraryError, EachIntrinsicStartsAFreshCount) {
  // One tolerated error in each of two intrinsics is not a second error.
  EXPECT_EXIT(
      {
        fresh_program();
        complex_exp(ComplexSingle{1000, 1});
        complex_exp(ComplexSingle{1000, 1});
        finish("continued");
      },
      ExitedWithCode(0), Eq("continued"));
}

struct LibraryCase {
  const char* name;
  double (*call)();
  const char* expected;
};

const LibraryCase kUnreportedLibraryCalls[] = {
    {"pow_overflow", [] { return rt::math_pow(1e300, 2.0); },
     "\r\nrun-time error M6203: MATH\r\n- **: OVERFLOW error\r\n"},
    {"pow_pole", [] { return rt::math_pow(0.0, -1.0); }, "\r\nrun-time error M6202: MATH\r\n- **: SING error\r\n"},
    {"pow_domain", [] { return rt::math_pow(-8.0, 0.5); }, "\r\nrun-time error M6201: MATH\r\n- **: DOMAIN error\r\n"},
    {"log_zero", [] { return rt::math_log(0.0); }, "\r\nrun-time error M6202: MATH\r\n- log: SING error\r\n"},
    {"log_negative", [] { return rt::math_log(-1.0); }, "\r\nrun-time error M6201: MATH\r\n- log: DOMAIN error\r\n"},
    {"log2_zero", [] { return rt::math_log2(-0.0); }, "\r\nrun-time error M6202: MATH\r\n- log2: SING error\r\n"},
    {"sqrt_negative", [] { return rt::math_sqrt(-1.0); }, "\r\nrun-time error M6201: MATH\r\n- sqrt: DOMAIN error\r\n"},
    {"exp_overflow", [] { return rt::math_exp(710.0); }, "\r\nrun-time error M6203: MATH\r\n- exp: OVERFLOW error\r\n"},
    {"exp2_overflow", [] { return rt::math_exp2(1024.0); },
     "\r\nrun-time error M6203: MATH\r\n- exp2: OVERFLOW error\r\n"},
    {"sinh_overflow", [] { return rt::math_sinh(-1000.0); },
     "\r\nrun-time error M6203: MATH\r\n- sinh: OVERFLOW error\r\n"},
    {"cosh_overflow", [] { return rt::math_cosh(1000.0); },
     "\r\nrun-time error M6203: MATH\r\n- cosh: OVERFLOW error\r\n"},
    {"sin_infinity", [] { return rt::math_sin(INFINITY); },
     "\r\nrun-time error M6201: MATH\r\n- sin: DOMAIN error\r\n"},
    {"cos_huge", [] { return rt::math_cos(1e17); }, "\r\nrun-time error M6205: MATH\r\n- cos: TLOSS error\r\n"},
    {"atan2_origin", [] { return rt::math_atan2(0.0, -0.0); },
     "\r\nrun-time error M6201: MATH\r\n- atan2: DOMAIN error\r\n"},
};

TEST(MathLibraryError, WithoutContextReportedUnderTheLibraryName) {
  for (const LibraryCase& c : kUnreportedLibraryCalls) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          fresh_program();
          c.call();
          finish("continued");
        },
        ExitedWithCode(1), Eq(std::string(c.expected)));
  }
}

TEST(MathLibraryError, UnderflowIsSettledSilently) {
  auto program = [] {
    fresh_program();
    double results[] = {rt::math_exp(-1000.0), rt::math_exp2(-1074.5), rt::math_pow(1e-300, 2.0)};
    std::fprintf(stderr, "%g %g %g", results[0], results[1], results[2]);
    std::exit(0);
  };
  EXPECT_EXIT(program(), ExitedWithCode(0), Eq("0 4.94066e-324 0"));
}

TEST(MathLibraryError, WrapperLeavesTheCallersEnvironment) {
  // The masked library call must not leave its flags or its masks behind:
  // a division by zero right after still traps.
  EXPECT_EXIT(
      {
        fresh_program();
        rt::math_exp(-1000.0);  // raises underflow and inexact inside
        volatile double q = g_one / g_zero;
        (void)q;
        finish("continued");
      },
      ExitedWithCode(1), Eq(report("M6103", "floating-point error: divide by zero")));
}

TEST(MathLibraryError, CotanContextHasItsOwnPrefix) {
  EXPECT_EXIT(
      {
        fresh_program();
        rt::begin_math_intrinsic(rt::MathName::Cotan);
        rt::math_log(0.0);
        rt::math_log(-1.0);
        finish("continued");
      },
      ExitedWithCode(1), Eq(report("M6201", "COTAN: DOMAIN error")));
}

// ---- The rounding mode --------------------------------------------------

// The number conversions set round-to-nearest through fegetround and
// fesetround around their work; the library supplies those two itself, and
// a mode must reach the SSE unit (double) and the x87 unit (long double).
TEST(RoundingMode, ReachesBothUnits) {
  const int saved = fegetround();
  // A third, positive and negative, under each mode.
  struct Quotients {
    double positive, negative;
    long double positive_x87, negative_x87;
  };
  const auto divide = [](int mode) {
    EXPECT_EQ(fesetround(mode), 0);
    EXPECT_EQ(fegetround(), mode);
    volatile double one = 1.0, three = 3.0;
    volatile long double one_x87 = 1.0L, three_x87 = 3.0L;
    return Quotients{one / three, -one / three, one_x87 / three_x87, -one_x87 / three_x87};
  };
  const Quotients up = divide(FE_UPWARD);
  const Quotients down = divide(FE_DOWNWARD);
  const Quotients zero = divide(FE_TOWARDZERO);
  const Quotients nearest = divide(FE_TONEAREST);
  EXPECT_EQ(std::nextafter(down.positive, 1.0), up.positive);
  EXPECT_EQ(std::nextafter(down.negative, 0.0), up.negative);
  EXPECT_EQ(std::nextafter(down.positive_x87, 1.0L), up.positive_x87);
  EXPECT_EQ(std::nextafter(down.negative_x87, 0.0L), up.negative_x87);
  EXPECT_EQ(zero.positive, down.positive);
  EXPECT_EQ(zero.negative, up.negative);
  EXPECT_EQ(zero.positive_x87, down.positive_x87);
  EXPECT_EQ(zero.negative_x87, up.negative_x87);
  EXPECT_TRUE(nearest.positive == up.positive || nearest.positive == down.positive);
  EXPECT_TRUE(nearest.positive_x87 == up.positive_x87 || nearest.positive_x87 == down.positive_x87);

  // Anything but the four modes is refused and changes nothing.
  EXPECT_NE(fesetround(0x1000), 0);
  EXPECT_NE(fesetround(-1), 0);
  EXPECT_EQ(fegetround(), FE_TONEAREST);
  fesetround(saved);
}

// ---- Tables -------------------------------------------------------------

TEST(MathErrorTables, CodesAndWords) {
  struct Row {
    int32_t type;
    int32_t code;
    const char* word;
  };
  constexpr Row rows[] = {
      {1, 6201, "DOMAIN"},
      {2, 6202, "SING"},
      {3, 6203, "OVERFLOW"},
      {4, 6204, "UNDERFLOW"},
      {5, 6205, "TLOSS"},
      {6, 6206, "PLOSS"},
      {129, 6101, "invalid"},
      {130, 6102, "denormal"},
      {131, 6103, "divide by zero"},
      {132, 6104, "overflow"},
      {133, 6105, "underflow"},
      {134, 6106, "inexact"},
      {136, 6108, "square root"},
      {138, 6110, "stack overflow"},
      {139, 6111, "stack underflow"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    EXPECT_EQ(rt::math_error_code(r.type), r.code);
    ASSERT_NE(rt::math_error_word(r.type), nullptr);
    EXPECT_STREQ(rt::math_error_word(r.type), r.word);
  }
  EXPECT_EQ(rt::math_error_word(135), nullptr);
  EXPECT_EQ(rt::math_error_code(0), 0);
  EXPECT_STREQ(rt::math_context_name(17), "cpow");
  EXPECT_STREQ(rt::math_context_name(16), "csqrt");
  EXPECT_EQ(rt::math_context_name(5), nullptr);
}

}  // namespace
