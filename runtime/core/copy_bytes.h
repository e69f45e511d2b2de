// Short copies without a call: values, fields and record pieces are
// mostly a few bytes long, and the library's memcpy call costs more than the
// copy itself there.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/fast_paths.h"

namespace rt {

// Copies n bytes between buffers that do not overlap. Values and fields are
// short: up to 16 bytes take two overlapping moves of a word or less instead
// of a call (a fast route beside memcpy).
inline void copy_bytes(char* to, const char* from, int32_t n) {
  if constexpr (!kFastPaths) {
    if (n > 0) std::memcpy(to, from, static_cast<size_t>(n));
    return;
  }
  if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0 && n < 4) {
    for (int32_t i = 0; i < n; ++i) to[i] = from[i];
  } else if (n > 16) {
    std::memcpy(to, from, static_cast<size_t>(n));
  }
}

}  // namespace rt
