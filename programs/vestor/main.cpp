// vestor: prints which of two letters is lexically greater, for four pairs.
#include "runtime.h"

namespace {

char letter_a[1], letter_A[1], letter_b[1], letter_B[1];

void write_sentence(const char* sentence) {
  io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0);
  // The length is fixed at 23: each of the eight sentences passed in has exactly 23 characters.
  io_write_char(sentence, 23);
  io_end_write();
}

void compare(const char* x, const char* y, const char* if_greater, const char* otherwise) {
  // char_gt compares the two one-character values; a zero result, whether equal or smaller,
  // selects the second sentence.
  write_sentence(char_gt(x, 1, y, 1) != 0 ? if_greater : otherwise);
}

}  // namespace

int main() {
  char_assign(letter_a, 1, 1, "a", 1, 1);
  char_assign(letter_A, 1, 1, "A", 1, 1);
  char_assign(letter_b, 1, 1, "b", 1, 1);
  char_assign(letter_B, 1, 1, "B", 1, 1);
  compare(letter_a, letter_A, "a je leksicki vece od A", "A je leksicki vece od a");
  compare(letter_A, letter_B, "A je leksicki vece od B", "B je leksicki vece od A");
  compare(letter_a, letter_B, "a je leksicki vece od B", "B je leksicki vece od a");
  compare(letter_a, letter_b, "a je leksicki vece od b", "b je leksicki vece od a");
  return 0;
}
