// The thin platform layer: the only place that talks to the operating system
// for standard streams and files.
#pragma once
#include <cstdint>

namespace rt {

// Writes count bytes to a descriptor, retrying short writes and EINTR.
// Returns the count written; on failure fewer, with errno set.
int32_t write_bytes(int32_t handle, const char* bytes, int32_t count);

// Reads up to count bytes; returns the count, 0 at end of file, -1 on failure.
int32_t read_bytes(int32_t handle, char* bytes, int32_t count);

bool is_terminal(int32_t handle);

// Standard input for console records. Returns the next piece of the current
// line, at most capacity bytes, ending at its line feed when the whole rest
// of the line fits; 0 at end of input, -1 on a read failure. On a terminal
// each read is one typed line (or what fits of it). On a pipe or file the
// bytes come from a read-ahead buffer, and a line still arriving is waited
// for: a piece without a line feed is only returned when the buffer is full
// or the input has really ended.
int32_t read_console_piece(char* out, int32_t capacity);
// Drops the rest of the current typed line (after an over-long line).
void discard_console_line();

// Report bytes go to descriptor 2; failures are ignored.
void write_report_bytes(const char* bytes, int32_t count);

// Writes out console output that is still collected in memory (no-op when
// nothing is collected). Called before reports, reads of standard input and
// at exit.
void flush_console_output();

// Start-up guards of the standard descriptors. A closed standard descriptor
// is held open on the null device the other way round (reads of 0, writes of
// 1 and 2 still fail with EBADF), so no data file can take its number.
// SIGPIPE is ignored, so a write to a pipe whose reader has gone fails with
// EPIPE and is reported instead of ending the process unclosed.
void reserve_standard_descriptors();
void ignore_broken_pipe_signal();

// The process's command-line arguments, captured at start-up.
void set_command_line(int argc, char** argv);
int command_line_count();
const char* command_line_argument(int index);

}  // namespace rt
