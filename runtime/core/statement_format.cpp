// Formats compiled by the begin calls, kept by their text.
//
// A program usually runs the same few formats over and over, one statement
// at a time, and compiling a format costs far more than comparing its text.
// So the compiled programs of the most recently used texts are kept: a begin
// call whose text equals a kept one (same length, same bytes) takes that
// program instead of compiling again. The text is always compared, never
// its address: a caller may reuse one buffer for different formats.
//
// Every statement holding a program counts as one user of it. A program with
// users is never replaced, so it stays where it is while its statement runs,
// and while an outer WRITE waits for a nested one (which may use the same
// program, or push it out of the cache with others). Programs are read-only
// once compiled, so sharing one is safe. When every slot is in use, or a text
// is too long to keep, the statement gets a program of its own, freed when
// the statement ends.
//
// The cache is a fast route: without the fast routes (core/fast_paths.h)
// every statement gets a program of its own.
#include "core/statement_format.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/fast_paths.h"
#include "errors/raise.h"
#include "output/format_program.h"

namespace rt {

using namespace format_cache;

constinit KeptFormat format_cache::g_kept[kCacheSlots] = {};
constinit int32_t format_cache::g_recent = 0;

namespace {

// Longer texts are compiled for each statement and not kept.
constexpr int32_t kLongestKeptText = 4096;

constinit uint32_t g_clock = 0;

bool same_bytes(const char* a, const char* b, int32_t n) {
  if (n >= 4 && n <= 16) return same_short_bytes(a, b, n);
  return n == 0 || std::memcmp(a, b, static_cast<size_t>(n)) == 0;
}

bool holds_text(const KeptFormat& kept, const char* text, int32_t length) {
  return kept.program != nullptr && kept.length == length && same_bytes(kept.text, text, length);
}

const FormatProgram* hand_out(int32_t slot) {
  KeptFormat& kept = g_kept[slot];
  ++kept.users;
  kept.last_used = ++g_clock;
  g_recent = slot;
  return kept.program;
}

// The slot to fill with a new text: an empty one, else the least recently
// used one without users; -1 when every slot is in use.
int32_t slot_to_replace() {
  int32_t chosen = -1;
  for (int32_t slot = 0; slot < kCacheSlots; ++slot) {
    const KeptFormat& kept = g_kept[slot];
    if (kept.program == nullptr) return slot;
    if (kept.users == 0 && (chosen < 0 || kept.last_used - g_kept[chosen].last_used > UINT32_MAX / 2)) chosen = slot;
  }
  return chosen;
}

// A program owned by one statement alone.
const FormatProgram* unkept(FormatProgram&& compiled) {
  auto* program = new (std::nothrow) FormatProgram(std::move(compiled));
  if (program == nullptr) raise_runtime_error(6700, StatementKind::None);
  return program;
}

// Stores the text and its program in the slot; false when storage for the
// text cannot be had (the slot is then left empty and `compiled` untouched).
bool keep(int32_t slot, const char* text, int32_t length, FormatProgram&& compiled) {
  KeptFormat& kept = g_kept[slot];
  if (kept.program == nullptr) {
    kept.program = new (std::nothrow) FormatProgram;
    if (kept.program == nullptr) return false;
  }
  if (length > kept.capacity) {
    char* grown = static_cast<char*>(std::realloc(kept.text, static_cast<size_t>(length)));
    if (grown == nullptr) {
      delete kept.program;
      kept.program = nullptr;
      return false;
    }
    kept.text = grown;
    kept.capacity = length;
  }
  if (length > 0) std::memcpy(kept.text, text, static_cast<size_t>(length));
  kept.length = length;
  kept.users = 0;
  *kept.program = std::move(compiled);
  return true;
}

// A text that the last slot used does not hold: another slot's program, or
// a new compilation, kept when it can be. The text is compiled before the
// cache is touched, so a failure leaves the cache as it was.
[[gnu::noinline]] const FormatProgram* search_or_compile(const char* text, int32_t length) {
  if (text == nullptr) {
    length = 0;
  } else if (length < 0) {
    const size_t n = std::strlen(text);
    length = n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
  }
  for (int32_t slot = 0; slot < kCacheSlots; ++slot) {
    if (holds_text(g_kept[slot], text, length)) return hand_out(slot);
  }
  FormatProgram compiled = compile_format(text, length);
  if (length > kLongestKeptText) return unkept(std::move(compiled));
  const int32_t slot = slot_to_replace();
  if (slot < 0 || !keep(slot, text, length, std::move(compiled))) return unkept(std::move(compiled));
  return hand_out(slot);
}

}  // namespace

const FormatProgram* acquire_format(const char* text, int32_t length) {
  // Without the cache every begin call compiles its format; release_format
  // finds the program in no slot and frees it.
  if constexpr (!kFastPaths) return unkept(compile_format(text, length));
  if (const FormatProgram* program = reuse_recent_format(text, length)) return program;
  return search_or_compile(text, length);
}

void release_format(const FormatProgram* program) {
  if (program == nullptr) return;
  if (g_kept[g_recent].program == program) {
    --g_kept[g_recent].users;
    return;
  }
  for (KeptFormat& kept : g_kept) {
    if (kept.program == program) {
      --kept.users;
      return;
    }
  }
  delete program;  // a statement's own program
}

void release_format_pool() {
  for (KeptFormat& kept : g_kept) {
    delete kept.program;
    std::free(kept.text);
    kept = KeptFormat{};
  }
  g_recent = 0;
}

}  // namespace rt
