#include "input/list_input.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "core/fast_paths.h"
#include "core/interpreter.h"
#include "errors/raise.h"
#include "input/input_engines.h"
#include "input/number_parse.h"
#include "input/record_input.h"
#include "units/unit_table.h"

namespace rt {

constinit ListScanner g_scanner;

namespace {

// Values longer than the token buffer keep their first characters.
void keep(char c) {
  ListScanner& s = g_scanner;
  if (s.token_length < kTokenCapacity) s.token[s.token_length] = c;
  ++s.token_length;
}

int32_t kept_length() { return g_scanner.token_length < kTokenCapacity ? g_scanner.token_length : kTokenCapacity; }

bool is_record_end(int32_t c) { return c == kCarriageReturn || c == kLineFeed; }

// A direct-access record has no line end, and past its last byte the record
// layer hands out blanks for ever: a value search that gets there stops, or
// it would never end.
bool past_direct_record_end(const UnitEntry& unit) {
  return unit.kind == ConnectionKind::DirectFormatted && unit.record_remaining <= 0 &&
         unit.buffer.position > unit.buffer.last_index;
}

// The characters that end, begin or shape a value; all others are simply part
// of it. Blanks and tabs are here too: whether they are skipped or end the
// value depends on where they stand.
constexpr auto kShaping = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : {' ', '\t', '\r', '\n', ',', '/', '(', ')', '\'', '"', '*'}) table[c] = true;
  return table;
}();

bool is_shaping(char c) { return kShaping[static_cast<unsigned char>(c)]; }

// Takes, straight from the buffer, what the character-by-character scan
// would only skip or keep: the blanks it skips (before a value, or anywhere
// inside parentheses) and the ordinary characters it keeps. Stops at the
// first other character, which stays for that scan, or at the end of what
// the buffer holds (the scan refills it).
void take_ordinary_run(UnitEntry& unit) {
  ListScanner& s = g_scanner;
  RecordBuffer& b = unit.buffer;
  const char* const first = b.data + b.position;
  const char* const end = b.data + b.last_index + 1;
  const char* p = first;
  for (;;) {
    if ((s.token_length == 0 && s.repeat_left == 0) || s.scan_mode == ScanMode::InParentheses) {
      p = skip_blanks(p, end);
    }
    const char* const run = p;
    // Every shaping character lies below "0".
    p = find_stop(p, end, '0', is_shaping);
    if (p == run) break;
    const int64_t count = p - run;
    const int64_t room = kTokenCapacity - s.token_length;
    if (room > 0) copy_bytes(s.token + s.token_length, run, static_cast<int32_t>(count < room ? count : room));
    s.token_length += static_cast<int32_t>(count);
    // Outside parentheses a blank after the run ends the value.
    if (s.scan_mode != ScanMode::InParentheses) break;
  }
  b.position += static_cast<int32_t>(p - first);
}

// A line end in non-advancing mode: the LF of a CR LF is taken with the CR.
// Out of line: advancing input is the usual case.
[[gnu::noinline]] void read_over_line_end(UnitEntry& unit, int32_t c) {
  if (c == kCarriageReturn) {
    int32_t next = next_char(unit);
    if (next != kLineFeed) step_back(unit);
  }
}

// The end of a record met while scanning. In non-advancing mode the record
// end is read over (finishing the record would do nothing there), so the
// scan always moves on.
[[gnu::always_inline]] inline void pass_record_end(UnitEntry& unit, int32_t c) {
  if ((unit.modes & kModeNonAdvancing) != 0) {
    read_over_line_end(unit, c);
    return;
  }
  step_back(unit);
  finish_record(unit);
}

// The end of a record that ends a value: it counts as a blank separator.
void end_value_at_record_end(UnitEntry& unit, int32_t c) {
  ListScanner& s = g_scanner;
  pass_record_end(unit, c);
  s.last_separator = ' ';
  s.record_ended_after_value = (unit.modes & kModeNonAdvancing) == 0;
}

// A delimited value: characters go straight into a character element (and,
// for repeats, into the token); a doubled delimiter stands for one.
void scan_delimited(UnitEntry& unit, ItemType type, char* address, int32_t element_size) {
  ListScanner& s = g_scanner;
  bool into_element = type == ItemType::Char;
  for (;;) {
    if (past_direct_record_end(unit)) {
      // The value ends with its record: what it has is kept.
      s.last_separator = ' ';
      return;
    }
    int32_t c = next_char(unit);
    if (is_record_end(c)) {
      // The value continues in the next record, whose first character (the
      // blank that begins a continuation line) is dropped.
      pass_record_end(unit, c);
      int32_t first = next_char(unit);
      if (is_record_end(first)) step_back(unit);
      continue;
    }
    if (c == s.delimiter) {
      int32_t after = next_char(unit);
      if (after != s.delimiter) {
        if (after == kLineFeed || after == kCarriageReturn) step_back(unit);
        s.last_separator = static_cast<char>(after);
        s.record_ended_after_value = false;
        return;
      }
    }
    if (into_element && s.token_length < element_size) address[s.token_length] = static_cast<char>(c);
    keep(static_cast<char>(c));
  }
}

