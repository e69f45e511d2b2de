// The table of connections from unit numbers to unit entries, the console
// and internal-file entries that exist from start-up, and the routing of a
// statement's unit number to an entry.
#pragma once
#include <cstdint>

#include "units/unit.h"

namespace rt {

constexpr int32_t kSlotCount = 64;
constexpr int32_t kUserSlotLimit = 62;  // slots below this are user slots
constexpr int32_t kConsoleInputSlot = 62;
constexpr int32_t kConsoleOutputSlot = 63;
constexpr int32_t kInternalSlot = 64;
constexpr int32_t kNotConnected = 65;

constexpr int32_t kNoUnit = INT32_MIN;  // the default-unit marker inside a statement
constexpr int32_t kInternalUnitNumber = -37000;
constexpr int32_t kDefaultReadUnit = -33000;
constexpr int32_t kDefaultWriteUnit = -34000;

struct UnitSlot {
  int32_t unit_number = kNoUnit;
  UnitEntry* entry = nullptr;
  int32_t reserved = 0;
};

// Slots are numbered 1..64; index 0 is unused.
extern UnitSlot g_unit_slots[kSlotCount + 1];

// The routing remembers its last search of the user slots; whatever stores
// into a user slot (a connection, a close) must call this afterwards.
void forget_unit_search();

void create_startup_units();
void release_startup_units();

// A new entry with a buffer of buffer_size bytes (none for 0) and a copy of
// the name; heap exhaustion raises 6700.
UnitEntry* create_unit_entry(const char* name, ConnectionKind kind, int32_t buffer_size);
void free_unit_entry(UnitEntry* entry);

// Routes a unit number (kNoUnit for the default unit) for the statement kind
// under way; returns a slot 1..64, or kNotConnected. Clears the entry's last
// status.
int32_t find_unit_slot(int32_t unit);

// The entry a statement's unit number (kNoUnit for the default unit) would
// be routed to, for an output or an input statement, or nullptr when the
// unit is not connected. Unlike the routing it changes nothing: a shared
// console keeps its descriptor and its record.
const UnitEntry* peek_routed_entry(int32_t unit, bool output);

// Makes the entry of the routed slot the current unit and returns it. An
// unconnected unit gives nullptr for CLOSE, WRITE, OPEN, READ and REWIND;
// every other statement raises 6420 with the internal entry current.
UnitEntry* select_unit(int32_t unit);

// The current unit; inline, as every record operation asks for it.
extern constinit UnitEntry* g_current_unit;
inline UnitEntry* current_unit() { return g_current_unit; }
inline void set_current_unit(UnitEntry* unit) { g_current_unit = unit; }

// True when one console entry serves both directions (both standard input
// and standard output are terminals).
bool console_is_shared();

// The entry that writes standard output: slot 63, or the shared entry set to
// descriptor 1.
UnitEntry* console_output_unit();
UnitEntry* console_input_unit();

// The unit number of the user slot whose entry uses the descriptor, -1 if
// none, 0 for the descriptor value 1024.
int32_t find_unit_by_descriptor(int32_t descriptor);

// First free user slot (1..61), or 0 when all are taken.
int32_t find_free_user_slot();

}  // namespace rt
