// The statement calls: begin, item and end calls build the descriptor; the
// end call of a WRITE and every call of a READ run it.
#include "core/statement.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/fast_paths.h"
#include "core/interpreter.h"
#include "core/statement_format.h"
#include "core/statement_lock.h"
#include "errors/error_state.h"
#include "input/input_engine_state.h"
#include "runtime.h"
#include "units/unit_table.h"

namespace rt {

constinit IoStatement g_statement;

// Everything a READ keeps outside the descriptor between its item calls.
struct SuspendedRead {
  InterpreterState interp;
  UnitEntry* current_unit = nullptr;
  bool error_handling_requested = false;
  bool end_handling_requested = false;
  bool end_of_file_pending = false;
  bool namelist_assigning = false;
  StatementKind kind = StatementKind::None;
  InputEngineState engines;
};

namespace {

constexpr int32_t kUnitLimit = 32767;
constexpr int32_t kDefaultReadMarker = -33000;
constexpr int32_t kDefaultWriteMarker = -34000;

constexpr int32_t kInvalidArgument = 6424;
constexpr int32_t kOutOfOrder = 6786;  // "recursive i/o reference"
constexpr int32_t kNoStorage = 6700;

// The entry a statement's unit argument routes to (nullptr: not connected).
const UnitEntry* statement_entry(int32_t unit, bool output) {
  const int32_t marker = output ? kDefaultWriteMarker : kDefaultReadMarker;
  return peek_routed_entry(unit == marker ? kNoUnit : unit, output);
}

// A call that has no statement to act on: an item or end call before any
// begin call, or after the end call. There are no flags to consult, so it
// is reported and the program ends.
[[noreturn, gnu::noinline, gnu::cold]] void refuse_without_statement() {
  clear_statement_flags();
  raise_refused_call(kOutOfOrder, StatementKind::None, nullptr);
}

// Refuses a call of the statement under way: the statement is abandoned
// with `code` (the first error wins), reported or returned as its flags
// say. Its status is set before the raise, so that a statement whose report
// ends the process is not written at exit.
[[gnu::noinline, gnu::cold]] int32_t refuse_in_statement(int32_t code, bool name_statement = true) {
  IoStatement& st = g_statement;
  if (st.status != 0) return st.status;
  const bool output = st.level.phase != Phase::Read;
  st.status = code;
  st.read_in_progress = false;  // a READ not yet started never starts
  RecoveryPoint recovery;
  try {
    g_errors.error_handling_requested = st.handles_errors();
    const StatementKind kind = !name_statement ? StatementKind::None
                               : output        ? StatementKind::Write
                                               : StatementKind::Read;
    raise_refused_call(code, kind, statement_entry(st.unit, output));
  } catch (const StatementAbandoned& abandoned) {
    return abandoned.status;
  }
}

// An item call of the wrong direction, or one without a statement.
[[gnu::noinline, gnu::cold]] int32_t refuse_item() {
  if (g_statement.level.depth == 0) refuse_without_statement();
  return refuse_in_statement(kOutOfOrder);
}

// A length that the interface does not accept (begin calls).
void refuse_length(StatementKind kind) {
  g_errors.error_handling_requested = g_statement.handles_errors();
  raise_runtime_error(kInvalidArgument, kind);
}

// An advance specifier matches a keyword when its first characters equal the
// keyword ignoring case and everything after them is blank.
bool keyword_matches(const char* text, int32_t length, const char* keyword) {
  int32_t n = static_cast<int32_t>(std::strlen(keyword));
  if (length < n) return false;
  for (int32_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != keyword[i]) return false;
  }
  for (int32_t i = n; i < length; ++i) {
    if (text[i] != ' ') return false;
  }
  return true;
}

enum class Advance { Absent, Yes, No };

Advance check_advance(const char* advance, int32_t length) {
  if (advance == nullptr) return Advance::Absent;
  if (length < 0) refuse_length(StatementKind::None);
  if (keyword_matches(advance, length, "NO")) return Advance::No;
  if (keyword_matches(advance, length, "YES")) return Advance::Yes;
  raise_runtime_error(6999, StatementKind::None);
}

// Runs a begin call's checks under its own recovery point; an illegal unit is
// returned as a status only when the flags argument is exactly -1. The
// statement stands at `phase` afterwards, begun even when a check failed:
// its items and its end call then return the status.
template <typename Body>
int32_t begin_guarded(Phase phase, Body body) {
  RecoveryPoint recovery;
  try {
    body();
    g_statement.level.phase = phase;
    return 0;
  } catch (const StatementAbandoned& abandoned) {
    g_statement.level.phase = phase;
    g_statement.status = abandoned.status;
    return abandoned.status;
  }
}

void check_unit(int32_t unit, int32_t default_marker, int32_t flags) {
  if (unit == default_marker) return;
  if (unit < -kUnitLimit || unit > kUnitLimit) {
    g_errors.error_handling_requested = flags == -1;
    raise_runtime_error(6314, StatementKind::None);
  }
}

// The descriptor entry of the statement's format program, in a descriptor
// with room for it.
void put_format_entry(const FormatProgram* program) {
  g_statement.format = program;
  DescriptorBuffer& d = g_statement.descriptor;
  uint8_t* const entry = d.extend(1 + kAddressSize);
  entry[0] = kTagCharByAddress;
  store_le(entry + 1, reinterpret_cast<uintptr_t>(program));
  d.set_byte(0, static_cast<uint8_t>(d.data()[0] | kHeaderFormat));
}

void append_format(const char* format, int32_t format_length) {
  if (format == nullptr) return;
  // -1: the text ends with a zero byte; no other negative length is one.
  if (format_length < -1) refuse_length(StatementKind::None);
  const FormatProgram* const program = acquire_format(format, format_length);
  g_statement.descriptor.ensure_room();
  put_format_entry(program);
}

void end_statement_format() {
  if (g_statement.format != nullptr) {
    release_format(g_statement.format);
    g_statement.format = nullptr;
  }
}

// A statement begun while another is under way: the outer one is saved,
// with, for a READ, everything its engines keep between item calls.
// Storage for the save is had before anything is changed; failing that, or
// past the deepest nesting, the program ends (the new statement could not be
// told apart from the outer one).
[[gnu::noinline]] void push_outer_statement() {
  IoStatement& st = g_statement;
  if (st.level.depth > kSavedStatementLimit) {
    clear_statement_flags();
    raise_runtime_error(kOutOfOrder, StatementKind::None);
  }
  SavedStatement& saved = st.saved[st.level.depth - 1];
  int32_t length = st.descriptor.length();
  saved.bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length > 0 ? length : 1)));
  if (saved.bytes != nullptr && st.level.phase == Phase::Read && saved.read == nullptr) {
    saved.read = new (std::nothrow) SuspendedRead;
  }
  if (saved.bytes == nullptr || (st.level.phase == Phase::Read && saved.read == nullptr)) {
    std::free(saved.bytes);
    saved.bytes = nullptr;
    clear_statement_flags();
    raise_runtime_error(kNoStorage, StatementKind::None);
  }
  std::memcpy(saved.bytes, st.descriptor.data(), static_cast<size_t>(length));
  saved.length = length;
  saved.format = st.format;
  saved.read_in_progress = st.read_in_progress;
  saved.status = st.status;
  saved.copies.take_from(st.copies);
  saved.phase = st.level.phase;
  saved.header = st.header;
  saved.unit = st.unit;
  if (st.level.phase == Phase::Read) {
    SuspendedRead& r = *saved.read;
    r.interp = g_interp;
    r.current_unit = current_unit();
    r.error_handling_requested = g_errors.error_handling_requested;
    r.end_handling_requested = g_errors.end_handling_requested;
    r.end_of_file_pending = g_errors.end_of_file_pending;
    r.namelist_assigning = g_errors.namelist_assigning;
    r.kind = g_errors.statement_kind;
    set_aside_input_engines(r.engines);
  }
  st.format = nullptr;
  st.read_in_progress = false;  // (false whenever no statement is under way)
}

