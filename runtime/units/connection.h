// Connecting units to files: what the statement interpreter needs.
#pragma once
#include <cstdint>

#include "units/unit.h"

namespace rt {

// Connects an unconnected unit for a READ or WRITE with the default
// parameters, the file name coming from the command line or the console.
void connect_implicitly(int32_t unit_number, bool for_read);

// Positions a direct-access unit on the statement's record.
void position_direct_record(UnitEntry& unit, int32_t record_number, bool for_read);

}  // namespace rt
