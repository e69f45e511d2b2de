// Items as the statement descriptor carries them and the engines receive them.
#pragma once
#include <cstdint>
#include <cstring>

namespace rt {

// The 4-bit type code of a transferred item (bits 2-5 of a tag byte).
enum class ItemType : uint8_t {
  Int1 = 1,
  Int2 = 2,
  Int4 = 3,
  Log1 = 6,
  Log2 = 7,
  Log4 = 8,
  Char = 10,
  Real4 = 11,
  Real8 = 12,
  Complex8 = 14,
  Complex16 = 15,
};

// What the interpreter hands an engine for one item entry. For Char the
// element size is the character length; for the complex types it is the
// size of one part.
struct ItemRef {
  ItemType type;
  void* address;
  int32_t element_size;
  int32_t count;
};

constexpr bool is_integer(ItemType t) { return t == ItemType::Int1 || t == ItemType::Int2 || t == ItemType::Int4; }
constexpr bool is_logical(ItemType t) { return t == ItemType::Log1 || t == ItemType::Log2 || t == ItemType::Log4; }
constexpr bool is_real(ItemType t) { return t == ItemType::Real4 || t == ItemType::Real8; }
constexpr bool is_complex(ItemType t) { return t == ItemType::Complex8 || t == ItemType::Complex16; }
constexpr bool is_single_precision(ItemType t) { return t == ItemType::Real4 || t == ItemType::Complex8; }

// Bytes of the value inline in a WRITE entry, by type code (0: never inline).
constexpr int32_t inline_value_size(ItemType t) {
  switch (t) {
    case ItemType::Int1:
    case ItemType::Log1:
      return 1;
    case ItemType::Int2:
    case ItemType::Log2:
      return 2;
    case ItemType::Int4:
    case ItemType::Log4:
    case ItemType::Real4:
      return 4;
    case ItemType::Real8:
    case ItemType::Complex8:
      return 8;
    case ItemType::Complex16:
      return 16;
    case ItemType::Char:
      return 0;
  }
  return 0;
}

// Element size of a non-character item (one part for complex).
constexpr int32_t element_size(ItemType t) {
  switch (t) {
    case ItemType::Complex8:
      return 4;
    case ItemType::Complex16:
      return 8;
    default:
      return inline_value_size(t);
  }
}

// The value of an integer item, sign-extended from its own width; items may
// sit unaligned in a descriptor, so the bytes are copied.
inline int32_t load_integer(ItemType type, const void* address) {
  switch (type) {
    case ItemType::Int1: {
      int8_t v;
      std::memcpy(&v, address, 1);
      return v;
    }
    case ItemType::Int2: {
      int16_t v;
      std::memcpy(&v, address, 2);
      return v;
    }
    default: {
      int32_t v;
      std::memcpy(&v, address, 4);
      return v;
    }
  }
}

}  // namespace rt
