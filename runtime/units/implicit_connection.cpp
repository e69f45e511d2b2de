// What a READ or WRITE needs from the connection layer: a unit that is not
// connected yet is connected under a name from the command line or the
// console, and a direct-access unit is placed on the statement's record.
#include <unistd.h>

#include "core/interpreter.h"
#include "errors/error_state.h"
#include "units/connection.h"
#include "units/file_name.h"
#include "units/open_parameters.h"

namespace rt {

namespace {

// Restores the statement kind however the connection ends.
class StatementKindScope {
 public:
  explicit StatementKindScope(StatementKind kind) : saved_(g_errors.statement_kind) { g_errors.statement_kind = kind; }
  ~StatementKindScope() { g_errors.statement_kind = saved_; }
  StatementKindScope(const StatementKindScope&) = delete;
  StatementKindScope& operator=(const StatementKindScope&) = delete;

 private:
  StatementKind saved_;
};

}  // namespace

void connect_implicitly(int32_t unit_number, bool for_read) {
  g_errors.unit_name_buffer[0] = '\0';
  // Errors of the connection are reported as an OPEN of the name obtained.
  StatementKindScope open_kind(StatementKind::Open);
  obtain_file_name(unit_number);
  OpenParameters parameters;
  parameters.status = for_read ? kStatusOld : kStatusUnknown;
  parameters.kind = ConnectionKind::SequentialFormatted;
  connect_unit(unit_number, parameters);
}

void position_direct_record(UnitEntry& unit, int32_t record_number, bool for_read) {
  if (unit.kind != ConnectionKind::DirectFormatted) return;
  if (record_number == kNoRecordNumber) record_number = unit.buffer.record_number;
  if (record_number < 1) raise_statement_error(6311);
  RecordBuffer& b = unit.buffer;
  int64_t offset = static_cast<int64_t>(record_number - 1) * b.record_length;
  ::lseek(b.handle, offset, SEEK_SET);
  b.record_number = record_number;
  b.file_offset = offset;
  b.position = 0;
  unit.flags &= ~kRecordHasData;
  if (for_read) {
    b.last_index = -1;
    unit.record_remaining = b.record_length;
  } else {
    // The buffer was made at least one record long when the unit was
    // connected; the bound only guards against a record that is not.
    b.last_index = (b.record_length < b.capacity ? b.record_length : b.capacity) - 1;
  }
}

}  // namespace rt
