// Reals from and to their bit patterns, for tests that name a value by its
// exact bits (a subnormal, a NaN payload, a neighbour one unit away) or show
// the bits of a value that went wrong.
#pragma once
#include <bit>
#include <cstdint>

namespace rt::testing {

inline double from_bits(uint64_t bits) { return std::bit_cast<double>(bits); }
inline float from_bits32(uint32_t bits) { return std::bit_cast<float>(bits); }
inline uint64_t bits_of(double value) { return std::bit_cast<uint64_t>(value); }
inline uint32_t bits_of(float value) { return std::bit_cast<uint32_t>(value); }

}  // namespace rt::testing
