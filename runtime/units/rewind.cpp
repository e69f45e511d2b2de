// The REWIND statement: the unit goes back to the start of its file.
#include <unistd.h>

#include "core/byte_codec.h"
#include "core/statement.h"
#include "errors/error_state.h"
#include "output/record_output.h"
#include "runtime.h"
#include "units/unit_table.h"

namespace rt {
namespace {

constexpr uint8_t kRewindHeader = 0x04;
constexpr uint8_t kRewindHandlesEnd = 0x40;
constexpr uint8_t kRewindHandlesErrors = 0x80;

bool is_direct(ConnectionKind kind) {
  return kind == ConnectionKind::DirectFormatted || kind == ConnectionKind::DirectBinary ||
         kind == ConnectionKind::DirectUnformatted;
}

void rewind_unit(UnitEntry& unit) {
  unit.flags &= ~kAtEndOfFile;
  // Records still collected for a file are written before the file is left;
  // clearing writing mode makes the next READ start at byte 0 and the next
  // WRITE cut the file there.
  if ((unit.flags & kLineOpen) != 0) {
    flush_unit_output(unit);
    unit.flags &= ~kLineOpen;
  }
  unit.flags &= ~(kRecordHasData | kFirstPieceDone);
  RecordBuffer& b = unit.buffer;
  b.position = 0;
  b.last_index = -1;
  if (unit.kind == ConnectionKind::SequentialUnformatted) unit.flags |= kHeaderPending;
  if (is_direct(unit.kind)) b.record_number = 1;
  ::lseek(b.handle, 0, SEEK_SET);
  b.file_offset = 0;
}

// Interprets a REWIND descriptor: header, 16-bit unit, 0.
void run_rewind(const uint8_t* descriptor) {
  uint8_t header = descriptor[0];
  g_errors.error_handling_requested = (header & kRewindHandlesErrors) != 0;
  g_errors.end_handling_requested = (header & kRewindHandlesEnd) != 0;
  int32_t unit_number = load_le<int16_t>(descriptor + 1);
  UnitEntry* unit = select_unit(unit_number);
  if (unit == nullptr) return;  // an unconnected unit has nothing to rewind
  if (unit->kind == ConnectionKind::Terminal) raise_statement_error(6403);
  rewind_unit(*unit);
}

}  // namespace
}  // namespace rt

using namespace rt;

extern "C" int32_t rewind_statement(int32_t unit, int32_t flags) {
  StatementContextKeeper keeper;
  clear_statement_flags();
  g_errors.statement_kind = StatementKind::Rewind;
  RecoveryPoint recovery;
  try {
    if (unit < -32767 || unit > 32767) {
      // Checked as the begin calls check: silent only for flags -1.
      g_errors.error_handling_requested = flags == -1;
      raise_runtime_error(6314, StatementKind::None);
    }
    uint8_t descriptor[4];
    descriptor[0] = static_cast<uint8_t>(kRewindHeader | (flags == -1 ? kRewindHandlesErrors : 0) |
                                         (flags == 1 ? kRewindHandlesEnd : 0));
    store_le(descriptor + 1, static_cast<int16_t>(unit));
    descriptor[3] = 0;
    if (read_under_way_on(unit)) {
      // A READ under way reads the unit: its record stays where it is.
      g_errors.error_handling_requested = flags == -1;
      raise_refused_call(6786, StatementKind::Rewind, peek_routed_entry(unit, false));
    }
    run_rewind(descriptor);
  } catch (const StatementAbandoned& abandoned) {
    return abandoned.status;
  }
  clear_statement_flags();
  return 0;
}
