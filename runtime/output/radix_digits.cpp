#include "output/radix_digits.h"

namespace rt {

void radix_digits(const unsigned char* bytes, int32_t size, bool storage_order, Radix radix, int32_t count, char* out) {
  static constexpr char kDigitChars[] = "0123456789ABCDEF";
  const int32_t bits = bits_per_digit(radix);
  const uint32_t mask = (1u << bits) - 1;
  const int64_t item_bits = int64_t{8} * size;
  // Byte i counted from the least significant end of the number.
  auto byte_at = [&](int64_t i) -> uint32_t {
    if (i >= size) return 0;
    return storage_order ? bytes[size - 1 - i] : bytes[i];
  };
  for (int32_t i = 0; i < count; ++i) {
    const int64_t bit = int64_t{i} * bits;
    uint32_t digit = 0;
    if (bit < item_bits) {
      // A digit of at most 4 bits spans at most two bytes.
      const int64_t at = bit / 8;
      const uint32_t window = byte_at(at) | (byte_at(at + 1) << 8);
      digit = (window >> (bit % 8)) & mask;
    }
    out[count - 1 - i] = kDigitChars[digit];
  }
}

}  // namespace rt
