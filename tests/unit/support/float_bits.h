// Reals from and to their bit patterns, for tests that name a value by its
// exact bits (a subnormal, a NaN payload, a neighbour one unit away) or show
// the bits of a value that went wrong.
#pragma once
#include <cstdint>

namespace rt::testing {

// The double whose bit pattern is bits.
double from_bits(uint64_t bits);
// The float whose bit pattern is bits.
float from_bits32(uint32_t bits);
// The bit pattern of value.
uint64_t bits_of(double value);

}  // namespace rt::testing
