// Little-endian fields of a compiled format, read and written through
// memcpy (no pointer casts into the byte buffer), and a bounded reader.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/byte_codec.h"
#include "output/format_program.h"

namespace rt {

static_assert(sizeof(uint16_t) == 2 && sizeof(uint32_t) == 4, "field widths of the format encoding");

namespace le {

// The format encoding shares the library's one little-endian codec.
inline void store16(uint8_t* at, uint16_t value) { store_le(at, value); }
inline void store32(uint8_t* at, uint32_t value) { store_le(at, value); }
inline uint16_t load16(const uint8_t* at) { return load_le<uint16_t>(at); }
inline uint32_t load32(const uint8_t* at) { return load_le<uint32_t>(at); }

}  // namespace le

// Bytes an operand takes: one, or the escape byte and four.
constexpr int32_t operand_size(int32_t value) {
  return value >= -kOperandSmallLimit && value <= kOperandSmallLimit ? 1 : 5;
}

// Writes an operand at `at` and returns the bytes used.
inline int32_t store_operand(uint8_t* at, int32_t value) {
  if (operand_size(value) == 1) {
    at[0] = static_cast<uint8_t>(static_cast<int8_t>(value));
    return 1;
  }
  at[0] = kOperandEscape;
  le::store32(at + 1, static_cast<uint32_t>(value));
  return 5;
}

// A cursor over program bytes that never reads outside them: a read past
// the end yields 0 and leaves the cursor at the end.
class ProgramReader {
 public:
  ProgramReader(const uint8_t* bytes, int32_t size, int32_t position)
      : bytes_(bytes), size_(size), position_(position < 0 ? 0 : (position > size ? size : position)) {}

  int32_t position() const { return position_; }
  int32_t remaining() const { return size_ - position_; }
  bool at_end() const { return position_ >= size_; }
  const uint8_t* here() const { return bytes_ + position_; }

  uint8_t byte() { return at_end() ? 0 : bytes_[position_++]; }

  int32_t operand() {
    uint8_t first = byte();
    if (first != kOperandEscape) return static_cast<int8_t>(first);
    return static_cast<int32_t>(u32());
  }

  uint16_t u16() {
    if (remaining() < 2) return skip_rest();
    uint16_t value = le::load16(here());
    position_ += 2;
    return value;
  }

  uint32_t u32() {
    if (remaining() < 4) return skip_rest();
    uint32_t value = le::load32(here());
    position_ += 4;
    return value;
  }

  void seek(int32_t position) { position_ = position < 0 ? 0 : (position > size_ ? size_ : position); }

  // Advances by up to `count` bytes; returns how many were skipped.
  int32_t skip(int32_t count) {
    if (count < 0) count = 0;
    if (count > remaining()) count = remaining();
    position_ += count;
    return count;
  }

 private:
  uint16_t skip_rest() {
    position_ = size_;
    return 0;
  }

  const uint8_t* bytes_;
  int32_t size_;
  int32_t position_;
};

}  // namespace rt
