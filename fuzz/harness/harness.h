// Shared set-up of the fuzz targets: the exit hook that brings a report back
// to the harness, the floating-point trap window around library calls, the
// scratch directory, the reset of the statement state, and small readers of
// the fuzzer's bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime.h"

namespace fuzz {

// Thrown by the report exit hook: a report that would have ended the process
// comes back to the harness as this. Private to the harness and not derived
// from std::exception, so no library handler can take it for its own.
struct ReportEscape {
  int32_t code;
};

// Once per process, from LLVMFuzzerInitialize: installs the exit hook, masks
// the floating-point traps outside library calls, replaces the trap handler
// by one that aborts (a trap inside an I/O routine is a finding), points
// standard input and output at /dev/null with one console entry for each,
// clears the command-line arguments (so an unnamed OPEN never picks up a
// fuzzer argument as a file name), and creates a scratch directory.
void initialize(const char* target_name);

// The scratch directory made by initialize.
const std::string& scratch_directory();

// Removes every entry of the scratch directory, so each input starts with an
// empty one and a run does not depend on what earlier inputs created.
void empty_scratch_directory();

// Makes the scratch directory the working directory for the life of the
// object. Only around library calls: the fuzzer itself resolves its corpus
// and artifact paths against the directory it was started in.
class InScratch {
 public:
  InScratch();
  ~InScratch();
  InScratch(const InScratch&) = delete;
  InScratch& operator=(const InScratch&) = delete;

 private:
  int saved_;
};

// Writes bytes to a file of the scratch directory, replacing its contents.
void write_scratch_file(const char* name, const uint8_t* data, size_t size);

// Ends whatever statement a thrown-through call left open, clears the
// per-statement error state, and puts the console entries back at the start
// of an empty record, as a fresh statement expects to find them.
void reset_library_state();

// Closes a user unit if it is connected, whatever its state, with the given
// disposition (0 default, 1 delete, 2 keep); errors are swallowed.
void close_unit_number(int32_t unit, int32_t disposition);

// Closes every connected user unit.
void close_all_units();

// Gives a sequential formatted unit connected a moment ago the stream buffer
// size of this build, narrowing the buffer OPEN made: with a fuzz build's
// small size (RUNTIME_STREAM_BUFFER_SIZE), every read and write moves a few
// dozen bytes, so values and lines of a short input cross refills. Does
// nothing once the buffer holds data, or when it is no larger already (the
// widening of the first read or write takes it to the size then).
void use_stream_buffer_size(int32_t unit);

// The floating-point traps a program runs with (invalid, divide by zero,
// overflow) are unmasked for the life of the object and masked again after;
// pending flags are cleared on both sides.
class TrapWindow {
 public:
  explicit TrapWindow(bool enabled = true);
  ~TrapWindow();
  TrapWindow(const TrapWindow&) = delete;
  TrapWindow& operator=(const TrapWindow&) = delete;

 private:
  bool enabled_;
};

// Sends descriptor 2 to /dev/null for the life of the object: used around
// calls that are expected to print a report, so a long run's log is not
// filled with them.
class QuietReports {
 public:
  QuietReports();
  ~QuietReports();
  QuietReports(const QuietReports&) = delete;
  QuietReports& operator=(const QuietReports&) = delete;

 private:
  int saved_;
};

// Reads the fuzzer's bytes front to back; past the end every read gives 0.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  size_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
  uint32_t u32() { return static_cast<uint32_t>(u16()) | (static_cast<uint32_t>(u16()) << 16); }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  uint64_t u64() { return static_cast<uint64_t>(u32()) | (static_cast<uint64_t>(u32()) << 32); }
  // Up to `count` bytes (fewer at the end); the rest of the result is zero.
  void bytes(void* out, size_t count);
  // The text up to the next `separator` (excluded, and consumed) or the end.
  std::string until(uint8_t separator);
  // Everything not read yet.
  std::string rest();

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// True when the format's repeat counts let a statement finish in reasonable
// time: no group or "/" whose count, multiplied by the counts of the groups
// around it, passes `limit`. "(666666666(/))" asks for 666666666 records,
// which is what the program wrote, not a fault; such inputs are skipped.
bool format_repeats_bounded(const std::string& format, int64_t limit);

// Ends the run with a message that says what went wrong, as a crash the
// fuzzer records.
[[noreturn]] void fail(const char* what);

}  // namespace fuzz
