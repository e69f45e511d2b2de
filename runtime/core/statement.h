// The statement being collected or run, and the outer WRITE statements saved
// while an inner WRITE runs.
#pragma once
#include <cstdint>

#include "core/copied_values.h"
#include "core/descriptor.h"

namespace rt {

struct FormatProgram;

constexpr int32_t kSavedStatementLimit = 11;

struct SavedStatement {
  uint8_t* bytes = nullptr;  // heap copy of the descriptor
  int32_t length = 0;
  const FormatProgram* format = nullptr;
  bool read_in_progress = false;
  int32_t status = 0;
  CopiedValues copies;
};

struct IoStatement {
  DescriptorBuffer descriptor;
  const FormatProgram* format = nullptr;
  bool read_in_progress = false;
  CopiedValues copies;
  int32_t status = 0;
  bool running = true;
  SavedStatement saved[kSavedStatementLimit];
  int32_t depth = 0;  // WRITE statements begun and not yet ended
};

extern constinit IoStatement g_statement;

// Start-up and termination of the statement state.
void initialize_statements();
void release_statements();

}  // namespace rt
