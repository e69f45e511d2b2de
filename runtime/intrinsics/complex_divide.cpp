// Complex division, real-by-complex division and the conjugate. None of them
// sets a math context: a trap in them (0/0 for a zero divisor) ends the
// program with a math report before any part of the quotient is stored.
#include "intrinsics/complex_internal.h"

#include <cmath>

namespace rt {

WideComplex divide_wide(double p, double q, double c, double d) {
  // The quiet comparison sends unordered operands (a NaN part) to the second
  // branch without raising invalid on the comparison itself.
  if (std::isgreater(std::fabs(c), std::fabs(d))) {
    double r = d / c;
    double t = 1.0 / (c + d * r);
    return {(p + q * r) * t, (q - p * r) * t};
  }
  // |c| <= |d|, equal magnitudes included; for (0, 0) the first operation
  // is 0/0.
  double r = c / d;
  double t = 1.0 / (d + c * r);
  return {(p * r + q) * t, (q * r - p) * t};
}

WideComplex real_divide_wide(double r, double c, double d) {
  if (std::isgreater(std::fabs(c), std::fabs(d))) {
    double t = 1.0 / (c + d * (d / c));
    return {r * t, -(t * ((d / c) * r))};
  }
  double t = 1.0 / (d + c * (c / d));
  return {t * (r * (c / d)), t * (-r)};
}

}  // namespace rt

using namespace rt;

extern "C" {

ComplexSingle complex_divide(ComplexSingle a, ComplexSingle b) {
  return to_single(divide_wide(a.re, a.im, b.re, b.im));
}

ComplexDouble* complex_divide_dd(ComplexDouble* result, ComplexDouble a, ComplexDouble b) {
  return store_double(result, divide_wide(a.re, a.im, b.re, b.im));
}

ComplexDouble* complex_divide_ds(ComplexDouble* result, ComplexDouble a, ComplexSingle b) {
  return store_double(result, divide_wide(a.re, a.im, b.re, b.im));
}

ComplexDouble* complex_divide_sd(ComplexDouble* result, ComplexSingle a, ComplexDouble b) {
  return store_double(result, divide_wide(a.re, a.im, b.re, b.im));
}

ComplexDouble* complex_divide_ss(ComplexDouble* result, ComplexSingle a, ComplexSingle b) {
  return store_double(result, divide_wide(a.re, a.im, b.re, b.im));
}

ComplexSingle complex_real_divide(float r, ComplexSingle b) { return to_single(real_divide_wide(r, b.re, b.im)); }

ComplexDouble* complex_real_divide_d(ComplexDouble* result, double r, ComplexDouble b) {
  return store_double(result, real_divide_wide(r, b.re, b.im));
}

ComplexSingle complex_conjugate(ComplexSingle z) { return ComplexSingle{z.re, -z.im}; }

}  // extern "C"