// Out of line: most statements are not nested.
[[gnu::noinline]] void restore_outer_statement() {
  IoStatement& st = g_statement;
  SavedStatement& saved = st.saved[st.level.depth - 1];
  if (saved.bytes == nullptr) return;
  st.descriptor.reset(0);
  st.descriptor.put_bytes(saved.bytes, saved.length);
  std::free(saved.bytes);
  saved.bytes = nullptr;
  st.format = saved.format;
  st.read_in_progress = saved.read_in_progress;
  st.status = saved.status;
  st.copies.release();
  st.copies.take_from(saved.copies);
  st.level.phase = saved.phase;
  st.header = saved.header;
  st.unit = saved.unit;
  if (saved.phase == Phase::Read) {
    const SuspendedRead& r = *saved.read;
    g_interp = r.interp;
    set_current_unit(r.current_unit);
    g_errors.error_handling_requested = r.error_handling_requested;
    g_errors.end_handling_requested = r.end_handling_requested;
    g_errors.end_of_file_pending = r.end_of_file_pending;
    g_errors.namelist_assigning = r.namelist_assigning;
    g_errors.statement_kind = r.kind;
    take_back_input_engines(r.engines);
  }
}

// The statement has ended: the one it was begun in, if any, is under way
// again.
inline void pop_statement() {
  IoStatement& st = g_statement;
  if (--st.level.depth > 0) {
    restore_outer_statement();
  } else {
    st.level.phase = Phase::Idle;
  }
}

