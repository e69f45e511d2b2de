// The values every workload writes, computed from the item number alone.
//
// Each program (ours and the baselines) calls the same functions in the same
// order, so they all transfer the same values without holding an array: the
// peak memory of a run is then the I/O library's, not the data's, and the
// few instructions per value cost every variant alike.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace workload {

// A well-mixed 64-bit hash of the item number (splitmix64's finaliser).
inline uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

inline constexpr double kPowersOfTen[] = {
    1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27,
    1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13,
    1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,
    1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,
    1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,
    1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,  1e39,  1e40};

inline double power_of_ten(int k) { return kPowersOfTen[k + 40]; }

// A single-precision value. About 85 % lie in [1, 1e7), the range the
// list-directed layout writes in fixed form, spread evenly over the seven
// decades; the rest are small (1e-12 to 1), large (1e7 to 1e21) or, one in
// two hundred, zero. About a quarter are negative. The significand uses all
// 24 bits, so exact ties at the seventh digit occur as they do in real data.
inline float real4_value(uint64_t i) {
  const uint64_t h = mix(i);
  const uint32_t pick = static_cast<uint32_t>(h % 1000);
  const double significand = 1.0 + 9.0 * static_cast<double>((h >> 10) & 0xFFFFFF) * 0x1p-24;  // [1, 10)
  int k;
  if (pick < 5) return 0.0f;
  if (pick < 855)
    k = static_cast<int>((h >> 34) % 7);  // 0 .. 6
  else if (pick < 930)
    k = -1 - static_cast<int>((h >> 34) % 12);  // -12 .. -1
  else
    k = 7 + static_cast<int>((h >> 34) % 15);  // 7 .. 21
  float value = static_cast<float>(significand * power_of_ten(k));
  return ((h >> 40) & 3) == 0 ? -value : value;
}

// A double for the ES15.7 workload: full 53-bit significands, decimal
// exponents from -30 to 30, a quarter negative.
inline double real8_scientific_value(uint64_t i) {
  const uint64_t h = mix(i ^ 0x5555555555555555ull);
  const double significand = 1.0 + 9.0 * static_cast<double>(h & ((1ull << 53) - 1)) * 0x1p-53;
  const int k = static_cast<int>((h >> 53) % 61) - 30;
  const double value = significand * power_of_ten(k);
  return ((h >> 60) & 3) == 0 ? -value : value;
}

// A double for the F12.4 workload: magnitudes from 1e-6 to 1e6, so every
// value fits the field (the smallest print as .0000); a quarter negative.
inline double real8_fixed_value(uint64_t i) {
  const uint64_t h = mix(i ^ 0x3333333333333333ull);
  const double significand = 1.0 + 9.0 * static_cast<double>(h & ((1ull << 53) - 1)) * 0x1p-53;
  const int k = static_cast<int>((h >> 53) % 12) - 6;  // -6 .. 5
  const double value = significand * power_of_ten(k);
  return ((h >> 60) & 3) == 0 ? -value : value;
}

// A 32-bit integer with 1 to 10 digits, evenly by digit count; about 30 %
// negative.
inline int32_t int4_value(uint64_t i) {
  static constexpr int64_t kLimits[] = {10,      100,      1000,      10000,      100000,
                                        1000000, 10000000, 100000000, 1000000000, 2147483648};
  const uint64_t h = mix(i ^ 0x0F0F0F0F0F0F0F0Full);
  const int64_t magnitude = static_cast<int64_t>((h >> 20) % static_cast<uint64_t>(kLimits[h % 10]));
  const bool negative = ((h >> 8) % 10) < 3;
  return static_cast<int32_t>(negative ? -magnitude : (magnitude > 2147483647 ? 2147483647 : magnitude));
}

// The item count from the command line.
inline int64_t count_argument(const char* text) {
  const long long n = std::strtoll(text, nullptr, 10);
  return n > 0 ? n : 0;
}

}  // namespace workload
