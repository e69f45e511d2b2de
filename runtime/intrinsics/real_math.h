// The real math functions the complex intrinsics call, each classifying its
// failures the classic way (DOMAIN, SING, OVERFLOW, UNDERFLOW, TLOSS, PLOSS)
// and handing them to math_library_error. No floating-point trap fires inside
// them: the library call runs with every exception masked and the caller's
// environment (masks and flags) is restored afterwards.
#pragma once

namespace rt {

double math_sqrt(double x);
double math_log(double x);
double math_log2(double x);
double math_exp(double x);
double math_exp2(double x);
double math_sin(double x);
double math_cos(double x);
double math_sinh(double x);
double math_cosh(double x);
double math_atan2(double y, double x);
double math_pow(double x, double y);

}  // namespace rt
