// List-directed input through both copies of the library, the fast routes
// against the general ones: every status, every stored byte and the record
// position after the statements must agree.
//
// Input: an options byte (1 non-advancing, 2 a SIZE= variable, 4
// BLANK='ZERO', 8 PAD='NO', 16 DELIM='QUOTE', 32 and 64 how the file ends:
// as given, without a final line end, with CR LF, with LF; 128 a position
// probe after every statement, not only after the last); the item list (a
// count byte, 0 for the default list, and a byte per item); the rest is the
// file. READ statements run until one says end of file. The file is read in
// stretches of a few dozen bytes, so values and lines cross refills.
#include <cstdint>

#include "differential.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::fast_copy().initialize("diff_list_read-fast");
  fuzz::general_copy().initialize("diff_list_read-general");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  using fuzz::ReadKind;
  fuzz::ByteReader in(data, size);
  const uint8_t options = in.u8();
  fuzz::ReadInput input;
  input.advance = (options & 1) != 0 ? "NO" : nullptr;
  input.size_variable = (options & 2) != 0;
  input.blank = (options & 4) != 0 ? "ZERO" : "NULL";
  input.pad = (options & 8) != 0 ? "NO" : "YES";
  input.delim = (options & 16) != 0 ? "QUOTE" : nullptr;
  input.probe_each = (options & 128) != 0;
  input.items = fuzz::read_kinds(
      in, {ReadKind::Int1, ReadKind::Int2, ReadKind::Int4, ReadKind::Log4, ReadKind::Real4, ReadKind::Real8,
           ReadKind::Complex8, ReadKind::Complex16, ReadKind::Char1, ReadKind::Char7, ReadKind::Char300});
  input.file = fuzz::with_final_line_end(in.rest(), options >> 5);
  fuzz::compare(fuzz::run_reads(fuzz::fast_copy(), input), fuzz::run_reads(fuzz::general_copy(), input));
  return 0;
}
