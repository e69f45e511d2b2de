/*
 * DescriptorBuffer holds the descriptor bytes in one malloc'd block. allocate creates it once with
 * 20000 bytes, grow enlarges it by 20000 through realloc, and release frees it. Each allocation
 * failure raises runtime error 6700.
 */
#include "core/descriptor.h"

#include <cstdlib>
#include <cstring>

#include "errors/raise.h"

namespace rt {

void DescriptorBuffer::allocate() {
  if (bytes_ != nullptr) return;
  bytes_ = static_cast<uint8_t*>(std::malloc(kInitialCapacity));
  if (bytes_ == nullptr) raise_runtime_error(6700, StatementKind::None);
  capacity_ = kInitialCapacity;
  length_ = 0;
}

void DescriptorBuffer::release() {
  std::free(bytes_);
  bytes_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}

void DescriptorBuffer::grow() {
  if (bytes_ == nullptr) {
    allocate();
    return;
  }
  // realloc may move the block, so any pointer taken earlier from data() or extend() is stale
  // after growing.
  auto* grown = static_cast<uint8_t*>(std::realloc(bytes_, static_cast<size_t>(capacity_) + kGrowth));
  if (grown == nullptr) raise_runtime_error(6700, StatementKind::None);
  bytes_ = grown;
  capacity_ += kGrowth;
}

void DescriptorBuffer::put_bytes(const void* data, int32_t count) {
  // Nothing here checks capacity; callers rely on ensure_room having left a 1000-byte margin
  // before the entry.
  std::memcpy(bytes_ + length_, data, static_cast<size_t>(count));
  length_ += count;
}

}  // namespace rt