// A statement begun inside another may not use the unit of a READ under
// way (it would move that READ's record), nor may a READ use the unit of a
// WRITE collecting its items (the WRITE has not run yet and would find its
// record moved). A WRITE inside a WRITE on the same unit is fine: it runs
// whole before the outer one does. Statements abandoned by an error no
// longer count. The console is one unit when it is shared by both streams,
// two when a stream is redirected.
void check_unit_free(int32_t unit, bool output) {
  const IoStatement& st = g_statement;
  const int32_t marker = output ? kDefaultWriteMarker : kDefaultReadMarker;
  const int32_t number = unit == marker ? kNoUnit : unit;
  const UnitEntry* entry = peek_routed_entry(number, output);
  for (int32_t i = 0; i < st.level.depth - 1; ++i) {
    const SavedStatement& outer = st.saved[i];
    const bool outer_output = outer.phase != Phase::Read;
    if (outer.status != 0 || (output && outer_output)) continue;
    const int32_t outer_marker = outer_output ? kDefaultWriteMarker : kDefaultReadMarker;
    const int32_t outer_number = outer.unit == outer_marker ? kNoUnit : outer.unit;
    const UnitEntry* outer_entry = peek_routed_entry(outer_number, outer_output);
    const bool same = entry != nullptr ? entry == outer_entry : outer_entry == nullptr && outer_number == number;
    if (same) {
      g_errors.error_handling_requested = st.handles_errors();
      raise_refused_call(kOutOfOrder, output ? StatementKind::Write : StatementKind::Read, entry);
    }
  }
}

// Starts a descriptor: the header byte is filled in as the begin call goes.
void start_descriptor() {
  DescriptorBuffer& d = g_statement.descriptor;
  d.reset(0);
  d.ensure_room();
  d.put_u8(0);
}

void or_header(uint8_t bits) {
  g_statement.descriptor.set_byte(0, static_cast<uint8_t>(g_statement.descriptor.data()[0] | bits));
}

template <typename T, bool kOwnerChecked = false>
int32_t append_inline(ItemType type, T value);

// Out of line, so that the usual item call saves no register for them.
template <typename T>
[[gnu::noinline]] int32_t grow_then_append_inline(ItemType type, T value) {
  g_statement.descriptor.ensure_room();
  return append_inline<T, true>(type, value);
}

template <typename T, bool kOwnerChecked>
int32_t append_inline(ItemType type, T value) {
  if (!kOwnerChecked && !statement_lock_plainly_held()) [[unlikely]] {
    return item_call_outside_fast_path([=] { return append_inline<T, true>(type, value); });
  }
  if (g_statement.level.phase != Phase::Write) [[unlikely]]
    return refuse_item();
  DescriptorBuffer& d = g_statement.descriptor;
  if (!d.has_room()) [[unlikely]] {
    return grow_then_append_inline(type, value);
  }
  uint8_t* const at = d.extend(1 + static_cast<int32_t>(sizeof(T)));
  at[0] = tag_for(static_cast<uint8_t>(type), true);
  store_le(at + 1, value);
  return 0;
}

int32_t append_write_char(const char* address, int32_t length) {
  StatementItemCall call;
  if (length < 0) length = 0;
  const char* copy = g_statement.copies.copy(address, length);
  if (copy == nullptr) return refuse_in_statement(kNoStorage, false);
  DescriptorBuffer& d = g_statement.descriptor;
  d.ensure_room();
  d.put_u8(kTagCharByAddress);
  d.put_address(copy);
  d.put_u8(kCharLength32);
  d.put(length);
  return 0;
}

// A READ item call outside a READ, or with no target.
[[gnu::noinline, gnu::cold]] int32_t refuse_read_item() {
  if (g_statement.level.phase != Phase::Read) return refuse_item();
  return refuse_in_statement(kInvalidArgument);
}

// Ends the descriptor with the end marker and returns its start, taken
// before the marker is stored (a byte store could make it be read again).
uint8_t* put_end_marker(DescriptorBuffer& d) {
  d.ensure_room();
  uint8_t* const start = d.data();
  *d.extend(1) = kMarkerEnd;
  return start;
}

