#include "input/record_input.h"

#include <cstdlib>
#include <cstring>

#include "errors/error_state.h"
#include "input/input_engines.h"
#include "output/record_output.h"
#include "units/platform.h"
#include "units/unit_table.h"

namespace rt {

namespace {

// A typed line holds at most this many characters before its line end.
constexpr int32_t kTypedLineLimit = 130;

[[noreturn]] void end_of_file(UnitEntry& unit) {
  unit.flags |= kAtEndOfFile;
  g_errors.end_of_file_pending = true;
  raise_statement_error(6501);
}

// Characters before the line end (LF or CR LF) of a piece ending in LF.
int32_t content_length(const char* data, int32_t n) {
  int32_t end = n - 1;
  if (end > 0 && data[end - 1] == '\r') --end;
  return end;
}

// True when the data in the buffer stops inside a record: a full buffer
// load whose line end has not been read yet.
bool ends_inside_record(const RecordBuffer& b) { return b.last_index >= 0 && b.data[b.last_index] != '\n'; }

// Input that ends inside a record still ends that record: a line end is
// handed out, and the next refill meets the end of the input. The supplied
// line end counts as a byte of the file (see add_line_end).
int32_t supply_line_end(RecordBuffer& b) {
  b.data[0] = '\n';
  b.last_index = 0;
  b.position = 1;
  ++b.file_offset;
  return kLineFeed;
}

// The last line of a file without a line end still ends a record: a line
// end is added after the n bytes read. It counts as a byte of the file, as
// file_offset is where the buffer's bytes end in the file: when output
// follows, the file is cut after what was read (the line end included) and
// the buffer writes its bytes back in place, so the last line gets its line
// end and the new records start on a line of their own.
void add_line_end(RecordBuffer& b, int32_t n) {
  b.data[n] = '\n';
  b.last_index = n;
  ++b.file_offset;
}

// A typed line too long for the buffer is refused whole; the buffer is
// emptied because the raise empties it only on a shared console.
[[noreturn]] void typed_line_overflow(RecordBuffer& b) {
  b.last_index = -1;
  raise_statement_error(6407);
}

int32_t refill_console(UnitEntry& unit) {
  RecordBuffer& b = unit.buffer;
  bool inside_record = ends_inside_record(b);
  int32_t n = read_console_piece(b.data, b.capacity);
  if (n < 0) raise_statement_error(6500);
  b.file_offset += n;
  b.position = 0;
  b.last_index = n - 1;
  if (n == 0) {
    if (inside_record) return supply_line_end(b);
    end_of_file(unit);
  }
  bool ends_line = b.data[n - 1] == '\n';
  if (console_input_is_terminal()) {
    // A typed line longer than the limit: the rest of it is dropped too.
    if (!ends_line && n == b.capacity) {
      discard_console_line();
      typed_line_overflow(b);
    }
    if (ends_line && content_length(b.data, n) > kTypedLineLimit) typed_line_overflow(b);
  }
  if (!ends_line) {
    // The last line of the input has no line end: it still ends a record.
    if (n < b.capacity) add_line_end(b, n);
  } else {
    int32_t content = content_length(b.data, n);
    // A line whose last character before its line end is Ctrl-Z is the
    // end-of-file line; its other characters are lost. The buffer is emptied
    // here because the raise empties it only on a shared console, and a READ
    // after a handled end of file must not take them as a value.
    if (content > 0 && b.data[content - 1] == kCtrlZ) {
      b.last_index = -1;
      end_of_file(unit);
    }
  }
  b.position = 1;
  return static_cast<unsigned char>(b.data[0]);
}

int32_t refill_file(UnitEntry& unit) {
  RecordBuffer& b = unit.buffer;
  if (unit.kind == ConnectionKind::SequentialFormatted && b.capacity < kStreamBufferSize) widen_stream_buffer(unit);
  int32_t asked = b.capacity;
  if (unit.kind == ConnectionKind::DirectFormatted) {
    // Past the end of a direct record a field reads blanks.
    if (unit.record_remaining <= 0) {
      b.data[0] = ' ';
      b.position = 0;
      b.last_index = 0;
      b.position = 1;
      return ' ';
    }
    if (unit.record_remaining < asked) asked = unit.record_remaining;
  }
  bool inside_record = unit.kind != ConnectionKind::DirectFormatted && ends_inside_record(b);
  int32_t n = read_bytes(b.handle, b.data, asked);
  if (n < 0) raise_statement_error(6500);
  b.file_offset += n;
  b.position = 0;
  b.last_index = n - 1;
  if (n == 0) {
    if (inside_record) return supply_line_end(b);
    end_of_file(unit);
  }
  if (unit.kind == ConnectionKind::DirectFormatted) unit.record_remaining -= n;
  if (n < asked && b.data[n - 1] != '\n' && unit.kind != ConnectionKind::DirectFormatted) add_line_end(b, n);
  b.position = 1;
  return static_cast<unsigned char>(b.data[0]);
}

// Takes characters up to and including the next line feed: the part the
// buffer holds is searched at once, a refill only when the line goes on
// beyond it.
[[gnu::noinline]] void search_through_line_feed(UnitEntry& unit) {
  RecordBuffer& b = unit.buffer;
  for (;;) {
    if (b.position <= b.last_index) {
      const char* from = b.data + b.position;
      const auto* line_feed =
          static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(b.last_index - b.position + 1)));
      if (line_feed != nullptr) {
        b.position += static_cast<int32_t>(line_feed - from) + 1;
        return;
      }
      b.position = b.last_index + 1;
    }
    if (refill_record(unit) == kLineFeed) return;
  }
}

