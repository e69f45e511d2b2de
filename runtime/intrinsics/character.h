// Helpers shared by the character operations: substring lengths computed
// without overflow, the range check of the checked forms, and the padded
// move that every assignment ends with.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rt {

// Length of positions first..last; 0 or less means empty. Computed in 64
// bits so that no pair of 32-bit arguments can overflow.
constexpr int64_t substring_length(int32_t first, int32_t last) { return static_cast<int64_t>(last) - first + 1; }

// Address of the character at position `first` (counted from 1).
inline char* substring_start(char* base, int32_t first) { return base + (static_cast<std::ptrdiff_t>(first) - 1); }
inline const char* substring_start(const char* base, int32_t first) {
  return base + (static_cast<std::ptrdiff_t>(first) - 1);
}

// The range rule of the checked forms: 1 <= first <= last <= declared, so
// a zero-length substring fails too.
constexpr bool substring_in_range(int32_t first, int32_t last, int32_t declared) {
  return first >= 1 && first <= last && last <= declared;
}

// Raises the compiled-in substring check (6097). Returns only where the
// report does not end the process; callers then skip the operation.
void report_substring_out_of_range();

// Moves min(src_length, dest_length) bytes (overlap allowed) and fills the
// rest of the destination with blanks. Lengths of 0 or less are empty.
void assign_padded(char* dest, int64_t dest_length, const char* src, int64_t src_length);

}  // namespace rt
