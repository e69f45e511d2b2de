// Storage of a compiled format: inline while short, on the heap beyond.
#include <cstdlib>
#include <cstring>

#include "errors/raise.h"
#include "output/format_program.h"

namespace rt {

namespace {
// The statement error raised by reserve when a program's bytes cannot grow.
constexpr int32_t kStorageExhausted = 6700;
}

// The new program's decoded cache starts empty, and the source is left an empty inline program.
FormatProgram::FormatProgram(FormatProgram&& other) noexcept
    : heap_(other.heap_), size_(other.size_), capacity_(other.capacity_), moves_left_(other.moves_left_) {
  if (heap_ == nullptr) std::memcpy(inline_, other.inline_, static_cast<size_t>(size_));
  other.heap_ = nullptr;
  other.size_ = 0;
  other.capacity_ = kInlineCapacity;
  // The source's cached elements named positions in bytes it no longer holds.
  other.forget_decoded();
}

FormatProgram& FormatProgram::operator=(FormatProgram&& other) noexcept {
  if (this != &other) {
    std::free(heap_);
    heap_ = other.heap_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    moves_left_ = other.moves_left_;
    if (heap_ == nullptr) std::memcpy(inline_, other.inline_, static_cast<size_t>(size_));
    other.heap_ = nullptr;
    other.size_ = 0;
    other.capacity_ = kInlineCapacity;
    // Cached elements of the replaced program would name positions in different bytes.
    forget_decoded();
    other.forget_decoded();
  }
  return *this;
}

FormatProgram::~FormatProgram() { std::free(heap_); }

uint8_t* FormatProgram::reserve(int64_t count) {
  const int64_t needed = static_cast<int64_t>(size_) + count;
  if (needed > capacity_) {
    if (needed > INT32_MAX) raise_statement_error(kStorageExhausted);
    // Doubling keeps growth amortised; sizes stay within 32 bits.
    int64_t grown = static_cast<int64_t>(capacity_) * 2;
    // Doubling may fall short; e.g. capacity 64, size 60, count 200 gives grown 128 < needed 260,
    // so exactly 260 is taken.
    if (grown < needed || grown > INT32_MAX) grown = needed;
    auto* bigger = static_cast<uint8_t*>(std::realloc(heap_, static_cast<size_t>(grown)));
    if (bigger == nullptr) raise_statement_error(kStorageExhausted);
    // On the first move off the inline buffer, realloc of a null pointer allocates fresh storage,
    // so the inline bytes are copied across.
    if (heap_ == nullptr) std::memcpy(bigger, inline_, static_cast<size_t>(size_));
    heap_ = bigger;
    capacity_ = static_cast<int32_t>(grown);
  }
  // Bytes written here count only after commit.
  return (heap_ != nullptr ? heap_ : inline_) + size_;
}

}  // namespace rt
