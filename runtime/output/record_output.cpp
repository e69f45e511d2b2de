#include "output/record_output.h"

#include "core/copy_bytes.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "errors/error_state.h"
#include "input/record_input.h"
#include "units/open_parameters.h"
#include "units/platform.h"
#include "units/unit_table.h"

namespace rt {

constinit OutputState g_output;

namespace {

bool statement_non_advancing(const UnitEntry& unit) { return (unit.modes & kModeNonAdvancing) != 0; }

// Reports a short write: no space and refused writes end the statement; any
// other failure lets it continue with what was written. A write is refused
// also when the descriptor takes no output (EBADF: a standard output closed
// before the program started) and when a pipe's reader has gone (EPIPE;
// start-up ignores SIGPIPE so that this is reported, not a silent death).
// The platform layer maps the errno to the code.
void check_written(int32_t wanted, int32_t written) {
  if (written >= wanted) return;
  if (int32_t code = write_failure_code(errno); code != 0) raise_statement_error(code);
}

void write_checked(UnitEntry& unit, const char* bytes, int32_t count) {
  if (count <= 0) return;
  int32_t written = write_bytes(unit.buffer.handle, bytes, count);
  if (written < count) {
    // A console that refused bytes is not sent the pending line end at
    // termination: that write would only fail again and report a second time.
    if (unit.kind == ConnectionKind::Terminal) unit.flags &= ~kLineOpen;
    // Standard output collected for a regular file fails here with the
    // failure of earlier bytes written out later; this statement reports it,
    // so it is not reported again.
    if (unit.buffer.handle == 1) take_console_write_failure();
    check_written(count, written);
  }
}

void end_internal_record(UnitEntry& unit) {
  RecordBuffer& b = unit.buffer;
  if (b.position <= b.last_index)
    std::memset(b.data + b.position, ' ', static_cast<size_t>(b.last_index - b.position + 1));
  // The next internal record, when it lies within the variable.
  if (b.record_length + b.last_index < b.capacity) {
    b.data += b.record_length;
    b.capacity -= b.record_length;
    b.position = 0;
  } else {
    b.position = b.last_index + 1;
  }
}

void end_terminal_record(UnitEntry& unit) {
  int32_t n = g_output.record_count;
  while (n > unit.buffer.capacity) n -= unit.buffer.capacity;
  if (g_output.record_count == 0) {
    append_text(1, " ");
    n = 1;
  }
  emit_record(n, unit.buffer.data);
  unit.flags |= kLineOpen;
  unit.flags &= ~kFirstPieceDone;
}

void end_direct_record(UnitEntry& unit) {
  if (!statement_non_advancing(unit)) {
    g_output.pending_blanks = unit.buffer.record_length - g_output.record_count - 2;
    if (g_output.pending_blanks < 0) g_output.pending_blanks = 0;
    append_text(2, "\r\n");
  }
  emit_record(unit.buffer.position, unit.buffer.data);
  ++unit.buffer.record_number;
}

void end_sequential_record(UnitEntry& unit) {
  if (statement_non_advancing(unit) || g_output.no_record_end) return;
  append_text(2, "\r\n");
}

// How many of the n bytes about to be placed the current record of a
// sequential file can still take: a record is filled up to its length, and
// the first byte beyond it raises the end-of-record condition. Counted by the
// record's own characters, so the buffer's size plays no part.
int32_t fit_record_length(const UnitEntry& unit, int32_t placed_in_record, int32_t n) {
  const int32_t limit = record_length_limit(unit);
  if (placed_in_record + n <= limit) return n;
  if (placed_in_record >= limit) raise_statement_error(kStatusEndOfRecord);
  return limit - placed_in_record;
}

// A full buffer on a sequential file holds the tail of earlier records and
// the start of the current one. Only the earlier records are written out and
// the current record moves to the front of the buffer, so that a move to the
// left can still reach all of a record that fits in the buffer. The bytes
// reaching the file are the same either way. A record that fills the whole
// buffer (and every record on a terminal) is written out as a piece.
void make_room(UnitEntry& unit, int32_t placed_in_record) {
  RecordBuffer& b = unit.buffer;
  const int32_t record_start = b.position - placed_in_record;
  if (unit.kind == ConnectionKind::Terminal || record_start <= 0 || record_start >= b.position) {
    emit_record(b.position, b.data);
    b.position = 0;
    return;
  }
  const int32_t kept = b.position - record_start;
  emit_record(record_start, b.data);
  std::memmove(b.data, b.data + record_start, static_cast<size_t>(kept));
  b.position = kept;
  unit.flags |= kRecordHasData;
}

// The ordinary append: pending blanks, then the text, at the end of the record.
void append_at_end(int32_t count, const char* text) {
  UnitEntry& unit = *current_unit();
  RecordBuffer& b = unit.buffer;
  int32_t record_before = g_output.record_count;
  bool check_length = is_sequential_file(unit.kind) && !g_output.appending_line_end;
  int32_t total = count + g_output.pending_blanks;
  g_output.record_count += total;
  int32_t placed = 0;
  while (placed < total) {
    int32_t room = b.last_index - b.position + 1;
    if (room <= 0) {
      if (unit.kind == ConnectionKind::Internal) raise_statement_error(6600);
      if (unit.kind == ConnectionKind::DirectFormatted) raise_statement_error(6601);
      make_room(unit, record_before + placed);
      room = b.last_index - b.position + 1;
    }
    int32_t n;
    if (g_output.pending_blanks > 0) {
      n = g_output.pending_blanks < room ? g_output.pending_blanks : room;
      if (check_length) n = fit_record_length(unit, record_before + placed, n);
      std::memset(b.data + b.position, ' ', static_cast<size_t>(n));
      g_output.pending_blanks -= n;
    } else {
      int32_t left = total - placed;
      n = left < room ? left : room;
      if (check_length) n = fit_record_length(unit, record_before + placed, n);
      std::memcpy(b.data + b.position, text + (count - left), static_cast<size_t>(n));
    }
    b.position += n;
    placed += n;
    unit.flags |= kRecordHasData;
  }
}

// Writes blanks and text over the record from the current column. Columns
// the record already has are overwritten in the buffer; what lies beyond its
// end (after blanks for any gap) goes through the ordinary append, which also
// applies the record-length checks.
void append_positioned(int32_t count, const char* text) {
  RecordBuffer& b = current_unit()->buffer;
  const int64_t high = g_output.record_count;
  const int64_t column = g_output.column;
  const int64_t blanks = g_output.pending_blanks;
  const int64_t text_start = column + blanks;
  const int64_t end = text_start + count;
  g_output.pending_blanks = 0;

  if (column < high) {
    // Column c of the record is at data[position - (high - c)]; columns
    // already written out cannot change.
    const int64_t held = high < b.position ? high : b.position;
    const int64_t first_held = high - held;
    char* const record_end = b.data + b.position;
    auto overwrite = [&](int64_t from, int64_t to, const char* source) {
      if (from < first_held) {
        if (source != nullptr) source += first_held - from;
        from = first_held;
      }
      if (to > high) to = high;
      if (from >= to) return;
      char* target = record_end - (high - from);
      if (source == nullptr) {
        std::memset(target, ' ', static_cast<size_t>(to - from));
      } else {
        std::memcpy(target, source, static_cast<size_t>(to - from));
      }
    };
    overwrite(column, text_start, nullptr);
    overwrite(text_start, end, text);
  }

  if (end > high) {
    const int64_t from = column > high ? column : high;
    const int64_t gap = column > high ? column - high : 0;
    const int64_t blanks_left = text_start > from ? text_start - from : 0;
    const int64_t text_done = from > text_start ? from - text_start : 0;
    g_output.pending_blanks = static_cast<int32_t>(gap + blanks_left);
    append_at_end(static_cast<int32_t>(count - text_done), text + text_done);
  }
  g_output.column = static_cast<int32_t>(end);
}

// begin_output_record for every unit but a file already being written.
[[gnu::noinline]] void begin_output_general(UnitEntry& unit) {
  RecordBuffer& b = unit.buffer;
  // A file that could only be opened for reading (OPEN retries read-only
  // when it may not write) refuses output at once: otherwise the records
  // would be collected and lost at the close without a word.
  if (unit.action == kActionRead && unit.kind != ConnectionKind::Terminal && unit.kind != ConnectionKind::Internal) {
    raise_statement_error(6421);
  }
  if (unit.kind == ConnectionKind::SequentialFormatted && (unit.flags & kLineOpen) == 0) {
    // Switch a file that was being read to writing: everything after the
    // next character a READ would have taken is discarded.
    int64_t buffer_start = b.file_offset - (b.last_index + 1);
    int64_t cut = buffer_start + b.position;
    if (b.last_index < 0) {
      buffer_start = b.file_offset;
      cut = b.file_offset;
      b.position = 0;
    }
    if (::ftruncate(b.handle, cut) != 0 || ::lseek(b.handle, buffer_start, SEEK_SET) < 0) {
      check_written(1, 0);
    }
    b.file_offset = buffer_start;
    unit.flags |= kLineOpen;
    unit.flags &= ~kAtEndOfFile;
  }
  if (unit.kind == ConnectionKind::SequentialFormatted && b.capacity < kStreamBufferSize) widen_stream_buffer(unit);
  if (unit.kind != ConnectionKind::DirectFormatted && unit.kind != ConnectionKind::Internal)
    b.last_index = b.capacity - 1;
  g_output.positioned = false;
}

}  // namespace

void begin_output_record(UnitEntry& unit) {
  // The usual statement: a sequential file that the statement before left
  // writing, its buffer already widened. It takes none of the switching (a
  // fast route: the general begin would do the same).
  RecordBuffer& b = unit.buffer;
  if (kFastPaths && unit.kind == ConnectionKind::SequentialFormatted && (unit.flags & kLineOpen) != 0 &&
      b.capacity >= kStreamBufferSize && unit.action != kActionRead) {
    b.last_index = b.capacity - 1;
    g_output.positioned = false;
    return;
  }
  begin_output_general(unit);
}

void append_text_general(int32_t count, const char* text) {
  if (g_output.positioned) {
    append_positioned(count, text);
  } else {
    append_at_end(count, text);
  }
}

int64_t output_column() {
  return int64_t{g_output.positioned ? g_output.column : g_output.record_count} + g_output.pending_blanks;
}

void move_to_column(int64_t column) {
  if (column < 0) column = 0;
  if (column > kMaxRecordColumns) column = kMaxRecordColumns;
  if (!g_output.positioned) {
    // Anywhere from the record's end on (a skip shortened included) is
    // still reached by pending blanks alone.
    if (column >= g_output.record_count) {
      g_output.pending_blanks = static_cast<int32_t>(column - g_output.record_count);
      return;
    }
    // The first move to the left of written text: skipped columns not yet
    // written stay unwritten, and the record's length stays what has been
    // written.
    g_output.positioned = true;
  }
  g_output.pending_blanks = 0;
  const RecordBuffer& b = current_unit()->buffer;
  const int32_t held = g_output.record_count < b.position ? g_output.record_count : b.position;
  const int32_t first_held = g_output.record_count - held;
  g_output.column = static_cast<int32_t>(column > first_held ? column : first_held);
}

void end_record() {
  UnitEntry& unit = *current_unit();
  // The buffer position is already at the record's end (its highest column),
  // so the kinds complete it as any other record.
  g_output.positioned = false;
  g_output.column = 0;
  g_output.appending_line_end = true;
  switch (unit.kind) {
    case ConnectionKind::Internal:
      end_internal_record(unit);
      break;
    case ConnectionKind::Terminal:
      end_terminal_record(unit);
      break;
    case ConnectionKind::DirectFormatted:
      end_direct_record(unit);
      break;
    default:
      end_sequential_record(unit);
      break;
  }
  g_output.appending_line_end = false;
  g_output.record_count = 0;
}

int32_t emit_record(int32_t length, const char* start) {
  UnitEntry& unit = *current_unit();
  RecordBuffer& b = unit.buffer;
  if (unit.kind == ConnectionKind::Terminal && (unit.flags & kFirstPieceDone) == 0) {
    if ((unit.modes & kModeControlCharacter) == 0) {
      if ((unit.flags & kLineOpen) != 0) write_carriage_control(unit, ' ');
    } else if (length > 0) {
      char control = start[0];
      if ((unit.flags & kLineOpen) != 0 && !unit.line_ended) {
        write_carriage_control(unit, control);
      } else if (control == '+' || control == '1') {
        write_carriage_control(unit, control);
      } else if (control == '0') {
        write_carriage_control(unit, ' ');
      }
      ++start;
      --length;
    }
    unit.flags |= kFirstPieceDone;
  }
  b.position = 0;
  unit.flags &= ~kRecordHasData;
  write_checked(unit, start, length);
  b.file_offset += length;
  return length;
}

void write_carriage_control(UnitEntry& unit, char first) {
  switch (first) {
    case '+':
      write_checked(unit, "\r", 1);
      break;
    case '0':
      write_checked(unit, "\r\n\r\n", 4);
      break;
    case '1':
      write_checked(unit, "\r\n\f\r \r", 6);
      break;
    default:
      write_checked(unit, "\r\n", 2);
      break;
  }
}

void end_open_line(UnitEntry& unit) {
  if (unit.kind != ConnectionKind::Terminal || (unit.flags & kLineOpen) == 0) return;
  write_checked(unit, "\r\n", 2);
  unit.line_ended = true;
  unit.flags &= ~kLineOpen;
}

void flush_unit_output(UnitEntry& unit) {
  if ((unit.flags & kLineOpen) == 0 || unit.kind == ConnectionKind::Terminal) return;
  if (unit.buffer.position > 0) {
    UnitEntry* saved = current_unit();
    set_current_unit(&unit);
    emit_record(unit.buffer.position, unit.buffer.data);
    set_current_unit(saved);
  }
}

}  // namespace rt