// Reads the characters of the next value into the scanner (steps 2-3).
void scan_characters(UnitEntry& unit, ItemType type, char* address, int32_t element_size) {
  ListScanner& s = g_scanner;
  s.record_ended_after_value = false;
  s.token_length = 0;
  s.scan_mode = ScanMode::Plain;
  s.comma_at = -1;
  for (;;) {
    if (past_direct_record_end(unit)) {
      // A value under way ends here; where none has begun, the record holds
      // no more values and the list stops as at a slash: the remaining
      // elements keep their values.
      s.last_separator = s.token_length > 0 || s.repeat_left > 0 ? ' ' : '/';
      return;
    }
    if (kFastPaths) take_ordinary_run(unit);
    int32_t c = next_char(unit);
    if (is_record_end(c)) {
      if ((unit.modes & kModeNonAdvancing) != 0 && s.token_length == 0) {
        // Line ends before a value are read over.
        pass_record_end(unit, c);
        continue;
      }
      // Inside parentheses, and before a value, the end of the record
      // counts as a blank that is skipped.
      if (s.scan_mode == ScanMode::InParentheses || (s.token_length == 0 && s.repeat_left == 0)) {
        pass_record_end(unit, c);
        continue;
      }
      end_value_at_record_end(unit, c);
      return;
    }
    switch (c) {
      case ' ':
      case '\t':
        if ((s.token_length == 0 && s.repeat_left == 0) || s.scan_mode == ScanMode::InParentheses) continue;
        s.last_separator = ' ';
        return;
      case '(':
        if (s.token_length == 0 && s.scan_mode == ScanMode::Plain) {
          s.scan_mode = ScanMode::InParentheses;
          continue;
        }
        break;
      case ')':
        if (s.scan_mode == ScanMode::InParentheses) {
          s.last_separator = ' ';
          return;
        }
        break;
      case '\'':
      case '"':
        if (s.token_length == 0 && s.scan_mode == ScanMode::Plain) {
          s.scan_mode = ScanMode::Delimited;
          s.delimiter = static_cast<char>(c);
          s.last_separator = static_cast<char>(c);
          scan_delimited(unit, type, address, element_size);
          return;
        }
        break;
      case '*': {
        if (s.repeat_left != 0) raise_statement_error(6503);
        int32_t count = parse_integer_or_raise(s.token, kept_length());
        if (count < 1) raise_statement_error(6502);
        s.repeat_left = static_cast<uint32_t>(count - 1);
        s.token_length = 0;
        continue;
      }
      case ',':
        if (s.token_length == 0 && s.last_separator == ' ' && s.repeat_left == 0 && s.scan_mode == ScanMode::Plain) {
          s.last_separator = ',';  // the comma completes the separator a blank began
          continue;
        }
        if (s.scan_mode != ScanMode::InParentheses) {
          s.last_separator = ',';
          return;
        }
        s.comma_at = s.token_length;
        break;
      case '/':
        s.last_separator = '/';
        return;
      default:
        break;
    }
    keep(static_cast<char>(c));
  }
}

void convert(ItemType type, char* address, int32_t element_size, bool repeated) {
  ListScanner& s = g_scanner;
  if (s.token_length == 0) return;  // a null value: the element keeps its value
  int32_t length = kept_length();
  switch (type) {
    case ItemType::Int1:
    case ItemType::Int2:
    case ItemType::Int4:
      if (s.scan_mode != ScanMode::Plain) raise_statement_error(6504);
      store_integer(parse_integer_or_raise(s.token, length), type, address);
      return;
    case ItemType::Log1:
    case ItemType::Log2:
    case ItemType::Log4:
      if (s.scan_mode == ScanMode::Delimited) raise_statement_error(6507);
      parse_logical(s.token, length, type, address);
      return;
    case ItemType::Char: {
      // A fresh delimited value is already in the element; undelimited
      // values and repeats come from the token.
      int32_t filled;
      if (s.scan_mode == ScanMode::Delimited && !repeated) {
        filled = s.token_length < element_size ? s.token_length : element_size;
      } else {
        filled = length < element_size ? length : element_size;
        std::memmove(address, s.token, static_cast<size_t>(filled));
      }
      if (filled < element_size) std::memset(address + filled, ' ', static_cast<size_t>(element_size - filled));
      return;
    }
    case ItemType::Real4:
    case ItemType::Real8:
      if (s.scan_mode != ScanMode::Plain) raise_statement_error(6504);
      parse_real(s.token, length, kListDirectedReal, type, address);
      return;
    case ItemType::Complex8:
    case ItemType::Complex16: {
      if (s.scan_mode != ScanMode::InParentheses) raise_statement_error(6504);
      if (s.comma_at < 0) raise_statement_error(6506);
      ItemType part = type == ItemType::Complex8 ? ItemType::Real4 : ItemType::Real8;
      int32_t comma = s.comma_at < length ? s.comma_at : length;
      parse_real(s.token, comma, kListDirectedReal, part, address);
      int32_t rest = length - comma - 1;
      parse_real(s.token + comma + 1, rest > 0 ? rest : 0, kListDirectedReal, part, address + element_size);
      return;
    }
  }
}