// The same, looking first at the line end a record is mostly finished at:
// LF, or CR LF (a fast route).
void skip_through_line_feed(UnitEntry& unit) {
  RecordBuffer& b = unit.buffer;
  if (kFastPaths && b.position < b.last_index) {
    const char* from = b.data + b.position;
    if (from[0] == '\n' || (from[0] == '\r' && from[1] == '\n')) {
      b.position += from[0] == '\n' ? 1 : 2;
      return;
    }
  }
  search_through_line_feed(unit);
}

}  // namespace

bool console_input_is_terminal() {
  static const bool terminal = is_terminal(0);
  return terminal;
}

int32_t refill_record(UnitEntry& unit) {
  switch (unit.kind) {
    case ConnectionKind::Internal:
      return ' ';  // past the end of an internal record: blanks, no movement
    case ConnectionKind::Terminal:
      return refill_console(unit);
    default:
      return refill_file(unit);
  }
}

int32_t next_char() { return next_char(*current_unit()); }

void widen_stream_buffer(UnitEntry& unit) {
  RecordBuffer& b = unit.buffer;
  if (b.capacity >= kStreamBufferSize) return;
  void* wider = std::realloc(b.data, kStreamBufferSize);
  if (wider == nullptr) return;
  b.data = static_cast<char*>(wider);
  b.capacity = kStreamBufferSize;
}

void finish_any_record(UnitEntry& unit) {
  RecordBuffer& b = unit.buffer;
  if (unit.kind == ConnectionKind::Internal) {
    if (b.record_length + b.last_index < b.capacity) {
      b.data += b.record_length;
      b.capacity -= b.record_length;
      b.position = 0;
    }
    return;
  }
  if ((unit.modes & kModeNonAdvancing) != 0) return;
  switch (unit.kind) {
    case ConnectionKind::Terminal:
      if (console_input_is_terminal()) {
        if (b.position == 0) {
          if (b.last_index < 0)
            refill_record(unit);
          else
            b.position = 1;
        }
        b.last_index = -1;
        b.position = 0;
      } else {
        skip_through_line_feed(unit);
      }
      unit.flags &= ~kLineOpen;
      unit.line_ended = false;
      break;
    case ConnectionKind::DirectFormatted:
      unit.record_remaining = INT32_MAX;
      skip_through_line_feed(unit);
      ++b.record_number;
      break;
    default:
      skip_through_line_feed(unit);
      break;
  }
}

void begin_input_on_open_line(UnitEntry& unit) {
  RecordBuffer& b = unit.buffer;
  switch (unit.kind) {
    case ConnectionKind::Terminal:
      // The prompt's line is ended now, so the typed text starts below it.
      if ((unit.flags & kFirstPieceDone) == 0 && !unit.line_ended) write_bytes(1, "\r\n", 2);
      unit.flags &= ~kFirstPieceDone;
      b.position = 0;
      b.last_index = -1;
      break;
    case ConnectionKind::SequentialFormatted:
      flush_unit_output(unit);
      b.position = 0;
      b.last_index = -1;
      unit.flags &= ~kLineOpen;
      break;
    default:
      unit.flags &= ~kLineOpen;
      break;
  }
}

}  // namespace rt
