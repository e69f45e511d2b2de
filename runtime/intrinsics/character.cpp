// Character operations over fixed-length, blank-padded values: substring
// assignment, substring addressing, comparison and the six relations, and
// the searches (INDEX, LEN_TRIM, SCAN, VERIFY). None keeps state; none
// allocates.
#include "intrinsics/character.h"

#include <cstring>

#include "errors/raise.h"
#include "runtime.h"

namespace rt {

void report_substring_out_of_range() { report_check_failure(6097); }

void assign_padded(char* dest, int64_t dest_length, const char* src, int64_t src_length) {
  if (dest_length <= 0) return;
  if (src_length < 0) src_length = 0;
  const int64_t moved = src_length < dest_length ? src_length : dest_length;
  // memmove: a substring may be assigned to an overlapping part of itself.
  if (moved > 0) std::memmove(dest, src, static_cast<size_t>(moved));
  if (moved < dest_length) std::memset(dest + moved, ' ', static_cast<size_t>(dest_length - moved));
}

namespace {

// A CharArg length: negative counts as empty.
inline size_t char_length(int32_t length) { return length > 0 ? static_cast<size_t>(length) : 0; }

// Collation: unsigned bytes over the common length; beyond it the longer
// operand's characters meet implied blanks and are compared as signed
// bytes, so a byte of 128 or more there sorts below the blank.
int32_t compare(const char* a, int32_t a_length, const char* b, int32_t b_length) {
  const size_t a_len = char_length(a_length);
  const size_t b_len = char_length(b_length);
  const size_t common = a_len < b_len ? a_len : b_len;
  if (common > 0) {
    const int diff = std::memcmp(a, b, common);
    if (diff != 0) return diff < 0 ? -1 : 1;
  }
  if (a_len == b_len) return 0;
  const bool a_longer = a_len > b_len;
  const char* extra = a_longer ? a : b;
  const size_t end = a_longer ? a_len : b_len;
  for (size_t i = common; i < end; ++i) {
    const auto c = static_cast<signed char>(extra[i]);
    if (c == ' ') continue;
    const bool longer_greater = c > static_cast<signed char>(' ');
    return longer_greater == a_longer ? 1 : -1;
  }
  return 0;
}

// 256-bit membership table of a character set.
struct ByteSet {
  uint64_t bits[4] = {0, 0, 0, 0};
  ByteSet(const char* set, size_t length) {
    for (size_t i = 0; i < length; ++i) {
      const auto c = static_cast<unsigned char>(set[i]);
      bits[c >> 6] |= uint64_t{1} << (c & 63);
    }
  }
  bool contains(char ch) const {
    const auto c = static_cast<unsigned char>(ch);
    return (bits[c >> 6] >> (c & 63)) & 1;
  }
};

// First (or, backward, last) position whose membership in the set equals
// `wanted`; 0 when none. Positions count from 1.
int32_t find_in_set(const char* string, size_t n, const char* set, size_t m, bool backward, bool wanted) {
  const ByteSet members(set, m);
  if (backward) {
    for (size_t i = n; i > 0; --i)
      if (members.contains(string[i - 1]) == wanted) return static_cast<int32_t>(i);
  } else {
    for (size_t i = 0; i < n; ++i)
      if (members.contains(string[i]) == wanted) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

}  // namespace
}  // namespace rt

using rt::substring_in_range;
using rt::substring_length;
using rt::substring_start;

extern "C" {

void char_assign(char* dest_base, int32_t dest_first, int32_t dest_last, const char* src_base, int32_t src_first,
                 int32_t src_last) {
  const int64_t dest_length = substring_length(dest_first, dest_last);
  if (dest_length <= 0) return;
  const int64_t src_length = substring_length(src_first, src_last);
  // An empty source is never addressed: its first position may lie anywhere.
  const char* src = src_length > 0 ? substring_start(src_base, src_first) : nullptr;
  rt::assign_padded(substring_start(dest_base, dest_first), dest_length, src, src_length);
}

void char_assign_checked(char* dest_base, int32_t dest_first, int32_t dest_last, int32_t dest_declared,
                         const char* src_base, int32_t src_first, int32_t src_last, int32_t src_declared) {
  if (!substring_in_range(dest_first, dest_last, dest_declared) ||
      !substring_in_range(src_first, src_last, src_declared)) {
    rt::report_substring_out_of_range();
    return;
  }
  char_assign(dest_base, dest_first, dest_last, src_base, src_first, src_last);
}

char* char_substring(char* base, int32_t first, int32_t last, int32_t* length) {
  int64_t result = substring_length(first, last);
  // Only absurd bounds leave the 32-bit range; saturate rather than wrap.
  if (result > INT32_MAX) result = INT32_MAX;
  if (result < INT32_MIN) result = INT32_MIN;
  *length = static_cast<int32_t>(result);
  return substring_start(base, first);
}

char* char_substring_checked(char* base, int32_t first, int32_t last, int32_t declared, int32_t* length) {
  if (!substring_in_range(first, last, declared)) {
    rt::report_substring_out_of_range();
    *length = 0;
    return base;
  }
  return char_substring(base, first, last, length);
}

int32_t char_compare(const char* a, int32_t a_length, const char* b, int32_t b_length) {
  return rt::compare(a, a_length, b, b_length);
}
int32_t char_eq(const char* a, int32_t a_length, const char* b, int32_t b_length) {
  return rt::compare(a, a_length, b, b_length) == 0;
}
int32_t char_ne(const char* a, int32_t a_length, const char* b, int32_t b_length) {
  return rt::compare(a, a_length, b, b_length) != 0;
}
int32_t char_gt(const char* a, int32_t a_length, const char* b, int32_t b_length) {
  return rt::compare(a, a_length, b, b_length) > 0;
}
int32_t char_ge(const char* a, int32_t a_length, const char* b, int32_t b_length) {
  return rt::compare(a, a_length, b, b_length) >= 0;
}
int32_t char_lt(const char* a, int32_t a_length, const char* b, int32_t b_length) {
  return rt::compare(a, a_length, b, b_length) < 0;
}
int32_t char_le(const char* a, int32_t a_length, const char* b, int32_t b_length) {
  return rt::compare(a, a_length, b, b_length) <= 0;
}

int32_t char_index(const char* string, int32_t string_length, const char* substring, int32_t substring_length,
                   int32_t backward) {
  const size_t n = rt::char_length(string_length);
  const size_t m = rt::char_length(substring_length);
  if (m > n) return 0;
  if (m == 0) {
    if (n == 0 || !backward) return 1;
    // One past the end; a string of the largest length saturates.
    return n < INT32_MAX ? static_cast<int32_t>(n + 1) : INT32_MAX;
  }
  const size_t last_start = n - m;
  const char head = substring[0];
  if (backward) {
    for (size_t p = last_start + 1; p > 0; --p) {
      const char* at = string + (p - 1);
      if (*at == head && std::memcmp(at + 1, substring + 1, m - 1) == 0) return static_cast<int32_t>(p);
    }
    return 0;
  }
  const char* scan = string;
  const char* const scan_end = string + last_start + 1;  // one past the last start
  while (scan < scan_end) {
    const void* hit = std::memchr(scan, static_cast<unsigned char>(head), static_cast<size_t>(scan_end - scan));
    if (hit == nullptr) return 0;
    const char* at = static_cast<const char*>(hit);
    if (std::memcmp(at + 1, substring + 1, m - 1) == 0) return static_cast<int32_t>(at - string + 1);
    scan = at + 1;
  }
  return 0;
}

int32_t char_len_trim(const char* string, int32_t length) {
  size_t n = rt::char_length(length);
  while (n > 0 && string[n - 1] == ' ') --n;
  return static_cast<int32_t>(n);
}

int32_t char_scan(const char* string, int32_t string_length, const char* set, int32_t set_length, int32_t backward) {
  const size_t n = rt::char_length(string_length);
  const size_t m = rt::char_length(set_length);
  if (n == 0 || m == 0) return 0;
  return rt::find_in_set(string, n, set, m, backward != 0, true);
}

int32_t char_verify(const char* string, int32_t string_length, const char* set, int32_t set_length, int32_t backward) {
  // An empty set makes every character a non-member: the first position
  // tested is the answer.
  return rt::find_in_set(string, rt::char_length(string_length), set, rt::char_length(set_length), backward != 0,
                         false);
}

}  // extern "C"
