// Hexadecimal, binary and octal digits of an item's bytes (Z, B and O).
//
// The bytes are read as one unsigned number: a numeric item (stored
// little-endian) from its last byte, the most significant, down; a
// character item in storage order, its first byte the most significant.
// Each digit takes 4 (Z), 1 (B) or 3 (O) bits of that number.
#pragma once
#include <cstdint>

namespace rt {

enum class Radix : uint8_t { Hex = 4, Binary = 1, Octal = 3 };  // bits per digit

constexpr int32_t bits_per_digit(Radix radix) { return static_cast<int32_t>(radix); }

// The full digit count of an item of `size` bytes: 2 digits per byte for Z,
// 8 for B and 3 for O (one more than 8 bits need, so an O field always
// starts with a spare zero). Computed in 64 bits: a character item may be
// long enough for the count to pass the 32-bit range.
constexpr int64_t full_digit_count(Radix radix, int64_t size) {
  switch (radix) {
    case Radix::Hex:
      return 2 * size;
    case Radix::Binary:
      return 8 * size;
    case Radix::Octal:
      return 3 * size;
  }
  return 0;
}

// Writes the `count` low-order digits of the item, most significant first,
// leading zeros included, using "0123456789ABCDEF". Digits beyond the
// item's bits (the spare octal digit, or a count above the full digit
// count) are "0". Writes exactly count characters at out.
void radix_digits(const unsigned char* bytes, int32_t size, bool storage_order, Radix radix, int32_t count, char* out);

}  // namespace rt
