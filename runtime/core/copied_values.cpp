/*
 * CopiedValues stores byte copies back to back in a linked list of malloc'd chunks that never
 * move, so each returned address stays valid until release. copy appends to the tail chunk and
 * starts a new chunk, or reuses the spare one, when the tail cannot fit the request.
 * release_chunks frees the list but keeps one standard-size chunk as the spare, and free_all also
 * frees that spare.
 */
#include "core/copied_values.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace rt {

void CopiedValues::take_from(CopiedValues& other) {
  head_ = std::exchange(other.head_, nullptr);
  tail_ = std::exchange(other.tail_, nullptr);
}

const char* CopiedValues::copy(const char* text, int32_t count) {
  if (count < 0) count = 0;
  // Keep every copy 8-byte aligned inside its chunk.
  int64_t need = (static_cast<int64_t>(count) + 7) & ~int64_t{7};
  // Sizes round up to a multiple of 8 (5 becomes 8, 9 becomes 16), and a zero count still takes 8
  // bytes, so an empty copy gets its own address.
  if (need == 0) need = 8;
  // When the tail's free space is too small, that space is left unused and a new chunk is chained
  // after it.
  if (tail_ == nullptr || tail_->size - tail_->used < need) {
    Chunk* chunk = nullptr;
    if (spare_ != nullptr && spare_->size >= need) {
      chunk = std::exchange(spare_, nullptr);
    } else {
      // A copy larger than 4096 bytes gets a chunk of exactly its rounded size.
      int64_t size = need > kChunkSize ? need : kChunkSize;
      void* memory = std::malloc(sizeof(Chunk) + static_cast<size_t>(size));
      // On allocation failure the list is left unchanged.
      if (memory == nullptr) return nullptr;
      chunk = new (memory) Chunk{nullptr, size, 0};
    }
    chunk->next = nullptr;
    chunk->used = 0;
    if (tail_ != nullptr)
      tail_->next = chunk;
    else
      head_ = chunk;
    tail_ = chunk;
  }
  char* at = tail_->bytes() + tail_->used;
  if (count > 0) std::memcpy(at, text, static_cast<size_t>(count));
  tail_->used += need;
  return at;
}

void CopiedValues::release_chunks() {
  Chunk* chunk = head_;
  while (chunk != nullptr) {
    Chunk* next = chunk->next;
    // Only one chunk, of the standard size, is kept; oversized chunks and any further standard
    // ones are freed.
    if (spare_ == nullptr && chunk->size == kChunkSize) {
      spare_ = chunk;
    } else {
      std::free(chunk);
    }
    chunk = next;
  }
  head_ = tail_ = nullptr;
}

void CopiedValues::free_all() {
  release();
  std::free(spare_);
  spare_ = nullptr;
}

}  // namespace rt
