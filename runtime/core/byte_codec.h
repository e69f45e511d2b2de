// Little-endian reading and writing of the library's byte encodings
// (statement descriptors, compiled formats), built on memcpy.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

namespace rt {

static_assert(std::endian::native == std::endian::little, "the encodings are little-endian in memory");

template <typename T>
inline void store_le(uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof(T));
}

template <typename T>
inline T load_le(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

// Addresses in a descriptor are pointer-sized.
constexpr int32_t kAddressSize = sizeof(void*);

}  // namespace rt
