// Concatenation of substrings: into a destination (truncated or blank
// padded to its length) or into a new heap block owned by the caller.
//
// The sources arrive as variadic (base, first, last) triples, with a
// declared length after each in the checked forms; they are read through a
// pointer to a va_list that the entry point owns.
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "errors/raise.h"
#include "intrinsics/character.h"
#include "runtime.h"

namespace rt {
namespace {

constexpr int32_t kHeapExhausted = 6700;

// Room on the stack for the destination's temporary: the programs'
// destinations are short, and they should not cost a heap allocation.
constexpr int64_t kStackTemporary = 256;

// New blocks start at this size and grow in steps of it.
constexpr int64_t kBlockStep = 256;

struct Source {
  const char* base;
  int32_t first;
  int32_t last;
  int32_t declared;
  // The characters, and their count (0 for an empty operand, which is never
  // addressed).
  int64_t length() const {
    const int64_t n = substring_length(first, last);
    return n > 0 ? n : 0;
  }
  const char* start() const { return substring_start(base, first); }
};

Source next_source(std::va_list* ap, bool checked) {
  Source s{};
  s.base = va_arg(*ap, const char*);
  s.first = va_arg(*ap, int32_t);
  s.last = va_arg(*ap, int32_t);
  s.declared = checked ? va_arg(*ap, int32_t) : 0;
  return s;
}

// Reads `count` checked sources and tells whether all are in range. All
// are read even after a failure, so the caller can take what follows.
bool sources_in_range(int32_t count, std::va_list* ap) {
  bool ok = true;
  for (int32_t i = 0; i < count; ++i) {
    const Source s = next_source(ap, true);
    ok = ok && substring_in_range(s.first, s.last, s.declared);
  }
  return ok;
}

// Frees a heap temporary on every way out, a raise included.
struct HeapTemporary {
  char* block = nullptr;
  ~HeapTemporary() { std::free(block); }
};

// Builds the sources into a temporary of the destination's length and then
// moves it: a source is taken whole while it is shorter than the room left,
// otherwise only what fits and no further source is read. Building apart
// lets the destination be one of the sources.
void concat_into(char* dest, int64_t dest_length, int32_t count, std::va_list* ap, bool checked) {
  if (dest_length <= 0) return;
  char on_stack[kStackTemporary];
  HeapTemporary on_heap;
  char* temporary = on_stack;
  if (dest_length > kStackTemporary) {
    on_heap.block = static_cast<char*>(std::malloc(static_cast<size_t>(dest_length)));
    if (on_heap.block == nullptr) raise_runtime_error(kHeapExhausted, StatementKind::None);
    temporary = on_heap.block;
  }
  int64_t used = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Source s = next_source(ap, checked);
    const int64_t length = s.length();
    const int64_t room = dest_length - used;
    if (length < room) {
      if (length > 0) std::memcpy(temporary + used, s.start(), static_cast<size_t>(length));
      used += length;
    } else {
      if (room > 0) std::memcpy(temporary + used, s.start(), static_cast<size_t>(room));
      used += room;
      break;
    }
  }
  if (used < dest_length) std::memset(temporary + used, ' ', static_cast<size_t>(dest_length - used));
  std::memcpy(dest, temporary, static_cast<size_t>(dest_length));
}

// Builds all sources into a new block that starts at kBlockStep bytes and
// grows in steps of kBlockStep, then reads the length address that follows
// the sources and stores the length there. When storage runs out (or the
// result would not fit a 32-bit length) the partial block is released, the
// length is set to 0 and 6700 is raised.
char* concat_new(int32_t count, std::va_list* ap, bool checked) {
  int64_t capacity = kBlockStep;
  char* block = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
  int64_t used = 0;
  int32_t i = 0;
  for (; block != nullptr && i < count; ++i) {
    const Source s = next_source(ap, checked);
    const int64_t length = s.length();
    if (length == 0) continue;
    const int64_t needed = used + length;
    if (needed > INT32_MAX) {
      std::free(block);
      block = nullptr;
      ++i;  // this source has been read
      break;
    }
    if (needed > capacity) {
      const int64_t grown = (needed + kBlockStep - 1) / kBlockStep * kBlockStep;
      char* larger = static_cast<char*>(std::realloc(block, static_cast<size_t>(grown)));
      if (larger == nullptr) {
        std::free(block);
        block = nullptr;
        ++i;
        break;
      }
      block = larger;
      capacity = grown;
    }
    std::memcpy(block + used, s.start(), static_cast<size_t>(length));
    used = needed;
  }
  // Skip what a failure left unread to reach the length address.
  for (; i < count; ++i) next_source(ap, checked);
  int32_t* length_out = va_arg(*ap, int32_t*);
  if (block == nullptr) {
    *length_out = 0;
    raise_runtime_error(kHeapExhausted, StatementKind::None);
  }
  *length_out = static_cast<int32_t>(used);
  return block;
}

}  // namespace
}  // namespace rt

// Each entry point owns its va_list and ends it on every path; a raise that
// abandons instead of ending the process stops at this boundary.
extern "C" {

void char_concat_to(int32_t count, char* dest_base, int32_t dest_first, int32_t dest_last, ...) {
  const int64_t dest_length = rt::substring_length(dest_first, dest_last);
  if (dest_length <= 0) return;
  std::va_list ap;
  va_start(ap, dest_last);
  try {
    rt::concat_into(rt::substring_start(dest_base, dest_first), dest_length, count, &ap, false);
  } catch (const rt::StatementAbandoned&) {
  }
  va_end(ap);
}

void char_concat_to_checked(int32_t count, char* dest_base, int32_t dest_first, int32_t dest_last,
                            int32_t dest_declared, ...) {
  std::va_list ap;
  va_start(ap, dest_declared);
  std::va_list check;
  va_copy(check, ap);
  const bool ok = rt::substring_in_range(dest_first, dest_last, dest_declared) && rt::sources_in_range(count, &check);
  va_end(check);
  try {
    if (!ok) {
      rt::report_substring_out_of_range();
    } else {
      // Every operand is in range, so the destination length is positive.
      rt::concat_into(rt::substring_start(dest_base, dest_first), rt::substring_length(dest_first, dest_last), count,
                      &ap, true);
    }
  } catch (const rt::StatementAbandoned&) {
  }
  va_end(ap);
}

char* char_concat_new(int32_t count, ...) {
  std::va_list ap;
  va_start(ap, count);
  char* result = nullptr;
  try {
    result = rt::concat_new(count, &ap, false);
  } catch (const rt::StatementAbandoned&) {
  }
  va_end(ap);
  return result;
}

char* char_concat_new_checked(int32_t count, ...) {
  std::va_list ap;
  va_start(ap, count);
  std::va_list check;
  va_copy(check, ap);
  const bool ok = rt::sources_in_range(count, &check);
  int32_t* length_out = va_arg(check, int32_t*);
  va_end(check);
  char* result = nullptr;
  try {
    if (!ok) {
      *length_out = 0;
      rt::report_substring_out_of_range();
    } else {
      result = rt::concat_new(count, &ap, true);
    }
  } catch (const rt::StatementAbandoned&) {
  }
  va_end(ap);
  return result;
}

}  // extern "C"
