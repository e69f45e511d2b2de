// The statement calls: begin, item and end calls build the descriptor; the
// end call of a WRITE and every call of a READ run it.
#include "core/statement.h"

#include <cstdlib>
#include <cstring>

#include "core/interpreter.h"
#include "core/statement_format.h"
#include "core/statement_lock.h"
#include "errors/error_state.h"
#include "runtime.h"
#include "units/unit_table.h"

namespace rt {

constinit IoStatement g_statement;

namespace {

constexpr int32_t kUnitLimit = 32767;
constexpr int32_t kDefaultReadMarker = -33000;
constexpr int32_t kDefaultWriteMarker = -34000;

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
  if (keyword_matches(advance, length, "NO")) return Advance::No;
  if (keyword_matches(advance, length, "YES")) return Advance::Yes;
  raise_runtime_error(6999, StatementKind::None);
}

// Runs a begin call's checks under its own recovery point; an illegal unit is
// returned as a status only when the flags argument is exactly -1.
template <typename Body>
int32_t begin_guarded(Body body) {
  RecoveryPoint recovery;
  try {
    body();
    return 0;
  } catch (const StatementAbandoned& abandoned) {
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

void append_format(const char* format, int32_t format_length) {
  if (format == nullptr) return;
  const FormatProgram* const program = acquire_format(format, format_length);
  g_statement.format = program;
  DescriptorBuffer& d = g_statement.descriptor;
  d.ensure_room();
  uint8_t* const entry = d.extend(1 + kAddressSize);
  entry[0] = kTagCharByAddress;
  store_le(entry + 1, reinterpret_cast<uintptr_t>(program));
  d.set_byte(0, static_cast<uint8_t>(d.data()[0] | kHeaderFormat));
}

void end_statement_format() {
  if (g_statement.format != nullptr) release_format(g_statement.format);
  g_statement.format = nullptr;
}

void push_outer_write() {
  if (g_statement.depth > kSavedStatementLimit) raise_runtime_error(6786, StatementKind::None);
  SavedStatement& saved = g_statement.saved[g_statement.depth - 1];
  int32_t length = g_statement.descriptor.length();
  saved.bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length > 0 ? length : 1)));
  if (saved.bytes == nullptr) raise_runtime_error(6700, StatementKind::None);
  std::memcpy(saved.bytes, g_statement.descriptor.data(), static_cast<size_t>(length));
  saved.length = length;
  saved.format = g_statement.format;
  saved.read_in_progress = g_statement.read_in_progress;
  saved.status = g_statement.status;
  saved.copies.take_from(g_statement.copies);
  g_statement.format = nullptr;
}

// Out of line: most statements are not nested.
[[gnu::noinline]] void restore_outer_write() {
  SavedStatement& saved = g_statement.saved[g_statement.depth - 1];
  if (saved.bytes == nullptr) return;
  g_statement.descriptor.reset(0);
  g_statement.descriptor.put_bytes(saved.bytes, saved.length);
  std::free(saved.bytes);
  saved.bytes = nullptr;
  g_statement.format = saved.format;
  g_statement.read_in_progress = saved.read_in_progress;
  g_statement.status = saved.status;
  g_statement.copies.release();
  g_statement.copies.take_from(saved.copies);
}

void pop_outer_write() {
  if (g_statement.depth > 0) --g_statement.depth;
  if (g_statement.depth > 0) restore_outer_write();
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
  DescriptorBuffer& d = g_statement.descriptor;
  d.ensure_room();
  d.put_u8(kTagCharByAddress);
  d.put_address(copy);
  d.put_u8(kCharLength32);
  d.put(length);
  return 0;
}

// A READ item: the first starts the statement, each later one resumes it
// with a descriptor holding just this item.
int32_t read_item(ItemType type, void* address, int32_t char_length = -1) {
  StatementItemCall call;
  DescriptorBuffer& d = g_statement.descriptor;
  const bool first = g_statement.read_in_progress;
  if (!first) d.reset(0);
  d.ensure_room();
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
  g_statement.running = false;
  if (first) {
    g_statement.read_in_progress = false;
    g_statement.status = start_read(d.data());
  } else {
    g_statement.status = resume_read(d.data(), g_statement.status);
  }
  g_statement.running = true;
  return g_statement.status;
}

// The usual WRITE: not inside another one, advancing, an explicit unit
// number in range, no copies left to release and a descriptor that needs no
// allocation. Starting it cannot fail, so it takes no recovery point.
bool begins_plain_write(int32_t unit, const char* advance) {
  return g_statement.depth == 0 && advance == nullptr && unit >= -kUnitLimit && unit <= kUnitLimit &&
         g_statement.copies.empty() && g_statement.descriptor.holds_first_entry();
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
  g_statement.depth = 1;
  g_statement.status = 0;
  start_unit_descriptor((flags & IO_WRITE_HANDLES_ERRORS) != 0 ? kHeaderHandlesErrors : 0, unit);
}

