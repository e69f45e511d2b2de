// The table of one copy of the library for the differential targets (see
// library_copy.h). Built into each copy; in the copy whose symbols are
// renamed, every name below is that copy's own.
#include "library_copy.h"

#include "harness.h"

#ifndef RUNTIME_FAST_PATHS
#error "each copy of the library names its routes: RUNTIME_FAST_PATHS=1 or 0"
#endif

extern "C" const fuzz::LibraryCopy fuzz_library_copy = {
#if RUNTIME_FAST_PATHS
    "fast routes",
#else
    "general routes",
#endif
    io_begin_read,
    io_begin_write,
    io_end_read,
    io_end_write,
    io_read_int1,
    io_read_int2,
    io_read_int4,
    io_read_log1,
    io_read_log2,
    io_read_log4,
    io_read_real4,
    io_read_real8,
    io_read_complex8,
    io_read_complex16,
    io_read_char,
    io_write_int1,
    io_write_int2,
    io_write_int4,
    io_write_log1,
    io_write_log2,
    io_write_log4,
    io_write_real4,
    io_write_real8,
    io_write_complex8,
    io_write_complex16,
    io_write_char,
    io_write_char_fixed,
    open_statement,
    fuzz::initialize,
    fuzz::scratch_directory,
    fuzz::empty_scratch_directory,
    fuzz::write_scratch_file,
    fuzz::reset_library_state,
    fuzz::close_unit_number,
    fuzz::use_stream_buffer_size,
};