// The separators that end a plain value outside parentheses: a blank, a
// tab, a comma, a slash or a record end.
constexpr auto kEndsPlainValue = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : {' ', '\t', '\r', '\n', ',', '/'}) table[c] = true;
  return table;
}();

// A real value that the buffer holds whole, from the read position, ended
// there by a separator, in the usual text store_usual_real_until takes: it
// is converted where it stands, without the character scan and the token.
// For such a value the scan would skip the same blanks, keep the same
// characters (at most 26 of them: well within the token's limit) and stop
// at the same separator, and parse_real would store the same value.
// Anything else returns false having taken nothing, and the general way
// reads it. The value is stored only after its separator is passed: passing
// a record end may raise (a refill that meets the end of the file), and
// then, as on the general way, the element keeps its value.
[[gnu::always_inline]] inline bool read_real_in_place(UnitEntry& unit, ItemType type, void* address) {
  RecordBuffer& b = unit.buffer;
  const char* const end = b.data + b.last_index + 1;
  const char* const first = skip_blanks(b.data + b.position, end);
  double value;  // a Real4 takes its first four bytes
  const char* const stop = store_usual_real_until(first, end, b.data, type, &value);
  if (stop == nullptr || stop == end || !kEndsPlainValue[static_cast<unsigned char>(*stop)]) return false;
  b.position = static_cast<int32_t>(stop - b.data) + 1;
  ListScanner& s = g_scanner;
  const char separator = *stop;
  if (is_record_end(separator)) {
    end_value_at_record_end(unit, separator);
  } else {
    s.last_separator = separator == '\t' ? ' ' : separator;
    s.record_ended_after_value = false;
  }
  if (type == ItemType::Real4) {
    std::memcpy(address, &value, sizeof(float));
  } else {
    std::memcpy(address, &value, sizeof(double));
  }
  return true;
}

// Every item element by element, each scanned and converted.
[[gnu::noinline]] void read_list_item(UnitEntry& unit, const ItemRef& item) {
  const ListScanner& s = g_scanner;
  char* address = static_cast<char*>(item.address);
  int32_t stride = is_complex(item.type) ? 2 * item.element_size : item.element_size;
  for (int32_t i = 0; i < item.count; ++i) {
    // A slash has stopped the scan: the remaining elements keep their values.
    if (s.last_separator == '/' && s.repeat_left == 0) continue;
    scan_value(unit, item.type, address + i * stride, item.element_size);
  }
}

// After the last item: finish exactly the record that holds the end of the
// last value.
[[gnu::noinline]] void end_list_read() {
  ListScanner& s = g_scanner;
  if (!s.record_ended_after_value) finish_record(*current_unit());
  s.repeat_left = 0;
}

}  // namespace

void scan_value(UnitEntry& unit, ItemType type, char* address, int32_t element_size) {
  ListScanner& s = g_scanner;
  bool repeated = s.repeat_left > 0;
  if (repeated) {
    --s.repeat_left;
  } else {
    scan_characters(unit, type, address, element_size);
  }
  convert(type, address, element_size, repeated);
}

void list_read(bool start) {
  ListScanner& s = g_scanner;
  // The end call of a statement whose items are done resumes it with only
  // the end marker: taken first, without the item loop's register saves.
  if (kFastPaths && !start && g_interp.cursor.peek() == kMarkerEnd) {
    g_interp.cursor.skip(1);
    end_list_read();
    return;
  }
  if (start) {
    s.last_separator = ',';
    s.repeat_left = 0;
    s.record_ended_after_value = false;
  }
  run_entries(
      [&](const ItemRef& item) {
        // The statement's unit, looked up once per item rather than per
        // character.
        UnitEntry& unit = *current_unit();
        // The usual item, one real whose value lies in the buffer, is read
        // here; a repeat under way or a slash that stopped the list goes the
        // general way.
        if (kFastPaths && item.count == 1 && is_real(item.type) && s.repeat_left == 0 && s.last_separator != '/' &&
            read_real_in_place(unit, item.type, item.address)) {
          return;
        }
        read_list_item(unit, item);
      },
      end_list_read);
}

}  // namespace rt