// The usual READ: advancing, an explicit unit number in range and a
// descriptor that needs no allocation (a SIZE= variable without ADVANCE=
// plays no part). Starting it cannot fail.
bool begins_plain_read(int32_t unit, const char* advance) {
  static_assert(kDefaultReadMarker < -kUnitLimit);
  return advance == nullptr && unit >= -kUnitLimit && unit <= kUnitLimit && g_statement.descriptor.holds_first_entry();
}

// Every other begin call of a WRITE: nested, non-advancing, the default
// unit, a unit number out of range.
[[gnu::noinline]] int32_t begin_write_general(int32_t unit, const char* format, int32_t format_length,
                                              const char* advance, int32_t advance_length, int32_t flags) {
  return begin_guarded([&] {
    // The outer statement is saved first, so that io_end_write restores it
    // even when this begin call fails.
    if (g_statement.depth > 0) push_outer_write();
    ++g_statement.depth;
    g_statement.status = 0;
    g_statement.copies.release();
    start_descriptor();
    check_unit(unit, kDefaultWriteMarker, flags);
    Advance adv = check_advance(advance, advance_length);
    put_unit_part(unit, kDefaultWriteMarker, adv == Advance::No, 0, nullptr);
    append_format(format, format_length);
    if ((flags & IO_WRITE_HANDLES_ERRORS) != 0) or_header(kHeaderHandlesErrors);
  });
}

// Every other begin call of a READ: ADVANCE= given, the default unit, a
// unit number out of range.
[[gnu::noinline]] int32_t begin_read_general(int32_t unit, const char* format, int32_t format_length,
                                             const char* advance, int32_t advance_length, int32_t* size_variable,
                                             int32_t flags) {
  return begin_guarded([&] {
    check_unit(unit, kDefaultReadMarker, flags);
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

}  // namespace

void initialize_statements() {
  g_statement.descriptor.allocate();
  g_statement.running = true;
  g_statement.depth = 0;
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
  }
  g_statement.descriptor.release();
  release_format_pool();
}

}  // namespace rt

using namespace rt;

extern "C" {

int32_t io_begin_read(int32_t unit, const char* format, int32_t format_length, const char* advance,
                      int32_t advance_length, int32_t* size_variable, int32_t flags) {
  enter_statement();
  g_statement.status = 0;
  g_statement.read_in_progress = false;
  clear_statement_flags();
  if (begins_plain_read(unit, advance)) {
    uint8_t header = 0;
    if ((flags & IO_READ_HANDLES_ERRORS) != 0) header |= kHeaderHandlesErrors;
    if ((flags & IO_READ_HANDLES_END) != 0) header |= kHeaderHandlesEnd;
    start_unit_descriptor(header, unit);
    // Only the format lookup can fail.
    if (format != nullptr) {
      const int32_t status = begin_guarded([&] { append_format(format, format_length); });
      if (status != 0) return status;
    }
    g_statement.read_in_progress = true;
    return 0;
  }
  return begin_read_general(unit, format, format_length, advance, advance_length, size_variable, flags);
}

// The begin call of a WRITE on a thread that holds the statement lock.
static int32_t begin_write_holding_lock(int32_t unit, const char* format, int32_t format_length, const char* advance,
                                        int32_t advance_length, int32_t flags) {
  clear_statement_flags();
  if (begins_plain_write(unit, advance)) {
    start_plain_write(unit, flags);
    if (format == nullptr) return 0;
    return begin_guarded([&] { append_format(format, format_length); });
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
int32_t io_read_char(char* address, int32_t length) { return read_item(ItemType::Char, address, length); }

int32_t io_end_read(void) {
  StatementEndCall end;
  DescriptorBuffer& d = g_statement.descriptor;
  g_statement.running = false;
  if (g_statement.read_in_progress) {
    g_statement.read_in_progress = false;
    d.ensure_room();
    d.put_u8(kMarkerEnd);
    if (g_statement.status == 0) g_statement.status = start_read(d.data());
  } else {
    d.reset(0);
    d.put_u8(kMarkerEnd);
    g_statement.status = resume_read(d.data(), g_statement.status);
  }
  g_statement.running = true;
  end_statement_format();
  clear_statement_flags();
  return g_statement.status;
}

int32_t io_end_write(void) {
  StatementEndCall end;
  DescriptorBuffer& d = g_statement.descriptor;
  int32_t status = g_statement.status;
  if (status == 0) {
    d.ensure_room();
    d.put_u8(kMarkerEnd);
    g_statement.running = false;
    status = run_write(d.data());
    g_statement.running = true;
  }
  end_statement_format();
  clear_statement_flags();
  g_statement.copies.release();
  g_statement.status = status;
  pop_outer_write();  // restores an outer statement's own status
  return status;
}

}  // extern "C"
