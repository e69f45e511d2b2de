// The differential targets link the library twice into one process: once
// with its fast routes (RUNTIME_FAST_PATHS=1) and once with the general
// routes alone (RUNTIME_FAST_PATHS=0). Every global symbol of the second copy
// carries the prefix general_ (fuzz/prefix-symbols renames them after the
// build), so the two copies share no code and no state: each has its own
// unit table, statement, error state and harness, with its own scratch
// directory. A target reaches a copy through its LibraryCopy table: the same
// source (library_copy.cpp) builds the table in each copy, and the renaming
// turns the second one's name into general_fuzz_library_copy.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime.h"

namespace fuzz {

struct LibraryCopy {
  // "fast routes" or "general routes", from the copy's own compile
  // definition.
  const char* name;

  // The C entry points of the statements.
  decltype(&io_begin_read) begin_read;
  decltype(&io_begin_write) begin_write;
  decltype(&io_end_read) end_read;
  decltype(&io_end_write) end_write;
  decltype(&io_read_int1) read_int1;
  decltype(&io_read_int2) read_int2;
  decltype(&io_read_int4) read_int4;
  decltype(&io_read_log1) read_log1;
  decltype(&io_read_log2) read_log2;
  decltype(&io_read_log4) read_log4;
  decltype(&io_read_real4) read_real4;
  decltype(&io_read_real8) read_real8;
  decltype(&io_read_complex8) read_complex8;
  decltype(&io_read_complex16) read_complex16;
  decltype(&io_read_char) read_char;
  decltype(&io_write_int1) write_int1;
  decltype(&io_write_int2) write_int2;
  decltype(&io_write_int4) write_int4;
  decltype(&io_write_log1) write_log1;
  decltype(&io_write_log2) write_log2;
  decltype(&io_write_log4) write_log4;
  decltype(&io_write_real4) write_real4;
  decltype(&io_write_real8) write_real8;
  decltype(&io_write_complex8) write_complex8;
  decltype(&io_write_complex16) write_complex16;
  decltype(&io_write_char) write_char;
  decltype(&io_write_char_fixed) write_char_fixed;
  decltype(&open_statement) open;

  // The copy's harness (harness.h): its state is the copy's own.
  void (*initialize)(const char* target_name);
  const std::string& (*scratch_directory)();
  void (*empty_scratch_directory)();
  void (*write_scratch_file)(const char* name, const uint8_t* data, size_t size);
  void (*reset_library_state)();
  void (*close_unit_number)(int32_t unit, int32_t disposition);
  void (*use_stream_buffer_size)(int32_t unit);
};

}  // namespace fuzz

extern "C" const fuzz::LibraryCopy fuzz_library_copy;
extern "C" const fuzz::LibraryCopy general_fuzz_library_copy;

namespace fuzz {

// The copy with the fast routes and the copy with the general routes only.
inline const LibraryCopy& fast_copy() { return fuzz_library_copy; }
inline const LibraryCopy& general_copy() { return general_fuzz_library_copy; }

}  // namespace fuzz
