// Exponential, logarithm, sine and cosine. Each sets its math context on
// entry, so a trap inside is ignored and the first error of a real math
// function is tolerated; a second one is reported under the intrinsic's name.
// The real functions are called one per statement, in the order of the
// formulas, because which error comes first decides the report.
#include "errors/math_errors.h"
#include "intrinsics/complex_internal.h"
#include "intrinsics/real_math.h"

using namespace rt;

extern "C" {

ComplexSingle complex_exp(ComplexSingle z) {
  begin_math_intrinsic(MathName::Cexp);
  float m = static_cast<float>(math_exp(z.re));
  float re = static_cast<float>(math_cos(z.im) * m);
  float im = static_cast<float>(math_sin(z.im) * m);
  return ComplexSingle{re, im};
}

ComplexDouble* complex_exp_d(ComplexDouble* result, ComplexDouble z) {
  begin_math_intrinsic(MathName::Cexp);
  // e^x as 2^(x log2 e).
  double m = math_exp2(z.re * kLog2E);
  double re = m * math_cos(z.im);
  double im = m * math_sin(z.im);
  return store_double(result, {re, im});
}

// ln|z| first, then the angle: for z = 0 the logarithm's SING is tolerated
// and the angle's DOMAIN error is the one reported.
ComplexSingle complex_log(ComplexSingle z) {
  begin_math_intrinsic(MathName::Clog);
  float re = static_cast<float>(math_log(abs_single(z.re, z.im)));
  float im = static_cast<float>(math_atan2(z.im, z.re));
  return ComplexSingle{re, im};
}

ComplexDouble* complex_log_d(ComplexDouble* result, ComplexDouble z) {
  begin_math_intrinsic(MathName::Clog);
  double re = math_log(abs_double(z.re, z.im));
  double im = math_atan2(z.im, z.re);
  return store_double(result, {re, im});
}

ComplexSingle complex_sin(ComplexSingle z) {
  begin_math_intrinsic(MathName::Csin);
  double sin_x = math_sin(z.re);
  float re = static_cast<float>(sin_x * math_cosh(z.im));
  double cos_x = math_cos(z.re);
  float im = static_cast<float>(cos_x * math_sinh(z.im));
  return ComplexSingle{re, im};
}

ComplexDouble* complex_sin_d(ComplexDouble* result, ComplexDouble z) {
  begin_math_intrinsic(MathName::Csin);
  double sin_x = math_sin(z.re);
  double re = sin_x * math_cosh(z.im);
  double cos_x = math_cos(z.re);
  double im = cos_x * math_sinh(z.im);
  return store_double(result, {re, im});
}

// Unlike the sine, the cosine rounds the hyperbolic values to single before
// each product.
ComplexSingle complex_cos(ComplexSingle z) {
  begin_math_intrinsic(MathName::Ccos);
  double cos_x = math_cos(z.re);
  float cosh_y = static_cast<float>(math_cosh(z.im));
  float re = static_cast<float>(cos_x * cosh_y);
  double sin_x = math_sin(z.re);
  float sinh_y = static_cast<float>(math_sinh(z.im));
  float im = static_cast<float>(-(sin_x * sinh_y));
  return ComplexSingle{re, im};
}

ComplexDouble* complex_cos_d(ComplexDouble* result, ComplexDouble z) {
  begin_math_intrinsic(MathName::Ccos);
  double cos_x = math_cos(z.re);
  double re = cos_x * math_cosh(z.im);
  double sin_x = math_sin(z.re);
  double im = -(sin_x * math_sinh(z.im));
  return store_double(result, {re, im});
}

}  // extern "C"
