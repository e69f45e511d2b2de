// Process-wide error state shared by the raise, the report writer and the
// statement machinery.
#pragma once
#include <cstdint>

#include "errors/raise.h"
#include "runtime.h"

namespace rt {

constexpr int32_t kUnitNameSize = 260;

struct ErrorState {
  // Per-statement flags, set when a statement starts and cleared by a raise.
  bool error_handling_requested = false;
  bool end_handling_requested = false;
  bool end_of_file_pending = false;
  bool namelist_assigning = false;
  // Set once by the termination routine; a report then returns instead of
  // ending the process.
  bool terminating = false;
  // A report was written while terminating: the process then ends with
  // status 1 whatever the main routine returned.
  bool reported_while_terminating = false;
  int32_t raise_depth = 0;
  StatementKind statement_kind = StatementKind::None;
  // The file name shown in reports; OPEN uses it as its name work area.
  char unit_name_buffer[kUnitNameSize] = {};
  SourceFrame* frames = nullptr;
};

extern constinit ErrorState g_errors;

// Clears the per-statement flags (the state a raise leaves behind).
inline void clear_statement_flags() {
  g_errors.error_handling_requested = false;
  g_errors.end_handling_requested = false;
  g_errors.end_of_file_pending = false;
  g_errors.namelist_assigning = false;
}

// Test-only: replaces the process exit of an unhandled report, so a harness
// can survive it. The hook must not return normally (throw or longjmp).
using ReportExitHook = void (*)(int32_t code);
void set_report_exit_hook(ReportExitHook hook);

}  // namespace rt
