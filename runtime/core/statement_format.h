// The compiled format a statement holds from its begin call to its end.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/fast_paths.h"

namespace rt {

struct FormatProgram;

// The program of a statement's format text (length -1: up to the
// terminating zero byte): a kept program compiled earlier from the same
// text, or a new compilation. The statement holds it until release_format,
// and it stays valid and unchanged until then.
const FormatProgram* acquire_format(const char* text, int32_t length);
void release_format(const FormatProgram* program);
// Termination: frees the kept programs.
void release_format_pool();

// The kept programs, open here so that a begin call can take the recent one
// inline; statement_format.cpp does everything else with them.
namespace format_cache {

// More than the statements that can hold a program at once (a WRITE and
// the outer WRITE statements saved under it), so a free slot normally
// exists.
constexpr int32_t kCacheSlots = 16;

struct KeptFormat {
  FormatProgram* program;  // null: the slot is empty
  char* text;              // heap copy of the text (capacity bytes)
  int32_t length;
  int32_t capacity;
  int32_t users;       // statements holding the program now
  uint32_t last_used;  // recency stamp, for choosing a slot to replace
};

extern constinit KeptFormat g_kept[kCacheSlots];
extern constinit int32_t g_recent;  // slot of the last program handed out

// Texts of 4 to 16 bytes, the usual formats, are compared as two
// overlapping words each, without a call.
template <typename Word>
bool same_words(const char* a, const char* b, int32_t n) {
  Word a0, b0, a1, b1;
  std::memcpy(&a0, a, sizeof a0);
  std::memcpy(&b0, b, sizeof b0);
  std::memcpy(&a1, a + n - sizeof a1, sizeof a1);
  std::memcpy(&b1, b + n - sizeof b1, sizeof b1);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Texts of 4 to 16 bytes.
inline bool same_short_bytes(const char* a, const char* b, int32_t n) {
  return n >= 8 ? same_words<uint64_t>(a, b, n) : same_words<uint32_t>(a, b, n);
}

}  // namespace format_cache

// A statement usually repeats the format of the one before: when `text` is
// that format's (4 to 16 bytes), its kept program, held as acquire_format
// holds it; otherwise nullptr. Never raises. That slot's stamp is already
// the newest, so only its users change. (A fast route: nullptr without the
// format cache.)
inline const FormatProgram* reuse_recent_format(const char* text, int32_t length) {
  using namespace format_cache;
  if constexpr (!kFastPaths) return nullptr;
  KeptFormat& recent = g_kept[g_recent];
  if (text != nullptr && length >= 4 && length <= 16 && recent.program != nullptr && recent.length == length &&
      same_short_bytes(recent.text, text, length)) {
    ++recent.users;
    return recent.program;
  }
  return nullptr;
}

}  // namespace rt
