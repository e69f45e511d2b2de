// Record input: fills the current unit's record buffer from the console or a
// file and hands the input engines its characters, one at a time or, where
// the buffer holds them, as runs the engines scan in place.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/copy_bytes.h"
#include "core/fast_paths.h"
#include "units/unit.h"

namespace rt {

constexpr int32_t kLineFeed = '\n';
constexpr int32_t kCarriageReturn = '\r';
constexpr int32_t kCtrlZ = 26;

// Reads the next stretch of the unit into its buffer and returns its first
// character; raises 6501 at end of file and 6500 on a read failure.
int32_t refill_record(UnitEntry& unit);

// The next character of the unit's current record. Taking a byte the buffer
// holds is inline; only a used-up buffer goes out of line to be refilled.
inline int32_t next_char(UnitEntry& unit) {
  RecordBuffer& b = unit.buffer;
  if (b.position > b.last_index) [[unlikely]] {
    return refill_record(unit);
  }
  return static_cast<unsigned char>(b.data[b.position++]);
}

// The same for the current unit.
int32_t next_char();

// ---- Scanning a run of the buffer in place ----------------------------------

// The first byte in [p, end) that is below `bound` (at most 0x7F) and for
// which stop() holds, or end. Scanners use it to pass over the bytes they
// keep as they are when every byte they must look at lies below `bound`.
// Eight bytes are tested at once (a fast route beside the byte loop at the
// end): a byte below `bound` is always flagged, and the lowest flag is exact
// (borrows only disturb the bytes after it), so the flagged bytes are handed
// to stop() after their own test.
template <typename Stop>
inline const char* find_stop(const char* p, const char* end, uint8_t bound, Stop stop) {
  const auto below_bound = [bound](uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101;
    return (word - kOnes * bound) & ~word & (kOnes * 0x80);
  };
  if (kFastPaths && std::endian::native == std::endian::little && end - p >= 8) {
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const uint64_t below = below_bound(word);
      if (below == 0) {
        p += 8;
        continue;
      }
      p += std::countr_zero(below) / 8;
      if (stop(*p)) return p;
      ++p;
    }
    if (p == end) return end;
    // The last bytes: the word that ends at `end`, which lies inside the
    // run, with the bytes before p (passed already) masked off.
    const char* const last_word = end - 8;
    uint64_t word;
    std::memcpy(&word, last_word, sizeof word);
    for (uint64_t below = below_bound(word) & (~uint64_t{0} << (8 * (p - last_word))); below != 0; below &= below - 1) {
      const char* const at = last_word + std::countr_zero(below) / 8;
      if (static_cast<uint8_t>(*at) < bound && stop(*at)) return at;
    }
    return end;
  }
  while (p < end && !(static_cast<uint8_t>(*p) < bound && stop(*p))) ++p;
  return p;
}

// The first byte in [p, end) that is neither a blank nor a tab, or end;
// eight bytes at a time while they are all blanks (a fast route beside the
// byte loop at the end).
inline const char* skip_blanks(const char* p, const char* end) {
  if constexpr (kFastPaths && std::endian::native == std::endian::little) {
    constexpr uint64_t kBlanks = 0x2020202020202020;
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const uint64_t others = word ^ kBlanks;  // zero bytes are blanks
      if (others != 0) {
        p += std::countr_zero(others) / 8;
        if (*p != '\t') return p;
        break;  // a tab: the loop below goes on past it
      }
      p += 8;
    }
  }
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  return p;
}

// ---- Records -------------------------------------------------------------------

// Steps back over the character just taken.
inline void step_back(UnitEntry& unit) { --unit.buffer.position; }

// The record-end operation of the unit's kind: skips the rest of the record
// and its line end (nothing in non-advancing mode).
void finish_any_record(UnitEntry& unit);
// Inline for the usual case, a fast route: a sequential file whose buffer
// holds the line end right at the read position.
inline void finish_record(UnitEntry& unit) {
  RecordBuffer& b = unit.buffer;
  if (kFastPaths && unit.kind == ConnectionKind::SequentialFormatted && (unit.modes & kModeNonAdvancing) == 0 &&
      b.position < b.last_index && b.data[b.position] == '\r' && b.data[b.position + 1] == '\n') {
    b.position += 2;
    return;
  }
  finish_any_record(unit);
}

// Sequential formatted files move their data in stretches of at least this
// many bytes, whatever smaller buffer size OPEN named. Nothing shows it: the
// buffer only gathers the bytes that go to the file, or come from it, in the
// same order either way, and no limit is measured by it (a record's length
// is counted by its own characters, a typed line by the console's own
// 132-byte buffer). The console and direct-access files keep their sizes.
// RUNTIME_STREAM_BUFFER_SIZE replaces the size in the fuzz build only: its
// inputs are a few hundred bytes, and with a stretch of a few dozen the
// refills fall inside values and lines, where the scanners must carry a
// value over from one stretch to the next. (The widening only ever grows a
// buffer, so the fuzz harness narrows the one OPEN made to this size.)
#ifdef RUNTIME_STREAM_BUFFER_SIZE
constexpr int32_t kStreamBufferSize = RUNTIME_STREAM_BUFFER_SIZE;
#else
constexpr int32_t kStreamBufferSize = 64 * 1024;
#endif

// Widens a sequential formatted file's buffer to kStreamBufferSize, keeping
// what it holds (the block an APPEND read back included). The first read or
// write calls it, so a unit has the size OPEN named until it is used.
// Without the memory the unit keeps the buffer it has.
void widen_stream_buffer(UnitEntry& unit);

// True when standard input (the console's input) is a terminal.
bool console_input_is_terminal();

}  // namespace rt
