// Powers: complex exponent through the logarithm and exponential, integer
// exponent by binary powering. Both set the "cpow" math context.
#include <cstdint>
#include <limits>

#include "errors/math_errors.h"
#include "errors/raise.h"
#include "intrinsics/complex_internal.h"
#include "intrinsics/real_math.h"

namespace rt {
namespace {

constexpr int32_t kZeroToNegativePower = 6724;

// z^w = e^(w ln z) with ln z = (L, A); T is the operand precision, to which
// L, A, the exponent m and the angle g are rounded.
template <typename T>
WideComplex complex_power(T x, T y, T c, T d) {
  if (x == 0 && y == 0) {
    // 0^0 is taken as 1; no error either way.
    if (c == 0 && d == 0) return {1.0, 0.0};
    return {0.0, 0.0};
  }
  T l = static_cast<T>(math_log2(math_sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y)) * kLn2);
  T a = static_cast<T>(math_atan2(y, x));
  T m = static_cast<T>(static_cast<double>(l) * c - static_cast<double>(a) * d);
  double magnitude = math_exp2(m * kLog2E);
  T g = static_cast<T>(static_cast<double>(c) * a + static_cast<double>(l) * d);
  double re = magnitude * math_cos(g);
  double im = magnitude * math_sin(g);
  return {re, im};
}

// z^count by repeated squaring; the accumulator stays in double, the
// squared base is rounded to T each time.
template <typename T>
WideComplex binary_power(T x, T y, uint32_t count) {
  double acc_re = 1.0;
  double acc_im = 0.0;
  for (;;) {
    if ((count & 1u) != 0) {
      double re = acc_re * x - acc_im * y;
      double im = acc_re * y + acc_im * x;
      acc_re = re;
      acc_im = im;
    }
    count >>= 1;
    if (count == 0) break;
    T square_re = static_cast<T>(static_cast<double>(x) * x - static_cast<double>(y) * y);
    T square_im = static_cast<T>(2.0 * x * y);
    x = square_re;
    y = square_im;
  }
  return {acc_re, acc_im};
}

// z^n for any 32-bit n. A negative n works on the reciprocal of z (rounded
// to T like every value of the base) with the magnitude of n taken as
// unsigned, so n = -2147483648 is (1/z)^2147483648: 31 squarings and no
// integer overflow.
template <typename T>
WideComplex integer_power(T x, T y, int32_t n) {
  if (n == 0) return {1.0, 0.0};
  uint32_t count = static_cast<uint32_t>(n);
  if (n < 0) {
    if (x == 0 && y == 0) {
      try {
        raise_runtime_error(kZeroToNegativePower, StatementKind::None);
      } catch (const StatementAbandoned&) {
        // The report did not end the process (a statement took the error as
        // its status, or the program is terminating): no value exists.
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
      }
    }
    WideComplex reciprocal = real_divide_wide(1.0, x, y);
    x = static_cast<T>(reciprocal.re);
    y = static_cast<T>(reciprocal.im);
    count = 0u - count;
  }
  return binary_power(x, y, count);
}

}  // namespace
}  // namespace rt

using namespace rt;

extern "C" {

ComplexSingle complex_pow(ComplexSingle z, ComplexSingle w) {
  begin_math_intrinsic(MathName::Cpow);
  return to_single(complex_power<float>(z.re, z.im, w.re, w.im));
}

ComplexDouble* complex_pow_d(ComplexDouble* result, ComplexDouble z, ComplexDouble w) {
  begin_math_intrinsic(MathName::Cpow);
  return store_double(result, complex_power<double>(z.re, z.im, w.re, w.im));
}

ComplexSingle complex_pow_int(ComplexSingle z, int32_t n) {
  begin_math_intrinsic(MathName::Cpow);
  return to_single(integer_power<float>(z.re, z.im, n));
}

ComplexDouble* complex_pow_int_d(ComplexDouble* result, ComplexDouble z, int32_t n) {
  begin_math_intrinsic(MathName::Cpow);
  return store_double(result, integer_power<double>(z.re, z.im, n));
}

}  // extern "C"
