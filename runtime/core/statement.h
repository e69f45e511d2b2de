// The statement being collected or run, and the outer statements saved
// while a statement begun inside them runs.
#pragma once
#include <cstdint>

#include "core/copied_values.h"
#include "core/descriptor.h"
#include "errors/raise.h"

namespace rt {

struct FormatProgram;
struct SuspendedRead;

constexpr int32_t kSavedStatementLimit = 11;

// Where the statement under way stands. Every statement call checks it, so
// a call out of order is refused instead of acting on the wrong statement.
enum class Phase : uint8_t {
  Idle,   // no statement begun
  Write,  // a WRITE collecting its items
  Read,   // a READ between its begin call or items and its end call
  // The begin call is still checking, or the end call is running it: a
  // report that ends the process now leaves nothing to finish at exit.
  Busy,
};

struct SavedStatement {
  uint8_t* bytes = nullptr;  // heap copy of the descriptor
  int32_t length = 0;
  const FormatProgram* format = nullptr;
  bool read_in_progress = false;
  int32_t status = 0;
  CopiedValues copies;
  Phase phase = Phase::Idle;
  bool handles_errors = false;
  int32_t unit = 0;
  // A READ's engine state, set aside while the statement begun between its
  // items runs; allocated the first time and kept for reuse.
  SuspendedRead* read = nullptr;
};

struct IoStatement {
  DescriptorBuffer descriptor;
  const FormatProgram* format = nullptr;
  // A READ begun whose first item has not come; false whenever no statement
  // is under way.
  bool read_in_progress = false;
  CopiedValues copies;
  int32_t status = 0;
  Phase phase = Phase::Idle;
  bool handles_errors = false;  // the begin call asked to handle errors
  int32_t unit = 0;             // the begin call's unit argument
  SavedStatement saved[kSavedStatementLimit];
  int32_t depth = 0;  // statements begun and not yet ended, this one included
};

extern constinit IoStatement g_statement;

// True when a READ under way (begun, or waiting under a statement begun
// between its items) reads the entry that `unit` names. OPEN and REWIND of
// that unit are refused: they would move or free the READ's record.
bool read_under_way_on(int32_t unit);

// OPEN and REWIND may be called between the items of a READ (on another
// unit): what the READ holds outside its descriptor and engines, the current
// unit, its handling flags and its statement kind, is kept across the call.
// Only a READ that has started holds them; its unit cannot go away, as
// OPEN and REWIND of it are refused. (A READ waiting under another
// statement keeps them in its saved state.)
class StatementContextKeeper {
 public:
  StatementContextKeeper();
  ~StatementContextKeeper();
  StatementContextKeeper(const StatementContextKeeper&) = delete;
  StatementContextKeeper& operator=(const StatementContextKeeper&) = delete;

 private:
  bool active_;
  UnitEntry* unit_;
  bool error_handling_requested_;
  bool end_handling_requested_;
  bool end_of_file_pending_;
  bool namelist_assigning_;
  StatementKind kind_;
};

// Start-up and termination of the statement state.
void initialize_statements();
// At exit, the statements a program left begun: a WRITE that was collecting
// its items is written, a READ is abandoned.
void finish_statements_at_exit();
void release_statements();

}  // namespace rt
