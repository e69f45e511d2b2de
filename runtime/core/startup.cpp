// Start-up and termination: the library initialises itself before the
// program's main routine and closes every unit when the process exits.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/statement.h"
#include "errors/error_state.h"
#include "errors/math_errors.h"
#include "output/record_output.h"
#include "runtime.h"
#include "units/file_table.h"
#include "units/platform.h"
#include "units/unit_table.h"

namespace rt {
namespace {

bool g_initialized = false;

// Runs before main with the process's arguments (the C library passes argc,
// argv and envp to initialisers), so file names for unnamed units are
// reachable without main's help. The header every program includes refers
// to runtime_initialize, which keeps this object in the link.
__attribute__((constructor(101))) void startup_hook(int argc, char** argv, char**) {
  set_command_line(argc, argv);
  runtime_initialize();
}

}  // namespace
}  // namespace rt

using namespace rt;

extern "C" void runtime_initialize(void) {
  if (g_initialized) return;
  g_initialized = true;
  g_errors.statement_kind = StatementKind::None;
  // Before anything is opened or written: no file takes a closed standard
  // descriptor's number, and a vanished pipe reader is a reported error.
  reserve_standard_descriptors();
  ignore_broken_pipe_signal();
  RecoveryPoint recovery;
  try {
    create_startup_units();
    initialize_statements();
    install_math_error_handling();
    clear_floating_point_flags();
  } catch (const StatementAbandoned&) {
  }
  std::atexit(runtime_terminate);
}

extern "C" void runtime_terminate(void) {
  if (g_errors.terminating || !g_initialized) return;
  g_errors.terminating = true;
  // Termination is no statement: a program that leaves inside one (between
  // the items of a READ that handles errors) leaves its handling flags set,
  // and they must not silence what fails here.
  clear_statement_flags();
  RecoveryPoint recovery;
  try {
    // A program that leaves inside a statement (a function called in a
    // WRITE's item list ends it) still has that WRITE's items written,
    // before the units are closed.
    finish_statements_at_exit();
  } catch (const StatementAbandoned&) {
  }
  try {
    g_errors.statement_kind = StatementKind::Close;
    close_all_user_units();
  } catch (const StatementAbandoned&) {
  }
  // Standard output collected for a regular file can only fail here with
  // bytes the program wrote earlier: that is reported as the console's write
  // error, as the statement writing them would have reported it, and the
  // process then ends with status 1.
  const bool collected = console_output_collected();
  bool collected_output_failed = false;
  UnitEntry* console = console_output_unit();
  try {
    if (console != nullptr) {
      set_current_unit(console);
      if (collected) g_errors.statement_kind = StatementKind::Write;
      // A record still holding data is written out before the line is ended.
      if ((console->flags & kRecordHasData) != 0) {
        emit_record(console->buffer.position, console->buffer.data);
        console->flags |= kLineOpen;
      }
      if ((console->flags & kLineOpen) != 0 && !console->line_ended) end_open_line(*console);
    }
  } catch (const StatementAbandoned&) {
    collected_output_failed = collected;
  }
  finish_console_output();
  if (int32_t code = write_failure_code(take_console_write_failure()); code != 0) {
    collected_output_failed = true;
    set_current_unit(console);
    g_errors.statement_kind = StatementKind::Write;
    try {
      raise_statement_error(code);
    } catch (const StatementAbandoned&) {
    }
  }
  release_statements();
  release_startup_units();
  // A failure reported while closing must not end as a success: the process
  // ends with status 1 as after any other report.
  if (collected_output_failed || g_errors.reported_while_terminating) {
    // This runs inside exit(), which must not be called again.
    std::fflush(nullptr);
    _exit(1);
  }
}
