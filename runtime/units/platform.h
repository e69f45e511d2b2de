// The thin platform layer: the only place that talks to the operating system
// for standard streams and files.
#pragma once
#include <cstdint>

namespace rt {

// Writes count bytes to a descriptor, retrying short writes and EINTR.
// Returns the count written; on failure fewer, with errno set.
//
// Standard output that is a regular file is collected in a 64 KiB buffer and
// written in large pieces; the bytes and their order are those of writing
// each piece at once, since the buffer is written out before anything could
// observe the difference: before standard input is read, before standard
// error is written, when it is full, at termination and before a report,
// and when a signal whose default action ends the process arrives. A
// terminal, a pipe or a device on descriptor 1 is written at each call. How
// descriptor 1 is written is decided at its first write.
//
// A failed write of collected bytes is kept until a statement reports it:
// from then on every write to descriptor 1 returns 0 with errno set to the
// failure's, until take_console_write_failure() acknowledges it.
int32_t write_bytes(int32_t handle, const char* bytes, int32_t count);

// Reads up to count bytes; returns the count, 0 at end of file, -1 on failure.
// A read of a standard descriptor first writes out collected console output.
int32_t read_bytes(int32_t handle, char* bytes, int32_t count);

// The run-time error a failed write reports, from its errno: 6422 when no
// space is left (ENOSPC, and EFBIG, the file size limit of the process when
// SIGXFSZ is ignored), 6421 when the write is refused (EACCES, EPERM; EBADF,
// a descriptor that takes no output; EPIPE, a pipe whose reader has gone).
// 0 for any other failure: the statement continues with what was written.
int32_t write_failure_code(int error);

bool is_terminal(int32_t handle);
// Whether descriptor 0 is a terminal, asked once per process.
bool stdin_is_terminal();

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
// nothing is collected); errno is kept. Called before reports, and by the
// reads and writes of the standard descriptors.
void flush_console_output();

// True when standard output is a regular file whose output is collected.
bool console_output_collected();

// At termination: writes out what is collected, and from then on writes
// descriptor 1 at each call, so nothing written later stays unwritten.
void finish_console_output();

// The errno of a failed write of collected output that no statement has
// reported yet (0 when none), which is forgotten.
int take_console_write_failure();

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
