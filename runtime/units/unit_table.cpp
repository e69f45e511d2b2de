/*
 * Keeps the table of unit slots and maps a unit number to the entry a statement works on. User
 * slots from 1 up to kUserSlotLimit hold explicit connections. Fixed slots hold the internal unit
 * and the console, which is one shared entry when standard input and output are both terminals,
 * and separate input and output entries otherwise. route and select_unit resolve a number through
 * a one-result cache of the user-slot search, and send units 0, 5 and 6, kNoUnit and console
 * aliases to a console entry. create_startup_units must run before any lookup, since the console
 * routes dereference the input entry without a check.
 */
#include "units/unit_table.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "errors/error_state.h"
#include "units/platform.h"

namespace rt {

UnitSlot g_unit_slots[kSlotCount + 1];
constinit UnitEntry* g_current_unit = nullptr;

namespace {

// The last search of the user slots: the unit number and the slot that held
// it, 0 when none did. A program usually names the same unit statement after
// statement; every change of a user slot forgets the result.
int32_t g_searched_unit = kNoUnit;
int32_t g_searched_slot = 0;

int32_t search_user_slots(int32_t unit) {
  if (unit == g_searched_unit) {
    // A remembered miss returns at once; a remembered hit is still checked against its slot. For
    // example, naming unconnected unit 12 in two statements in a row scans the slots only once.
    if (g_searched_slot == 0) return 0;
    const UnitSlot& s = g_unit_slots[g_searched_slot];
    if (s.entry != nullptr && s.unit_number == unit) return g_searched_slot;
  }
  int32_t found = 0;
  for (int32_t slot = 1; slot < kUserSlotLimit; ++slot) {
    const UnitSlot& s = g_unit_slots[slot];
    if (s.entry != nullptr && s.unit_number == unit) {
      found = slot;
      break;
    }
  }
  g_searched_unit = unit;
  g_searched_slot = found;
  return found;
}

// When no unit or unit 0 is named, these statement kinds use the console output side and every
// other kind uses the input side.
bool routes_to_console_output(StatementKind kind) {
  return kind == StatementKind::Unnamed || kind == StatementKind::Close || kind == StatementKind::Write;
}

int32_t console_output_route() {
  UnitSlot& out = g_unit_slots[kConsoleOutputSlot];
  if (out.entry != nullptr) return kConsoleOutputSlot;
  UnitEntry* shared = g_unit_slots[kConsoleInputSlot].entry;
  // With a shared console, the one entry writes through descriptor 1, and its buffer position
  // restarts at 0 each time output is routed to it.
  shared->buffer.handle = 1;
  shared->buffer.position = 0;
  return kConsoleInputSlot;
}

int32_t console_input_route(int32_t unit) {
  // On a shared entry the handle is switched on each call: unit 0 selects descriptor 1 and any
  // other number selects descriptor 0. A separate output entry leaves the input entry's handle
  // alone.
  if (console_is_shared()) g_unit_slots[kConsoleInputSlot].entry->buffer.handle = unit == 0 ? 1 : 0;
  return kConsoleInputSlot;
}

int32_t route(int32_t unit) {
  if (unit != kNoUnit) {
    if (unit == kInternalUnitNumber) return kInternalSlot;
    if (int32_t slot = search_user_slots(unit); slot != 0) {
      if ((g_unit_slots[slot].entry->flags & kConsoleAlias) == 0) return slot;
      unit = kNoUnit;  // an alias of the console takes the default route
    }
    if (unit == 5) return console_input_route(unit);
    if (unit == 6) return console_output_route();
    // Any other unconnected number, such as 12, is reported as not connected rather than falling
    // back to the console.
    if (unit != 0 && unit != kNoUnit) return kNotConnected;
  }
  if (routes_to_console_output(g_errors.statement_kind)) return console_output_route();
  return console_input_route(unit);
}

}  // namespace

void forget_unit_search() {
  g_searched_unit = kNoUnit;
  g_searched_slot = 0;
}

UnitEntry* create_unit_entry(const char* name, ConnectionKind kind, int32_t buffer_size) {
  auto* entry = new (std::nothrow) UnitEntry;
  size_t name_length = std::strlen(name);
  char* name_copy = static_cast<char*>(std::malloc(name_length + 1));
  char* data = buffer_size > 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(buffer_size))) : nullptr;
  // All three allocations are tried before any is checked, so a single path frees whatever
  // succeeded and raises 6700. A buffer_size of 0 asks for no data buffer and is not a failure.
  if (entry == nullptr || name_copy == nullptr || (buffer_size > 0 && data == nullptr)) {
    delete entry;
    std::free(name_copy);
    std::free(data);
    raise_runtime_error(6700, StatementKind::None);
  }
  std::memcpy(name_copy, name, name_length + 1);
  entry->file_name = name_copy;
  entry->kind = kind;
  entry->buffer.data = data;
  entry->buffer.capacity = buffer_size;
  // Internal and terminal entries treat the first character of a record as carriage control; file
  // entries write records as they are.
  bool control = kind == ConnectionKind::Internal || kind == ConnectionKind::Terminal;
  entry->modes = control ? kModeControlCharacter : kModeList;
  return entry;
}

void free_unit_entry(UnitEntry* entry) {
  if (entry == nullptr) return;
  // Keeps g_current_unit from pointing at the freed entry.
  if (g_current_unit == entry) g_current_unit = nullptr;
  std::free(entry->file_name);
  std::free(entry->buffer.data);
  delete entry;
}

