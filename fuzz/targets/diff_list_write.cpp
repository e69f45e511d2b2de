// List-directed output through both copies of the library, the fast routes
// against the general ones: every status and every byte of the file written
// must agree.
//
// Input: an options byte (1 the first statement is non-advancing, 2 any real
// value, infinities and NaNs included, with the traps masked; 4
// DELIM='APOSTROPHE', 16 DELIM='QUOTE'; 8 a record length, RECL= the next
// byte plus 1); then the items (differential.h: per item a kind byte and its
// value bytes, reals as raw bits; a statement break starts the next WRITE).
// The file is written in stretches of a few dozen bytes.
#include <cstdint>

#include "differential.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::fast_copy().initialize("diff_list_write-fast");
  fuzz::general_copy().initialize("diff_list_write-general");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ByteReader in(data, size);
  const uint8_t options = in.u8();
  fuzz::WriteInput input;
  input.any_real = (options & 2) != 0;
  input.delim = (options & 4) != 0 ? "APOSTROPHE" : (options & 16) != 0 ? "QUOTE" : nullptr;
  if ((options & 8) != 0) input.recl = in.u8() + 1;
  input.statements = fuzz::write_statements(in, (options & 1) != 0, input.any_real, 64);
  fuzz::compare(fuzz::run_writes(fuzz::fast_copy(), input), fuzz::run_writes(fuzz::general_copy(), input));
  return 0;
}
