// The one raise operation: decide between returning a status from the
// statement under way and reporting the failure and ending the process.
#include "errors/raise.h"

#include <cstring>

#include "errors/catalogue.h"
#include "errors/error_state.h"
#include "units/unit_table.h"

namespace rt {

constinit ErrorState g_errors;
constinit int32_t g_recovery_depth = 0;

namespace {

constexpr int32_t kEndOfRecordReportCode = 6601;
constexpr int32_t kEndOfRecordEncountered = 6803;
constexpr int32_t kMessageCapacity = 1000;

bool is_io_kind(StatementKind kind) {
  int32_t k = static_cast<int32_t>(kind);
  return k >= 0 && k <= 10;
}

// Steps shared by every raise; returns the status the statement gets when the
// condition is not reported (a report normally ends the process instead).
// A refused call names `refused_unit` and leaves every unit alone.
int32_t decide(int32_t code, StatementKind kind, std::initializer_list<MessageArg> args, bool refused = false,
               const UnitEntry* refused_unit = nullptr) {
  bool end_of_record = code == kStatusEndOfRecord || code == kEndOfRecordEncountered;
  if (code == kStatusEndOfRecord) code = kEndOfRecordReportCode;

  ++g_errors.raise_depth;
  UnitEntry* unit = refused ? nullptr : current_unit();
  const UnitEntry* named = refused ? refused_unit : unit;
  if (is_io_kind(kind) && kind != StatementKind::Open) {
    if (named != nullptr) {
      std::strncpy(g_errors.unit_name_buffer, named->file_name, kUnitNameSize - 1);
      g_errors.unit_name_buffer[kUnitNameSize - 1] = '\0';
    } else {
      g_errors.unit_name_buffer[0] = '\0';
    }
  }

  char message[kMessageCapacity];
  format_catalogue_message(code, args, message, kMessageCapacity);

  if (is_io_kind(kind) && unit != nullptr) {
    if (unit->kind == ConnectionKind::Terminal) {
      // What is left of a typed line is discarded after an error.
      if (console_is_shared()) {
        unit->buffer.position = 0;
        unit->buffer.last_index = -1;
      }
      unit->flags &= ~(kRecordHasData | kAtEndOfFile);
    }
    unit->last_status = end_of_record ? kStatusEndOfRecord : code;
  }

  bool print;
  if (kind == StatementKind::CompiledCheck || g_recovery_depth == 0) {
    print = true;
  } else if (g_errors.namelist_assigning && (code == 6101 || code == 6103 || code == 6504)) {
    print = false;
  } else if (g_errors.error_handling_requested) {
    print = false;
  } else if (g_errors.end_of_file_pending && g_errors.end_handling_requested) {
    print = false;
  } else if (end_of_record && unit != nullptr &&
             (g_errors.end_handling_requested || (unit->modes & kModeEorHandling) != 0)) {
    print = false;
  } else {
    print = true;
  }
  if (print) print_runtime_error(code, message, kind);

  int32_t status = code;
  if (end_of_record) status = kStatusEndOfRecord;
  if (g_errors.end_of_file_pending) status = kStatusEndOfFile;
  clear_statement_flags();
  --g_errors.raise_depth;
  return status;
}

}  // namespace

StatementKind current_statement_kind() { return g_errors.statement_kind; }

void raise_runtime_error(int32_t code, StatementKind kind, std::initializer_list<MessageArg> args) {
  if (code == kStatusNamelistAbandon) {
    clear_statement_flags();
    throw StatementAbandoned{kStatusNamelistAbandon};
  }
  throw StatementAbandoned{decide(code, kind, args)};
}

void raise_refused_call(int32_t code, StatementKind kind, const UnitEntry* unit) {
  throw StatementAbandoned{decide(code, kind, {}, true, unit)};
}

void raise_statement_error(int32_t code, std::initializer_list<MessageArg> args) {
  raise_runtime_error(code, g_errors.statement_kind, args);
}

void report_check_failure(int32_t code, std::initializer_list<MessageArg> args) {
  decide(code, StatementKind::CompiledCheck, args);
}

}  // namespace rt