// A descriptor of the end marker alone, for a READ whose items have run.
uint8_t* end_marker_alone(DescriptorBuffer& d) {
  uint8_t* const start = d.data();
  d.reset(1);
  start[0] = kMarkerEnd;
  return start;
}

// A READ item: the first starts the statement, each later one resumes it
// with a descriptor holding just this item. With kRoomChecked the caller
// has found room for an entry at the descriptor's length, and so at its
// start too.
template <bool kRoomChecked = false>
[[gnu::always_inline]] inline int32_t read_item_in_statement(ItemType type, void* address, int32_t char_length) {
  DescriptorBuffer& d = g_statement.descriptor;
  const bool first = g_statement.read_in_progress;
  if (!first) d.reset(0);
  if (!kRoomChecked) d.ensure_room();
  const uint8_t* const start = d.data();
  if (type == ItemType::Char) {
    d.put_u8(kTagCharByAddress);
    d.put_address(address);
    if (char_length < 0) char_length = 0;
    // A length beyond 16 bits takes the 32-bit form rather than being cut.
    if (char_length <= INT16_MAX) {
      d.put_u8(kCharLength16);
      d.put(static_cast<int16_t>(char_length));
    } else {
      d.put_u8(kCharLength32);
      d.put(char_length);
    }
    d.put_u8(kMarkerPause);
  } else {
    // The entry and the pause marker in one piece.
    uint8_t* const at = d.extend(1 + sizeof(uintptr_t) + 1);
    at[0] = tag_for(static_cast<uint8_t>(type), false);
    store_le(at + 1, reinterpret_cast<uintptr_t>(address));
    at[1 + sizeof(uintptr_t)] = kMarkerPause;
  }
  if (first) {
    g_statement.read_in_progress = false;
    g_statement.status = start_read(start);
  } else {
    g_statement.status = resume_read(start, g_statement.status);
  }
  return g_statement.status;
}

// Every other READ item call: on a thread without a statement (it takes the
// lock for the call), inside a nested statement, out of order, with a null
// target, or with a descriptor that must grow.
[[gnu::noinline]] int32_t read_item_unusual(ItemType type, void* address, int32_t char_length) {
  StatementItemCall call;
  if (g_statement.level.phase != Phase::Read || address == nullptr) return refuse_read_item();
  return read_item_in_statement(type, address, char_length);
}

// The usual item call, inside this thread's only statement, a READ, with a
// target, takes no guard: the lock stays as it is. It makes no call before
// the statement runs, so it keeps its arguments in scratch registers.
inline int32_t read_item(ItemType type, void* address, int32_t char_length = -1) {
  if (!statement_lock_plainly_held() || g_statement.level.phase != Phase::Read || address == nullptr ||
      !g_statement.descriptor.has_room()) [[unlikely]]
    return read_item_unusual(type, address, char_length);
  return read_item_in_statement<true>(type, address, char_length);
}

// The usual WRITE: no statement under way, advancing, an explicit unit
// number in range, no copies left to release and a descriptor that needs no
// allocation. Starting it cannot fail, so it takes no recovery point. (A
// fast route: begin_write_general writes the same descriptor.)
bool begins_plain_write(int32_t unit, const char* advance) {
  return kFastPaths && g_statement.level.depth == 0 && advance == nullptr && unit >= -kUnitLimit &&
         unit <= kUnitLimit && g_statement.copies.empty() && g_statement.descriptor.holds_first_entry();
}

// The unit part of a general begin call's descriptor. Non-advancing or on
// the default unit: an extension byte with `extension_flags` and, with a
// SIZE= variable, its address (the variable starts at 0). Otherwise the
// 16-bit unit code. Then the unit number, unless it is the default.
void put_unit_part(int32_t unit, int32_t default_marker, bool non_advancing, uint8_t extension_flags,
                   int32_t* size_variable) {
  DescriptorBuffer& d = g_statement.descriptor;
  if (non_advancing || unit == default_marker) {
    or_header(kUnitCodeExtension);
    uint8_t extension = extension_flags;
    if (non_advancing) extension |= kExtNonAdvancing;
    if (unit == default_marker) extension |= kExtDefaultUnit;
    if (size_variable != nullptr) extension |= kExtSizeVariable;
    d.put_u8(extension);
    if (size_variable != nullptr) {
      d.put_address(size_variable);
      *size_variable = 0;
    }
  } else {
    or_header(kUnitCode16);
  }
  if (unit != default_marker) d.put(static_cast<int16_t>(unit));
}

