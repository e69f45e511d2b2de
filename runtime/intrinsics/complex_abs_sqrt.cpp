// Absolute value and square root.
#include <cmath>

#include "errors/math_errors.h"
#include "intrinsics/complex_internal.h"
#include "intrinsics/real_math.h"

namespace rt {

// The larger part times sqrt(1 + (smaller/larger)^2), so the square of a
// large part never overflows. Equal parts take the second formula. The
// comparisons are quiet: a NaN part goes through without a trap of its own.
double abs_single(float x, float y) {
  float a = std::fabs(x);
  float b = std::fabs(y);
  if (a == 0.0f) return b;
  if (b == 0.0f) return a;
  if (std::isless(b, a)) {
    double q = static_cast<double>(b) / a;
    return a * math_sqrt(q * q + 1.0);
  }
  double q = static_cast<double>(a) / b;
  return b * math_sqrt(q * q + 1.0);
}

double abs_double(double x, double y) {
  double a = std::fabs(x);
  double b = std::fabs(y);
  if (a == 0.0) return b;
  if (b == 0.0) return a;
  if (std::isless(b, a)) {
    double q = b / a;
    return a * math_sqrt(q * q + 1.0);
  }
  double q = a / b;
  return b * math_sqrt(q * q + 1.0);
}

namespace {

// The principal root from t = sqrt((|z| + |x|) / 2) and the imaginary part
// v: the real part of the result is never negative, and on the negative real
// axis the root is (0, sqrt|x|) whatever the sign of the zero imaginary part
// (-0 counts as >= 0). A NaN real part goes with the negative side.
template <typename T>
void place_root(T x, T t, T v, T& re, T& im) {
  if (std::isgreaterequal(x, T(0))) {
    re = t;
    im = v;
  } else if (std::isgreaterequal(v, T(0))) {
    re = v;
    im = t;
  } else {
    re = -v;
    im = -t;
  }
}

}  // namespace

}  // namespace rt

using namespace rt;

extern "C" {

double complex_abs(const ComplexSingle* z) { return abs_single(z->re, z->im); }

double complex_abs_d(const ComplexDouble* z) { return abs_double(z->re, z->im); }

ComplexSingle complex_sqrt(const ComplexSingle* z) {
  begin_math_intrinsic(MathName::Csqrt);
  static const float sqrt_half = static_cast<float>(std::sqrt(0.5));
  float x = z->re;
  float y = z->im;
  float a = std::fabs(x);
  float t;
  if (std::isgreater(a, 1.0f)) {
    // Halved first, so |z| + |x| cannot overflow for large parts.
    float hx = static_cast<float>(a * 0.5);
    float hy = static_cast<float>(y * 0.5);
    t = static_cast<float>(math_sqrt(abs_single(hx, hy) + a * 0.5));
  } else {
    t = static_cast<float>(math_sqrt(abs_single(a, y) + a) * sqrt_half);
  }
  float v = y != 0.0f ? static_cast<float>(y / (static_cast<double>(t) + t)) : y;
  ComplexSingle root;
  place_root(x, t, v, root.re, root.im);
  return root;
}

ComplexDouble* complex_sqrt_d(ComplexDouble* result, const ComplexDouble* z) {
  begin_math_intrinsic(MathName::Csqrt);
  constexpr double sqrt_half = 0.7071067811865476;
  double x = z->re;
  double y = z->im;
  double a = std::fabs(x);
  double t;
  if (std::isgreater(a, 1.0)) {
    t = math_sqrt(abs_double(a * 0.5, y * 0.5) + a * 0.5);
  } else {
    t = math_sqrt(abs_double(a, y) + a) * sqrt_half;
  }
  double v = y != 0.0 ? y / (t + t) : y;
  place_root(x, t, v, result->re, result->im);
  return result;
}

}  // extern "C"
