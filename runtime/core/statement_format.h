// The compiled format a statement owns from its begin call to its end.
#pragma once
#include <cstdint>

namespace rt {

struct FormatProgram;

// Compiles a statement's format text (length -1: up to the terminating zero
// byte). The program belongs to the statement until release_format.
const FormatProgram* acquire_format(const char* text, int32_t length);
void release_format(const FormatProgram* program);
// Termination: frees the programs kept for reuse.
void release_format_pool();

}  // namespace rt
