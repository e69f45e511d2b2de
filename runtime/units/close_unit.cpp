#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errors/error_state.h"
#include "output/record_output.h"
#include "units/file_table.h"
#include "units/unit_table.h"

namespace rt {

namespace {

// Writes what the unit still holds for its current record or block.
void complete_pending_output(UnitEntry& unit) {
  if (unit.kind == ConnectionKind::Terminal) {
    if ((unit.flags & kRecordHasData) != 0) emit_record(unit.buffer.position, unit.buffer.data);
  } else {
    flush_unit_output(unit);
  }
}

void free_slot_of(const UnitEntry* unit, int32_t unit_number) {
  for (int32_t slot = 1; slot < kUserSlotLimit; ++slot) {
    if (g_unit_slots[slot].entry == unit && g_unit_slots[slot].unit_number == unit_number) {
      g_unit_slots[slot] = UnitSlot{};
      forget_unit_search();
      return;
    }
  }
}

}  // namespace

void close_unit(int32_t unit_number, Disposition disposition, bool reopening) {
  (void)reopening;  // closing for a re-OPEN is an ordinary close here
  UnitEntry* unit = current_unit();
  if (unit == nullptr) return;
  if (disposition == Disposition::Recorded) disposition = unit->default_disposition;
  bool scratch = (unit->flags & kScratch) != 0;
  if (disposition == Disposition::Default) disposition = scratch ? Disposition::Delete : Disposition::Keep;

  if ((unit->flags & kLineOpen) != 0) {
    if (disposition != Disposition::Delete) complete_pending_output(*unit);
    end_open_line(*unit);
  }

  // Only files are removed: descriptors 0..2 and devices such as "NUL" are
  // never deleted, whatever the disposition.
  int32_t handle = unit->buffer.handle;
  bool removable = false;
  if (handle > 2) {
    struct stat info;
    removable = ::fstat(handle, &info) == 0 && !S_ISCHR(info.st_mode) && !S_ISBLK(info.st_mode);
    ::close(handle);
    unit->buffer.handle = -1;
  }
  // The slot is freed before anything can fail, so the unit is never left
  // half closed.
  free_slot_of(unit, unit_number);

  int32_t code = 0;
  if (scratch && disposition == Disposition::Keep) {
    if (removable) ::unlink(unit->file_name);  // a scratch file never outlives its unit
    code = 6300;
  } else if (disposition == Disposition::Delete && removable) {
    if (::unlink(unit->file_name) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) code = 6404;
  }
  if (code != 0) {
    // Reported with the unit's name, before its entry is released.
    set_current_unit(unit);
    try {
      raise_runtime_error(code, StatementKind::Close);
    } catch (...) {
      free_unit_entry(unit);
      throw;
    }
  }
  free_unit_entry(unit);
}

void close_all_user_units() {
  // A unit that fails to close is reported, and the others are still closed:
  // stopping at the first failure would drop the buffered records of every
  // file in a later slot.
  for (int32_t slot = 1; slot < kUserSlotLimit; ++slot) {
    UnitSlot s = g_unit_slots[slot];
    if (s.entry == nullptr) continue;
    set_current_unit(s.entry);
    try {
      close_unit(s.unit_number, Disposition::Default, false);
    } catch (const StatementAbandoned&) {
      // Reported already (a report returns while terminating). A unit whose
      // pending output could not be written is still disconnected.
      if (g_unit_slots[slot].entry == s.entry) {
        if (s.entry->buffer.handle > 2) ::close(s.entry->buffer.handle);
        g_unit_slots[slot] = UnitSlot{};
        forget_unit_search();
        free_unit_entry(s.entry);
      }
    }
  }
}

}  // namespace rt