void create_startup_units() {
  UnitEntry* internal = create_unit_entry("internal", ConnectionKind::Internal, 0);
  g_unit_slots[kInternalSlot] = {kInternalUnitNumber, internal, 0};
  g_errors.frames = nullptr;

  UnitEntry* console = create_unit_entry("CON", ConnectionKind::Terminal, kConsoleBufferSize);
  console->buffer.handle = 1;
  g_unit_slots[kConsoleInputSlot] = {0, console, 0};
  // Only when descriptors 0 and 1 are both terminals does one entry serve the console. Otherwise
  // output gets its own entry on descriptor 1, and input reads descriptor 0.
  if (!(is_terminal(0) && is_terminal(1))) {
    UnitEntry* output = create_unit_entry("CON", ConnectionKind::Terminal, kConsoleBufferSize);
    output->buffer.handle = 1;
    g_unit_slots[kConsoleOutputSlot] = {0, output, 0};
    console->buffer.handle = 0;
  }
}

void release_startup_units() {
  for (int32_t slot : {kConsoleInputSlot, kConsoleOutputSlot, kInternalSlot}) {
    free_unit_entry(g_unit_slots[slot].entry);
    g_unit_slots[slot] = UnitSlot{};
  }
  g_current_unit = nullptr;
}

int32_t find_unit_slot(int32_t unit) {
  int32_t slot = route(unit);
  // A successful lookup clears the entry's last_status for the new statement.
  if (slot != kNotConnected && g_unit_slots[slot].entry != nullptr) g_unit_slots[slot].entry->last_status = 0;
  return slot;
}

// Resolves a number as route does but changes nothing: no cache update, no handle switch and no
// last_status reset. Here output chooses the console side for 0 and kNoUnit, while units 5 and 6
// force input and output.
const UnitEntry* peek_routed_entry(int32_t unit, bool output) {
  if (unit == kInternalUnitNumber) return g_unit_slots[kInternalSlot].entry;
  if (unit != kNoUnit) {
    for (int32_t slot = 1; slot < kUserSlotLimit; ++slot) {
      const UnitSlot& s = g_unit_slots[slot];
      if (s.entry == nullptr || s.unit_number != unit) continue;
      if ((s.entry->flags & kConsoleAlias) == 0) return s.entry;
      unit = kNoUnit;  // an alias of the console takes the default route
      break;
    }
    if (unit == 5) output = false;
    if (unit == 6) output = true;
    if (unit != 0 && unit != 5 && unit != 6 && unit != kNoUnit) return nullptr;
  }
  if (output && g_unit_slots[kConsoleOutputSlot].entry != nullptr) return g_unit_slots[kConsoleOutputSlot].entry;
  return g_unit_slots[kConsoleInputSlot].entry;
}

UnitEntry* select_unit(int32_t unit) {
  // The usual statement names the connected user unit of the one before.
  if (unit == g_searched_unit && g_searched_slot != 0) {
    UnitSlot& s = g_unit_slots[g_searched_slot];
    if (s.entry != nullptr && s.unit_number == unit && (s.entry->flags & kConsoleAlias) == 0) {
      s.entry->last_status = 0;
      g_current_unit = s.entry;
      return g_current_unit;
    }
  }
  int32_t slot = find_unit_slot(unit);
  if (slot != kNotConnected) {
    g_current_unit = g_unit_slots[slot].entry;
    return g_current_unit;
  }
  // For these statement kinds an unconnected unit yields nullptr for the caller to handle; any
  // other kind reports 6420 with the internal entry made current.
  switch (g_errors.statement_kind) {
    case StatementKind::Close:
    case StatementKind::Write:
    case StatementKind::Open:
    case StatementKind::Read:
    case StatementKind::Rewind:
      g_current_unit = nullptr;
      return nullptr;
    default:
      g_current_unit = g_unit_slots[kInternalSlot].entry;
      raise_statement_error(6420);
  }
}

bool console_is_shared() { return g_unit_slots[kConsoleOutputSlot].entry == nullptr; }

UnitEntry* console_output_unit() {
  if (g_unit_slots[kConsoleOutputSlot].entry != nullptr) return g_unit_slots[kConsoleOutputSlot].entry;
  UnitEntry* shared = g_unit_slots[kConsoleInputSlot].entry;
  if (shared != nullptr) shared->buffer.handle = 1;
  return shared;
}

UnitEntry* console_input_unit() { return g_unit_slots[kConsoleInputSlot].entry; }

int32_t find_unit_by_descriptor(int32_t descriptor) {
  // Descriptor 1024 maps to unit 0. Other descriptors are searched only in user slots, and -1
  // means none matched.
  if (descriptor == 1024) return 0;
  for (int32_t slot = 1; slot < kUserSlotLimit; ++slot) {
    const UnitSlot& s = g_unit_slots[slot];
    if (s.entry != nullptr && s.entry->buffer.handle == descriptor) return s.unit_number;
  }
  return -1;
}

int32_t find_free_user_slot() {
  for (int32_t slot = 1; slot < kUserSlotLimit; ++slot) {
    // A reserved slot counts as taken even without an entry; 0 means every user slot is in use.
    if (g_unit_slots[slot].entry == nullptr && g_unit_slots[slot].reserved == 0) return slot;
  }
  return 0;
}

}  // namespace rt
