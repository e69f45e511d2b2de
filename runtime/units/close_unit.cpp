#include <errno.h>
#include <unistd.h>

#include "errors/error_state.h"
#include "output/record_output.h"
#include "units/file_table.h"
#include "units/unit_table.h"

namespace rt {

void close_unit(int32_t unit_number, Disposition disposition, bool reopening) {
  (void)reopening;
  UnitEntry* unit = current_unit();
  if (unit == nullptr) return;
  if (disposition == Disposition::Recorded) disposition = unit->default_disposition;
  if (disposition == Disposition::Default) {
    disposition = (unit->flags & kScratch) != 0 ? Disposition::Delete : Disposition::Keep;
  }
  if ((unit->flags & kLineOpen) != 0) {
    if (disposition != Disposition::Delete) {
      if (unit->kind == ConnectionKind::Terminal) {
        if ((unit->flags & kRecordHasData) != 0) emit_record(unit->buffer.position, unit->buffer.data);
      } else {
        flush_unit_output(*unit);
      }
    }
    end_open_line(*unit);
  }
  if (unit->buffer.handle > 2) ::close(unit->buffer.handle);
  // Free the slot before anything can fail, so the unit is never left half
  // closed.
  for (int32_t slot = 1; slot < kUserSlotLimit; ++slot) {
    if (g_unit_slots[slot].entry == unit && g_unit_slots[slot].unit_number == unit_number) {
      g_unit_slots[slot] = UnitSlot{};
      break;
    }
  }
  bool scratch = (unit->flags & kScratch) != 0;
  bool keep_refused = scratch && disposition == Disposition::Keep;
  bool delete_refused = false;
  if (disposition == Disposition::Delete && unit->buffer.handle > 2) {
    if (::unlink(unit->file_name) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) delete_refused = true;
  }
  // Report with the unit's name before its entry is released.
  if (keep_refused || delete_refused) {
    if (keep_refused && unit->buffer.handle > 2) ::unlink(unit->file_name);
    int32_t code = keep_refused ? 6300 : 6404;
    set_current_unit(unit);
    try {
      raise_statement_error(code);
    } catch (...) {
      free_unit_entry(unit);
      throw;
    }
  }
  free_unit_entry(unit);
}

void close_all_user_units() {
  for (int32_t slot = 1; slot < kUserSlotLimit; ++slot) {
    UnitSlot s = g_unit_slots[slot];
    if (s.entry == nullptr) continue;
    set_current_unit(s.entry);
    close_unit(s.unit_number, Disposition::Default, false);
  }
}

}  // namespace rt