// Starts the descriptor of a statement on an explicit unit number in range
// without an extension byte: the header and the 16-bit unit number, as the
// general begin calls write them, in a buffer that holds the first entry.
void start_unit_descriptor(uint8_t header, int32_t unit) {
  DescriptorBuffer& d = g_statement.descriptor;
  d.reset(0);
  uint8_t* const at = d.extend(1 + sizeof(int16_t));
  at[0] = static_cast<uint8_t>(header | kUnitCode16);
  store_le(at + 1, static_cast<int16_t>(unit));
}

// The descriptor's header and unit number for a plain WRITE.
void start_plain_write(int32_t unit, int32_t flags) {
  static_assert(kDefaultWriteMarker < -kUnitLimit);
  IoStatement& st = g_statement;
  const uint8_t header = (flags & IO_WRITE_HANDLES_ERRORS) != 0 ? kHeaderHandlesErrors : 0;
  st.level.depth = 1;
  st.level.phase = Phase::Write;
  st.status = 0;
  st.header = header;
  st.unit = unit;
  start_unit_descriptor(header, unit);
}

// The usual READ: no statement under way, advancing, an explicit unit
// number in range and a descriptor that needs no allocation (a SIZE=
// variable without ADVANCE= plays no part). Starting it cannot fail. (A
// fast route: begin_read_general writes the same descriptor.)
bool begins_plain_read(int32_t unit, const char* advance) {
  static_assert(kDefaultReadMarker < -kUnitLimit);
  return kFastPaths && g_statement.level.depth == 0 && advance == nullptr && unit >= -kUnitLimit &&
         unit <= kUnitLimit && g_statement.descriptor.holds_first_entry();
}

// The format of a plain begin call, when it is not the one of the statement
// before: its lookup can fail, so it runs under a recovery point. A READ
// whose format was found is ready for its first item.
template <Phase kPhase>
[[gnu::noinline]] int32_t look_up_plain_format(const char* format, int32_t format_length) {
  const int32_t status = begin_guarded(kPhase, [&] {
    g_statement.level.phase = Phase::Busy;
    append_format(format, format_length);
  });
  if (kPhase == Phase::Read && status == 0) g_statement.read_in_progress = true;
  return status;
}

// The format of a plain begin call. The format of the statement before, the
// usual case, is taken again at once: that cannot fail, so it needs no
// recovery point.
template <Phase kPhase>
[[gnu::always_inline]] inline int32_t append_plain_format(const char* format, int32_t format_length) {
  if (g_statement.descriptor.has_room()) {
    if (const FormatProgram* program = reuse_recent_format(format, format_length)) {
      put_format_entry(program);
      if (kPhase == Phase::Read) g_statement.read_in_progress = true;
      return 0;
    }
  }
  return look_up_plain_format<kPhase>(format, format_length);
}

// Every begin call that does not take the plain way: a statement under way
// is saved first, so that the end call restores it even when this begin call
// fails. The new statement is Busy until its checks are done.
[[gnu::always_inline]] inline void begin_statement(int32_t unit, bool handles_errors) {
  IoStatement& st = g_statement;
  if (st.level.depth > 0) push_outer_statement();
  ++st.level.depth;
  st.level.phase = Phase::Busy;
  st.status = 0;
  st.header = handles_errors ? kHeaderHandlesErrors : 0;
  st.unit = unit;
  st.copies.release();
  clear_statement_flags();
}

// Every other begin call of a WRITE: nested, non-advancing, the default
// unit, a unit number out of range.
[[gnu::noinline]] int32_t begin_write_general(int32_t unit, const char* format, int32_t format_length,
                                              const char* advance, int32_t advance_length, int32_t flags) {
  return begin_guarded(Phase::Write, [&] {
    begin_statement(unit, (flags & IO_WRITE_HANDLES_ERRORS) != 0);
    start_descriptor();
    check_unit(unit, kDefaultWriteMarker, flags);
    if (g_statement.level.depth > 1) check_unit_free(unit, true);
    Advance adv = check_advance(advance, advance_length);
    put_unit_part(unit, kDefaultWriteMarker, adv == Advance::No, 0, nullptr);
    append_format(format, format_length);
    if ((flags & IO_WRITE_HANDLES_ERRORS) != 0) or_header(kHeaderHandlesErrors);
  });
}

