#include "core/interpreter.h"

#include "core/fast_paths.h"
#include "errors/error_state.h"
#include "input/input_engines.h"
#include "output/output_engines.h"
#include "output/record_output.h"
#include "units/connection.h"
#include "units/unit_table.h"

namespace rt {

constinit InterpreterState g_interp;

namespace {

// Engines by engine index: 0 without a format, 1 with one.
constexpr Engine kInputEngines[2] = {list_read, formatted_read};
constexpr Engine kOutputEngines[2] = {list_output_engine, formatted_output_engine};

int32_t read_unit_number(DescriptorCursor& cursor, uint8_t unit_code) {
  switch (unit_code) {
    case kUnitCode8:
      return static_cast<int8_t>(cursor.u8());
    case kUnitCode16:
      return cursor.get<int16_t>();
    case kUnitCode32:
      return cursor.get<int32_t>();
    default:
      return kNoUnit;
  }
}

// The unit marks that a statement sets or clears before it runs; a unit
// without any of them, named without the extension byte, needs none of this
// (a fast route: set_statement_modes would change nothing there).
constexpr uint32_t kStatementModes =
    kModeRecordHeld | kModeNonAdvancing | kModeSizeCounting | kModeEorHandling | kModeDoubling;

[[gnu::noinline]] void set_statement_modes(UnitEntry& unit, uint8_t extension, bool has_extension) {
  if ((unit.modes & kModeRecordHeld) != 0) {
    g_interp.record_number = unit.buffer.record_number;
    unit.modes &= ~kModeRecordHeld;
  }
  unit.modes &= ~(kModeNonAdvancing | kModeSizeCounting | kModeEorHandling | kModeDoubling);
  if (has_extension) {
    if ((extension & kExtNonAdvancing) != 0) unit.modes |= kModeNonAdvancing;
    if ((extension & kExtSizeVariable) != 0) {
      unit.modes |= kModeSizeCounting;
      unit.size_counter = g_interp.size_variable;
    }
    if ((extension & kExtHandlesEor) != 0) unit.modes |= kModeEorHandling;
  }
}

// A unit at its end of file: a direct-access statement with a record number
// moves away from it; any other statement meets the end of file.
[[gnu::noinline]] void leave_end_of_file(UnitEntry& unit) {
  if (g_interp.record_number != kNoRecordNumber) {
    unit.flags &= ~kAtEndOfFile;
  } else {
    g_errors.end_of_file_pending = true;
    raise_statement_error(6405);
  }
}

// Inline: it is most of the two statement starts that call it.
[[gnu::always_inline]] inline void decode_statement_header(bool read) {
  DescriptorCursor& cursor = g_interp.cursor;
  const uint8_t header = cursor.u8();
  g_interp.record_number = kNoRecordNumber;
  g_interp.format = nullptr;
  g_interp.size_variable = nullptr;
  g_errors.error_handling_requested = (header & kHeaderHandlesErrors) != 0;
  g_errors.end_handling_requested = (header & kHeaderHandlesEnd) != 0;

  const uint8_t unit_code = header & kHeaderUnitMask;
  uint8_t extension = 0;
  const bool has_extension = unit_code == kUnitCodeExtension;
  int32_t unit_number = kNoUnit;
  // The 16-bit unit number, which the usual begin calls write, is tested
  // first.
  if (unit_code == kUnitCode16) [[likely]] {
    unit_number = cursor.get<int16_t>();
  } else if (has_extension) {
    extension = cursor.u8();
    if ((extension & kExtSizeVariable) != 0) g_interp.size_variable = static_cast<int32_t*>(cursor.address());
    if ((extension & kExtDefaultUnit) == 0) unit_number = cursor.get<int16_t>();
  } else {
    unit_number = read_unit_number(cursor, unit_code);
  }

  UnitEntry* unit = select_unit(unit_number);
  if (unit == nullptr) {
    connect_implicitly(unit_number, read);
    unit = select_unit(unit_number);
  }
  g_interp.unit = unit;

  if (!kFastPaths || has_extension || (unit->modes & kStatementModes) != 0) {
    set_statement_modes(*unit, extension, has_extension);
  }
  if (static_cast<int32_t>(unit->kind) > 3) raise_statement_error(6200);
  if ((unit->flags & kAtEndOfFile) != 0) leave_end_of_file(*unit);

  int engine_index = 0;
  if ((header & kHeaderFormat) != 0) {
    cursor.u8();  // the format entry's tag
    g_interp.format = static_cast<const FormatProgram*>(cursor.address());
    engine_index = 1;
  }
  if (unit->kind == ConnectionKind::DirectFormatted) position_direct_record(*unit, g_interp.record_number, read);
  g_interp.engine = read ? kInputEngines[engine_index] : kOutputEngines[engine_index];
}

// Runs a statement step under its recovery point: a handled error abandons
// the rest and becomes the status.
template <typename Body>
int32_t run_guarded(const uint8_t* descriptor, StatementKind kind, Body body) {
  g_interp.cursor = DescriptorCursor(descriptor);
  g_errors.statement_kind = kind;
  RecoveryPoint recovery;
  try {
    body();
    return 0;
  } catch (const StatementAbandoned& abandoned) {
    return abandoned.status;
  }
}

}  // namespace

int32_t run_write(const uint8_t* descriptor) {
  return run_guarded(descriptor, StatementKind::Write, [] {
    decode_statement_header(false);
    begin_output_record(*g_interp.unit);
    g_interp.engine(true);
    g_interp.unit->line_ended = false;
  });
}

int32_t start_read(const uint8_t* descriptor) {
  return run_guarded(descriptor, StatementKind::Read, [] {
    decode_statement_header(true);
    begin_input_statement(*g_interp.unit);
    g_interp.engine(true);
  });
}

int32_t resume_read(const uint8_t* descriptor, int32_t statement_status) {
  if (statement_status != 0) return statement_status;
  return run_guarded(descriptor, StatementKind::Read, [] { g_interp.engine(false); });
}

}  // namespace rt
