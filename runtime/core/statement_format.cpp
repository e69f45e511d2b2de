// Formats compiled by the begin calls. Program objects are kept in a small
// free list, so a stream of formatted statements reuses them instead of
// allocating one per statement.
#include "core/statement_format.h"

#include <new>

#include "errors/raise.h"
#include "output/format_program.h"

namespace rt {

namespace {

// At most one program per nesting level is in use; the list holds the rest.
constexpr int32_t kPoolLimit = 16;
FormatProgram* g_free_programs[kPoolLimit];
int32_t g_free_count = 0;

}  // namespace

const FormatProgram* acquire_format(const char* text, int32_t length) {
  FormatProgram* program = g_free_count > 0 ? g_free_programs[--g_free_count] : new (std::nothrow) FormatProgram;
  if (program == nullptr) raise_runtime_error(6700, StatementKind::None);
  try {
    *program = compile_format(text, length);
  } catch (...) {
    delete program;
    throw;
  }
  return program;
}

void release_format(const FormatProgram* program) {
  auto* owned = const_cast<FormatProgram*>(program);
  if (owned == nullptr) return;
  // Keep the inline-sized programs for reuse; give back heap buffers.
  if (g_free_count < kPoolLimit && !owned->on_heap()) {
    owned->clear();
    g_free_programs[g_free_count++] = owned;
  } else {
    delete owned;
  }
}

void release_format_pool() {
  while (g_free_count > 0) delete g_free_programs[--g_free_count];
}

}  // namespace rt