// Every other begin call of a READ: nested, ADVANCE= given, the default
// unit, a unit number out of range.
[[gnu::noinline]] int32_t begin_read_general(int32_t unit, const char* format, int32_t format_length,
                                             const char* advance, int32_t advance_length, int32_t* size_variable,
                                             int32_t flags) {
  return begin_guarded(Phase::Read, [&] {
    begin_statement(unit, (flags & IO_READ_HANDLES_ERRORS) != 0);
    check_unit(unit, kDefaultReadMarker, flags);
    if (g_statement.level.depth > 1) check_unit_free(unit, false);
    start_descriptor();
    Advance adv = check_advance(advance, advance_length);
    if (adv == Advance::Yes && size_variable != nullptr) raise_runtime_error(6800, StatementKind::None);
    put_unit_part(unit, kDefaultReadMarker, adv == Advance::No, (flags & IO_READ_HANDLES_EOR) != 0 ? kExtHandlesEor : 0,
                  size_variable);
    append_format(format, format_length);
    if ((flags & IO_READ_HANDLES_ERRORS) != 0) or_header(kHeaderHandlesErrors);
    if ((flags & IO_READ_HANDLES_END) != 0) or_header(kHeaderHandlesEnd);
    g_statement.read_in_progress = true;
  });
}

// Ends the statement under way: its format and copies are released and an
// outer statement, if any, is restored.
void drop_statement() {
  g_statement.read_in_progress = false;
  end_statement_format();
  clear_statement_flags();
  g_statement.copies.release();
  pop_statement();
}

// An end call of the other direction: the statement under way is abandoned
// with 6786 (reported or returned as its flags say) and ended, since the
// program takes it for ended.
[[gnu::noinline, gnu::cold]] int32_t end_out_of_order() {
  if (g_statement.level.depth == 0) refuse_without_statement();
  const int32_t status = refuse_in_statement(kOutOfOrder);
  drop_statement();
  return status;
}

// Every end call but the usual one: nested, out of order, on a thread
// without a statement (it takes the lock for the call), or in a build
// without the fast routes.
[[gnu::noinline]] int32_t end_read_general() {
  StatementEndCall end;
  IoStatement& st = g_statement;
  if (st.level.phase != Phase::Read) [[unlikely]]
    return end_out_of_order();
  DescriptorBuffer& d = st.descriptor;
  if (st.read_in_progress) {
    st.read_in_progress = false;
    const uint8_t* const start = put_end_marker(d);
    if (st.status == 0) st.status = start_read(start);
  } else {
    st.status = resume_read(end_marker_alone(d), st.status);
  }
  const int32_t status = st.status;
  drop_statement();  // restores an outer statement's own status
  return status;
}

[[gnu::noinline]] int32_t end_write_general() {
  StatementEndCall end;
  IoStatement& st = g_statement;
  if (st.level.phase != Phase::Write) [[unlikely]]
    return end_out_of_order();
  DescriptorBuffer& d = st.descriptor;
  int32_t status = st.status;
  if (status == 0) {
    st.level.phase = Phase::Busy;
    status = run_write(put_end_marker(d));
  }
  st.status = status;
  drop_statement();  // restores an outer statement's own status
  return status;
}

// The usual end call: this thread's only statement, of the call's direction,
// with nobody waiting for the lock. (A fast route: the general end calls do
// the same for it.)
inline bool ends_plain_statement(Phase phase) {
  return kFastPaths && statement_lock_plainly_held() &&
         std::bit_cast<uint16_t>(g_statement.level) == std::bit_cast<uint16_t>(StatementLevel{phase, 1});
}

// The release of the usual end call found a thread waiting for the lock (or
// the process ending): out of line, so that the usual release is one
// compare-and-swap and a return.
[[gnu::noinline, gnu::cold]] int32_t leave_statement_then_return(uintptr_t word, int32_t status) {
  leave_statement_slow(word);
  return status;
}

// The usual statement has ended and the lock is free. Its status is not
// kept: with no statement under way nothing reads it, and the next begin
// call sets it.
inline int32_t end_plain_statement(int32_t status) {
  g_statement.level = StatementLevel{Phase::Idle, 0};
  uintptr_t word;
  if (!try_leave_statement(word)) [[unlikely]]
    return leave_statement_then_return(word, status);
  return status;
}

}  // namespace

bool read_under_way_on(int32_t unit) {
  const IoStatement& st = g_statement;
  if (st.level.depth == 0) return false;
  const UnitEntry* entry = peek_routed_entry(unit, false);
  if (entry == nullptr) return false;
  const auto reads_entry = [entry](Phase phase, int32_t status, int32_t statement_unit) {
    return phase == Phase::Read && status == 0 && statement_entry(statement_unit, false) == entry;
  };
  if (reads_entry(st.level.phase, st.status, st.unit)) return true;
  for (int32_t i = 0; i < st.level.depth - 1; ++i) {
    if (reads_entry(st.saved[i].phase, st.saved[i].status, st.saved[i].unit)) return true;
  }
  return false;
}

