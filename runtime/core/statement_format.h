// The compiled format a statement holds from its begin call to its end.
#pragma once
#include <cstdint>

namespace rt {

struct FormatProgram;

// The program of a statement's format text (length -1: up to the
// terminating zero byte): a kept program compiled earlier from the same
// text, or a new compilation. The statement holds it until release_format,
// and it stays valid and unchanged until then.
const FormatProgram* acquire_format(const char* text, int32_t length);
// A statement usually repeats the format of the one before: when `text` is
// that format's (4 to 16 bytes), its kept program, held as acquire_format
// holds it; otherwise nullptr. Never raises. (A fast route: nullptr
// without the format cache.)
const FormatProgram* reuse_recent_format(const char* text, int32_t length);
void release_format(const FormatProgram* program);
// Termination: frees the kept programs.
void release_format_pool();

}  // namespace rt
