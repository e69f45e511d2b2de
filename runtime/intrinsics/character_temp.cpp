// The heap blocks that programs hold for character temporaries: checked
// allocation and the two releases. All blocks come from malloc.
#include <cstdlib>

#include "errors/raise.h"
#include "runtime.h"

namespace {
constexpr int32_t kOutOfMemory = 6717;
}

extern "C" {

void char_release(char* block) { std::free(block); }

void char_release_temp(TempBlock* block) {
  if (block == nullptr) return;
  if (block->length != 0) std::free(block->address);
  block->address = nullptr;
  block->length = 0;
}

// A count of 0 gives no block (null): a temporary of length 0 is never
// freed by char_release_temp, so a real allocation would leak. A negative
// count cannot be satisfied and is reported like exhausted storage.
void* alloc_checked(int32_t byte_count) {
  if (byte_count == 0) return nullptr;
  try {
    if (byte_count < 0) rt::raise_runtime_error(kOutOfMemory, rt::StatementKind::None);
    void* block = std::malloc(static_cast<size_t>(byte_count));
    if (block == nullptr) rt::raise_runtime_error(kOutOfMemory, rt::StatementKind::None);
    return block;
  } catch (const rt::StatementAbandoned&) {
    return nullptr;
  }
}

}  // extern "C"