StatementContextKeeper::StatementContextKeeper()
    : active_(g_statement.level.phase == Phase::Read && !g_statement.read_in_progress),
      unit_(current_unit()),
      error_handling_requested_(g_errors.error_handling_requested),
      end_handling_requested_(g_errors.end_handling_requested),
      end_of_file_pending_(g_errors.end_of_file_pending),
      namelist_assigning_(g_errors.namelist_assigning),
      kind_(g_errors.statement_kind) {}

StatementContextKeeper::~StatementContextKeeper() {
  if (!active_) return;
  set_current_unit(unit_);
  g_errors.error_handling_requested = error_handling_requested_;
  g_errors.end_handling_requested = end_handling_requested_;
  g_errors.end_of_file_pending = end_of_file_pending_;
  g_errors.namelist_assigning = namelist_assigning_;
  g_errors.statement_kind = kind_;
}

void initialize_statements() {
  g_statement.descriptor.allocate();
  g_statement.level.depth = 0;
  g_statement.level.phase = Phase::Idle;
}

void finish_statements_at_exit() {
  IoStatement& st = g_statement;
  while (st.level.depth > 0) {
    if (st.level.phase == Phase::Write && st.status == 0) {
      st.level.phase = Phase::Busy;
      run_write(put_end_marker(st.descriptor));
    }
    drop_statement();
  }
}

void release_statements() {
  end_statement_format();
  g_statement.copies.free_all();
  for (SavedStatement& saved : g_statement.saved) {
    // An outer WRITE still waiting for a nested one holds its program.
    if (saved.bytes != nullptr) release_format(saved.format);
    saved.format = nullptr;
    std::free(saved.bytes);
    saved.bytes = nullptr;
    saved.copies.free_all();
    delete saved.read;
    saved.read = nullptr;
  }
  g_statement.descriptor.release();
  release_format_pool();
}

}  // namespace rt

using namespace rt;

