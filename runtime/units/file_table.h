// Disconnecting units: CLOSE and the final closing at process exit.
#pragma once
#include <cstdint>

#include "units/unit.h"

namespace rt {

// Closes the current unit with a disposition (Default: delete a scratch
// unit, keep otherwise).
void close_unit(int32_t unit_number, Disposition disposition, bool reopening);

// Closes every connected user unit in slot order (the final closing).
void close_all_user_units();

}  // namespace rt
