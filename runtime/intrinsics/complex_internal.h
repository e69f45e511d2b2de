// Shared pieces of the complex routines.
//
// Every routine computes in double and rounds to the result type only where
// its algorithm says so: a store to a float is a rounding to single. The
// order of operations is fixed and printed digits depend on it, so the
// compiler must not contract a product and a sum into one fused
// multiply-add (it would when built for a target that has FMA).
#pragma once
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include "runtime.h"

namespace rt {

// A complex intermediate result held in double.
struct WideComplex {
  double re;
  double im;
};

// |(x, y)| as a scaled hypotenuse; the parts are taken as singles.
double abs_single(float x, float y);
double abs_double(double x, double y);

// (p, q) / (c, d) by Smith's method.
WideComplex divide_wide(double p, double q, double c, double d);
// r / (c, d); with r = 1 the reciprocal.
WideComplex real_divide_wide(double r, double c, double d);

inline ComplexSingle to_single(WideComplex w) {
  return ComplexSingle{static_cast<float>(w.re), static_cast<float>(w.im)};
}

inline ComplexDouble* store_double(ComplexDouble* result, WideComplex w) {
  result->re = w.re;
  result->im = w.im;
  return result;
}

// Math constants at double precision.
constexpr double kLog2E = 1.4426950408889634074;  // log2(e)
constexpr double kLn2 = 0.69314718055994530942;   // ln(2)

}  // namespace rt