extern "C" {

// The begin call of a READ on a thread that holds the statement lock.
static int32_t begin_read_holding_lock(int32_t unit, const char* format, int32_t format_length, const char* advance,
                                       int32_t advance_length, int32_t* size_variable, int32_t flags) {
  if (begins_plain_read(unit, advance)) {
    IoStatement& st = g_statement;
    st.level.depth = 1;
    st.level.phase = Phase::Read;
    st.status = 0;
    st.unit = unit;
    clear_statement_flags();
    uint8_t header = 0;
    if ((flags & IO_READ_HANDLES_ERRORS) != 0) header |= kHeaderHandlesErrors;
    if ((flags & IO_READ_HANDLES_END) != 0) header |= kHeaderHandlesEnd;
    st.header = header;
    start_unit_descriptor(header, unit);
    if (format != nullptr) return append_plain_format<Phase::Read>(format, format_length);
    st.read_in_progress = true;
    return 0;
  }
  return begin_read_general(unit, format, format_length, advance, advance_length, size_variable, flags);
}

// A nested READ, or one that waits for another thread's statement: out of
// line, as for a WRITE.
[[gnu::noinline]] static int32_t begin_read_after_waiting(int32_t unit, const char* format, int32_t format_length,
                                                          const char* advance, int32_t advance_length,
                                                          int32_t* size_variable, int32_t flags) {
  enter_statement_slow();
  return begin_read_holding_lock(unit, format, format_length, advance, advance_length, size_variable, flags);
}

int32_t io_begin_read(int32_t unit, const char* format, int32_t format_length, const char* advance,
                      int32_t advance_length, int32_t* size_variable, int32_t flags) {
  if (!try_enter_statement()) [[unlikely]] {
    return begin_read_after_waiting(unit, format, format_length, advance, advance_length, size_variable, flags);
  }
  return begin_read_holding_lock(unit, format, format_length, advance, advance_length, size_variable, flags);
}

// The begin call of a WRITE on a thread that holds the statement lock.
static int32_t begin_write_holding_lock(int32_t unit, const char* format, int32_t format_length, const char* advance,
                                        int32_t advance_length, int32_t flags) {
  if (begins_plain_write(unit, advance)) {
    clear_statement_flags();
    start_plain_write(unit, flags);
    if (format == nullptr) return 0;
    return append_plain_format<Phase::Write>(format, format_length);
  }
  return begin_write_general(unit, format, format_length, advance, advance_length, flags);
}

// A nested WRITE, or one that waits for another thread's statement: out of
// line, so that the usual begin call keeps its arguments where they came.
[[gnu::noinline]] static int32_t begin_write_after_waiting(int32_t unit, const char* format, int32_t format_length,
                                                           const char* advance, int32_t advance_length, int32_t flags) {
  enter_statement_slow();
  return begin_write_holding_lock(unit, format, format_length, advance, advance_length, flags);
}

int32_t io_begin_write(int32_t unit, const char* format, int32_t format_length, const char* advance,
                       int32_t advance_length, int32_t flags) {
  if (!try_enter_statement()) [[unlikely]] {
    return begin_write_after_waiting(unit, format, format_length, advance, advance_length, flags);
  }
  return begin_write_holding_lock(unit, format, format_length, advance, advance_length, flags);
}

int32_t io_write_int1(int32_t value) { return append_inline(ItemType::Int1, static_cast<int8_t>(value)); }
int32_t io_write_int2(int32_t value) { return append_inline(ItemType::Int2, static_cast<int16_t>(value)); }
int32_t io_write_int4(int32_t value) { return append_inline(ItemType::Int4, value); }
int32_t io_write_log1(int8_t value) { return append_inline(ItemType::Log4, static_cast<int32_t>(value)); }
int32_t io_write_log2(int16_t value) { return append_inline(ItemType::Log4, static_cast<int32_t>(value)); }
int32_t io_write_log4(int32_t value) { return append_inline(ItemType::Log4, value); }
int32_t io_write_real4(float value) { return append_inline(ItemType::Real4, value); }
int32_t io_write_real8(double value) { return append_inline(ItemType::Real8, value); }
int32_t io_write_complex8(ComplexSingle value) { return append_inline(ItemType::Complex8, value); }
int32_t io_write_complex16(ComplexDouble value) { return append_inline(ItemType::Complex16, value); }

int32_t io_write_char(const char* address, int32_t length) {
  if (g_statement.level.phase != Phase::Write) [[unlikely]]
    return refuse_item();
  if (address == nullptr && length > 0) [[unlikely]]
    return refuse_in_statement(kInvalidArgument);
  // Growing the descriptor can fail too; that raise reports, and returns
  // only while the process is ending.
  try {
    return append_write_char(address, length);
  } catch (const StatementAbandoned& abandoned) {
    return abandoned.status;
  }
}

int32_t io_write_char_fixed(const char* address, int32_t length) { return io_write_char(address, length); }

int32_t io_read_int1(int8_t* address) { return read_item(ItemType::Int1, address); }
int32_t io_read_int2(int16_t* address) { return read_item(ItemType::Int2, address); }
int32_t io_read_int4(int32_t* address) { return read_item(ItemType::Int4, address); }
int32_t io_read_log1(int8_t* address) { return read_item(ItemType::Log1, address); }
int32_t io_read_log2(int16_t* address) { return read_item(ItemType::Log2, address); }
int32_t io_read_log4(int32_t* address) { return read_item(ItemType::Log4, address); }
int32_t io_read_real4(float* address) { return read_item(ItemType::Real4, address); }
int32_t io_read_real8(double* address) { return read_item(ItemType::Real8, address); }
int32_t io_read_complex8(ComplexSingle* address) { return read_item(ItemType::Complex8, address); }
int32_t io_read_complex16(ComplexDouble* address) { return read_item(ItemType::Complex16, address); }
int32_t io_read_char(char* address, int32_t length) {
  // An empty target needs no storage: it may be given as a null address.
  static char empty_target[1];
  if (address == nullptr && length <= 0) address = empty_target;
  return read_item(ItemType::Char, address, length);
}

int32_t io_end_read(void) {
  IoStatement& st = g_statement;
  if (!ends_plain_statement(Phase::Read)) [[unlikely]]
    return end_read_general();
  DescriptorBuffer& d = st.descriptor;
  int32_t status = st.status;
  if (st.read_in_progress) {
    st.read_in_progress = false;
    const uint8_t* const start = put_end_marker(d);
    if (status == 0) status = start_read(start);
  } else {
    status = resume_read(end_marker_alone(d), status);
  }
  end_statement_format();
  clear_statement_flags();
  return end_plain_statement(status);
}

int32_t io_end_write(void) {
  IoStatement& st = g_statement;
  if (!ends_plain_statement(Phase::Write)) [[unlikely]]
    return end_write_general();
  DescriptorBuffer& d = st.descriptor;
  int32_t status = st.status;
  if (status == 0) {
    st.level.phase = Phase::Busy;
    status = run_write(put_end_marker(d));
  }
  end_statement_format();
  clear_statement_flags();
  st.copies.release();
  return end_plain_statement(status);
}

}  // extern "C"
