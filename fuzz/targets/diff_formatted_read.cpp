// Formatted input under an arbitrary format through both copies of the
// library, the fast routes against the general ones: every status, every
// stored byte and the record position after the statements must agree.
//
// Input: an options byte (1 non-advancing, 2 a SIZE= variable, 4
// BLANK='ZERO', 8 PAD='NO', 32 and 64 how the file ends: as given, without a
// final line end, with CR LF, with LF; 128 a position probe after every
// statement, not only after the last); the item list (a count byte, 0 for
// the default list, and a byte per item); the format, up to a zero byte; the
// rest is the file. READ statements run until one says end of file. The
// file is read in stretches of a few dozen bytes, so fields and lines cross
// refills.
#include <cstdint>

#include "differential.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::fast_copy().initialize("diff_formatted_read-fast");
  fuzz::general_copy().initialize("diff_formatted_read-general");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz::ReadKind;
  fuzz::ByteReader in(data, size);
  const uint8_t options = in.u8();
  fuzz::ReadInput input;
  input.formatted = true;
  input.advance = (options & 1) != 0 ? "no " : nullptr;
  input.size_variable = (options & 2) != 0;
  input.blank = (options & 4) != 0 ? "ZERO" : "NULL";
  input.pad = (options & 8) != 0 ? "NO " : "YES";
  input.probe_each = (options & 128) != 0;
  input.items = fuzz::read_kinds(
      in, {ReadKind::Int4, ReadKind::Real4, ReadKind::Char7, ReadKind::Log4, ReadKind::Real8, ReadKind::Complex8,
           ReadKind::Int1, ReadKind::Int2, ReadKind::Complex16, ReadKind::Char1, ReadKind::Log1});
  input.format = in.until(0);
  input.file = fuzz::with_final_line_end(in.rest(), options >> 5);
  if (!fuzz::format_repeats_bounded(input.format, 100000)) return 0;
  fuzz::compare(fuzz::run_reads(fuzz::fast_copy(), input), fuzz::run_reads(fuzz::general_copy(), input));
  return 0;
}
