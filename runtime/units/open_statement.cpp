// The OPEN statement: its specifiers are read into a descriptor, the
// descriptor is interpreted into a parameter block, and the unit is
// connected. POSITION='REWIND' rewinds the unit once it is connected.
#include <cstring>

#include "core/statement.h"
#include "errors/error_state.h"
#include "runtime.h"
#include "units/file_name.h"
#include "units/open_descriptor.h"
#include "units/open_parameters.h"
#include "units/unit_table.h"

namespace rt {
namespace {

constexpr int32_t kLowestUnit = -32767;
constexpr int32_t kHighestUnit = 32767;

// The unit's own entry when it is connected, looked up without routing (an
// OPEN of an unconnected unit has no current unit).
UnitEntry* connected_entry(int32_t unit) {
  for (int32_t slot = 1; slot < kUserSlotLimit; ++slot) {
    if (g_unit_slots[slot].entry != nullptr && g_unit_slots[slot].unit_number == unit) return g_unit_slots[slot].entry;
  }
  return nullptr;
}

// A READ under way reads the unit: it may be neither reconnected nor
// rewound before the READ ends. The report names the unit's file.
[[noreturn]] void refuse_unit_of_a_read(int32_t unit) {
  const UnitEntry* entry = peek_routed_entry(unit, false);
  set_name_buffer(entry->file_name, static_cast<int32_t>(std::strlen(entry->file_name)));
  raise_refused_call(6786, StatementKind::Open, nullptr);
}

}  // namespace
}  // namespace rt

using namespace rt;

extern "C" int32_t open_statement(int32_t unit, const char* file, int32_t file_length, const char* status,
                                  int32_t status_length, const char* access, int32_t access_length, const char* form,
                                  int32_t form_length, const int32_t* recl, const char* blank, int32_t blank_length,
                                  const char* position, int32_t position_length, const char* action,
                                  int32_t action_length, const char* delim, int32_t delim_length, const char* pad,
                                  int32_t pad_length, const int32_t* buffer_size, const char* carriage_control,
                                  int32_t carriage_control_length, const int32_t* iofocus, const char* mode,
                                  int32_t mode_length, const char* share, int32_t share_length, const char* title,
                                  int32_t title_length, int32_t error_handling) {
  // An illegal unit is refused before anything is touched, without a report.
  if (unit < kLowestUnit || unit > kHighestUnit) return 6314;
  StatementContextKeeper keeper;

  OpenArguments arguments;
  arguments.unit = unit;
  arguments.file = {file, file_length};
  arguments.status = {status, status_length};
  arguments.access = {access, access_length};
  arguments.form = {form, form_length};
  arguments.recl = recl;
  arguments.blank = {blank, blank_length};
  arguments.position = {position, position_length};
  arguments.action = {action, action_length};
  arguments.delim = {delim, delim_length};
  arguments.pad = {pad, pad_length};
  arguments.buffer_size = buffer_size;
  arguments.carriage_control = {carriage_control, carriage_control_length};
  arguments.iofocus = iofocus;
  arguments.mode = {mode, mode_length};
  arguments.share = {share, share_length};
  arguments.title = {title, title_length};
  arguments.error_handling = error_handling;

  clear_statement_flags();
  g_errors.statement_kind = StatementKind::Open;
  g_errors.error_handling_requested = error_handling != 0;
  set_current_unit(connected_entry(unit));
  bool rewind = false;
  {
    RecoveryPoint recovery;
    try {
      if (read_under_way_on(unit)) refuse_unit_of_a_read(unit);
      OpenDescriptor descriptor;
      OpenParameters parameters;
      parameters.recorded_disposition = encode_open_statement(arguments, descriptor);
      interpret_open_descriptor(descriptor.data(), parameters);
      connect_unit(unit, parameters);
      rewind = parameters.position == kPositionRewind;
    } catch (const StatementAbandoned& abandoned) {
      return abandoned.status;
    }
  }
  clear_statement_flags();
  return rewind ? rewind_statement(unit, error_handling != 0 ? -1 : 0) : 0;
}
