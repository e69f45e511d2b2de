// Copies of the character values of a WRITE, kept from the item call to the
// end of the statement so that later changes to the variable do not show.
#pragma once
#include <cstdint>

namespace rt {

// The copies live in chunks that never move, so the addresses written into
// the descriptor stay valid; a released list keeps one chunk for reuse, so a
// steady stream of statements allocates nothing. Trivially destructible so
// that the process-wide statement outlives every exit routine; its owner
// calls free_all().
class CopiedValues {
 public:
  constexpr CopiedValues() = default;
  CopiedValues(const CopiedValues&) = delete;
  CopiedValues& operator=(const CopiedValues&) = delete;
  // Moves the copies to a saved statement (the target must be empty).
  void take_from(CopiedValues& other);

  // A stable copy of count bytes (count 0 gives a valid empty block), or
  // nullptr when no storage can be had for it.
  const char* copy(const char* text, int32_t count);
  bool empty() const { return head_ == nullptr; }
  // Frees every copy (keeping one chunk for reuse). Most statements copy
  // nothing, so the empty test is inline.
  void release() {
    if (head_ != nullptr) release_chunks();
  }
  // Frees every chunk, the spare included.
  void free_all();

 private:
  void release_chunks();

  struct Chunk {
    Chunk* next;
    int64_t size;  // 64 bits: a copy of up to INT32_MAX bytes, rounded up
    int64_t used;
    char* bytes() { return reinterpret_cast<char*>(this + 1); }
  };
  static constexpr int32_t kChunkSize = 4096;
  Chunk* head_ = nullptr;
  Chunk* tail_ = nullptr;
  Chunk* spare_ = nullptr;
};

}  // namespace rt
