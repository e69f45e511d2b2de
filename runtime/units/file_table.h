// Disconnecting units: CLOSE and the final closing at process exit.
#pragma once
#include <cstdint>

#include "units/unit.h"

namespace rt {

// Closes the current unit (the entry of unit_number): a pending record is
// written unless the file is deleted, a terminal's open line is ended, the
// descriptor (above 2) is closed, the file kept or deleted, the slot freed
// and the entry released. Disposition Default deletes a scratch unit and
// keeps any other; Recorded uses the one recorded at OPEN. Keeping a scratch
// unit raises 6300 (the file is deleted all the same); a deletion refused
// for lack of access raises 6404. reopening: the unit is being connected to
// another file by an OPEN.
void close_unit(int32_t unit_number, Disposition disposition, bool reopening);

// Closes every connected user unit in slot order (the final closing).
void close_all_user_units();

}  // namespace rt
