// Thin wrappers of the real math functions. Each runs the library call with
// every floating-point exception masked (a trap must not fire inside the
// library), reads the flags the call raised, restores the caller's
// environment, and classifies what went wrong:
//   invalid operation -> DOMAIN     (log of a negative number, sin of inf)
//   division by zero  -> SING       (log of zero, a zero base to a negative power)
//   overflow          -> OVERFLOW
//   underflow         -> UNDERFLOW  (settled silently by math_library_error)
// and, by argument, atan2(0, 0) -> DOMAIN and sin/cos of an argument beyond
// pi * 2^52 (no significant digit of the reduced argument left in a double)
// -> TLOSS. The proposed result is the library's own (IEEE) result.
#include "intrinsics/real_math.h"

#include <fenv.h>

#include <cmath>
#include <limits>

#include "errors/math_errors.h"

namespace rt {
namespace {

constexpr int kWatchedFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;
constexpr double kTotalLossThreshold = 1.41484755040568800000e+16;  // pi * 2^52

// Keeps the compiler from moving a computation across the environment
// switches (it does not know that they change how arithmetic behaves).
inline double pinned(double v) {
  asm volatile("" : "+x"(v));
  return v;
}

struct Outcome {
  double value;
  int flags;
};

template <typename Call>
Outcome masked_call(Call call) {
  fenv_t saved;
  feholdexcept(&saved);  // saves the environment, clears flags, masks all
  double value = pinned(call());
  int flags = fetestexcept(kWatchedFlags);
  fesetenv(&saved);
  return {value, flags};
}

MathErrorType type_from_flags(int flags) {
  if ((flags & FE_INVALID) != 0) return MathErrorType::Domain;
  if ((flags & FE_DIVBYZERO) != 0) return MathErrorType::Sing;
  if ((flags & FE_OVERFLOW) != 0) return MathErrorType::Overflow;
  return MathErrorType::Underflow;
}

// Hands one failure to the math-error decision and returns the result the
// caller gets: the (possibly replaced) proposed result when settled, the
// library's default result when tolerated.
double library_error(MathErrorType type, const char* name, double arg1, double arg2, double value) {
  MathLibraryError error{type, name, arg1, arg2, value};
  if (math_library_error(error) != 0) return error.result;
  return value;
}

double finish(const char* name, double arg1, double arg2, Outcome outcome) {
  if (outcome.flags == 0) return outcome.value;
  return library_error(type_from_flags(outcome.flags), name, arg1, arg2, outcome.value);
}

double trigonometric(const char* name, double x, double (*function)(double)) {
  Outcome outcome = masked_call([&] { return function(pinned(x)); });
  if (outcome.flags == 0 && std::isgreater(std::fabs(x), kTotalLossThreshold)) {
    return library_error(MathErrorType::Tloss, name, x, 0.0, outcome.value);
  }
  return finish(name, x, 0.0, outcome);
}

double one_argument(const char* name, double x, double (*function)(double)) {
  return finish(name, x, 0.0, masked_call([&] { return function(pinned(x)); }));
}

double call_sin(double x) { return std::sin(x); }
double call_cos(double x) { return std::cos(x); }
double call_log(double x) { return std::log(x); }
double call_log2(double x) { return std::log2(x); }
double call_exp(double x) { return std::exp(x); }
double call_exp2(double x) { return std::exp2(x); }
double call_sinh(double x) { return std::sinh(x); }
double call_cosh(double x) { return std::cosh(x); }

}  // namespace

double math_sqrt(double x) {
  // A single instruction that can only fail on a negative operand: tested
  // before, so no environment switch is needed.
  if (std::isless(x, 0.0)) {
    return library_error(MathErrorType::Domain, "sqrt", x, 0.0, std::numeric_limits<double>::quiet_NaN());
  }
  return std::sqrt(x);
}

double math_log(double x) { return one_argument("log", x, call_log); }
double math_log2(double x) { return one_argument("log2", x, call_log2); }
double math_exp(double x) { return one_argument("exp", x, call_exp); }
double math_exp2(double x) { return one_argument("exp2", x, call_exp2); }
double math_sinh(double x) { return one_argument("sinh", x, call_sinh); }
double math_cosh(double x) { return one_argument("cosh", x, call_cosh); }
double math_sin(double x) { return trigonometric("sin", x, call_sin); }
double math_cos(double x) { return trigonometric("cos", x, call_cos); }

double math_atan2(double y, double x) {
  Outcome outcome = masked_call([&] { return std::atan2(pinned(y), pinned(x)); });
  // The angle of the origin is undefined.
  if (y == 0.0 && x == 0.0) return library_error(MathErrorType::Domain, "atan2", y, x, outcome.value);
  return finish("atan2", y, x, outcome);
}

double math_pow(double x, double y) {
  return finish("pow", x, y, masked_call([&] { return std::pow(pinned(x), pinned(y)); }));
}

}  // namespace rt
