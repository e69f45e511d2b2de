// The statement descriptor: the compact byte encoding that the begin and
// item calls build and the interpreter decodes.
#pragma once
#include <cstdint>

#include "core/byte_codec.h"

namespace rt {

// Header bits.
constexpr uint8_t kHeaderUnitMask = 0x07;
constexpr uint8_t kUnitCodeNone = 0;
constexpr uint8_t kUnitCodeExtension = 1;
constexpr uint8_t kUnitCode8 = 2;
constexpr uint8_t kUnitCode16 = 4;
constexpr uint8_t kUnitCode32 = 6;
constexpr uint8_t kHeaderInternal = 0x08;
constexpr uint8_t kHeaderFormat = 0x10;
constexpr uint8_t kHeaderRecordNumber = 0x20;
constexpr uint8_t kHeaderHandlesEnd = 0x40;
constexpr uint8_t kHeaderHandlesErrors = 0x80;

// Extension bits.
constexpr uint8_t kExtNonAdvancing = 0x01;
constexpr uint8_t kExtHandlesEor = 0x02;
constexpr uint8_t kExtSizeVariable = 0x04;
constexpr uint8_t kExtDefaultUnit = 0x08;

// Markers and tags.
constexpr uint8_t kMarkerEnd = 0;
constexpr uint8_t kMarkerPause = 1;
constexpr uint8_t kTagInline = 0x40;
constexpr uint8_t kTagCount = 0x80;
constexpr uint8_t kTagCharByAddress = 0x28;  // type 10, by address
constexpr uint8_t kCharLength16 = 0x40;
constexpr uint8_t kCharLength32 = 0x60;

constexpr uint8_t tag_for(uint8_t type_code, bool inline_value) {
  return static_cast<uint8_t>((type_code << 2) | (inline_value ? kTagInline : 0));
}

// A growable descriptor buffer. Before each entry at least kEntryMargin bytes
// are free; it grows kGrowth bytes at a time and is never shrunk.
class DescriptorBuffer {
 public:
  static constexpr int32_t kInitialCapacity = 20000;
  static constexpr int32_t kGrowth = 20000;
  static constexpr int32_t kEntryMargin = 1000;

  // Trivially destructible on purpose: the process-wide instance must still
  // be usable by the termination routine, which releases it explicitly.
  constexpr DescriptorBuffer() = default;
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  void allocate();  // start-up: the first 20000 bytes
  void release();

  void reset(int32_t length) { length_ = length; }
  // True when a statement can start its entries without the buffer growing
  // (false only before the first allocation).
  bool holds_first_entry() const { return capacity_ >= kEntryMargin; }
  // Call before each entry. The test is inline: it runs for every item.
  bool has_room() const { return capacity_ - length_ >= kEntryMargin; }
  void ensure_room() {
    if (!has_room()) grow();
  }
  void put_u8(uint8_t v) { bytes_[length_++] = v; }
  template <typename T>
  void put(T v) {
    store_le(bytes_ + length_, v);
    length_ += static_cast<int32_t>(sizeof(T));
  }
  void put_address(const void* address) { put(reinterpret_cast<uintptr_t>(address)); }
  // Appends `count` bytes for the caller to fill: a byte stored through the
  // returned pointer cannot make the compiler reload the buffer's fields.
  uint8_t* extend(int32_t count) {
    uint8_t* const at = bytes_ + length_;
    length_ += count;
    return at;
  }
  void put_bytes(const void* data, int32_t count);

  uint8_t* data() { return bytes_; }
  const uint8_t* data() const { return bytes_; }
  int32_t length() const { return length_; }
  void set_byte(int32_t at, uint8_t v) { bytes_[at] = v; }

 private:
  void grow();  // allocates the first bytes, or adds kGrowth

  uint8_t* bytes_ = nullptr;
  int32_t length_ = 0;
  int32_t capacity_ = 0;
};

// Sequential reading of a descriptor.
class DescriptorCursor {
 public:
  DescriptorCursor() = default;
  explicit DescriptorCursor(const uint8_t* at) : at_(at) {}
  uint8_t u8() { return *at_++; }
  uint8_t peek() const { return *at_; }
  template <typename T>
  T get() {
    T v = load_le<T>(at_);
    at_ += sizeof(T);
    return v;
  }
  void* address() { return reinterpret_cast<void*>(get<uintptr_t>()); }
  const uint8_t* position() const { return at_; }
  void skip(int32_t n) { at_ += n; }

 private:
  const uint8_t* at_ = nullptr;
};

}  // namespace rt
