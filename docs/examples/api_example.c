/* A tour of the C interface: console WRITE and READ, a READ that handles its
 * own errors and the end of the input, a formatted WRITE, a file opened,
 * written, rewound and read back, and a few character and complex
 * operations. It reads two lines from standard input (see api_example.stdin).
 */
#include <stdio.h>

#include "runtime.h"

/* Writes one list-directed record of a label and an integer. */
static void show(const char* label, int32_t length, int32_t value) {
  io_begin_write(IO_DEFAULT_WRITE_UNIT, NULL, 0, NULL, 0, 0);
  io_write_char(label, length);
  io_write_int4(value);
  io_end_write();
}

/* OPEN with FILE given and the other 29 specifiers absent. */
static int32_t open_file(int32_t unit, const char* name, int32_t length) {
  return open_statement(unit, name, length, NULL, 0, NULL, 0, NULL, 0, NULL, NULL, 0, NULL, 0, NULL, 0, NULL, 0, NULL,
                        0, NULL, NULL, 0, NULL, NULL, 0, NULL, 0, NULL, 0, 0);
}

int main(void) {
  /* 1. A list-directed WRITE to the console. */
  io_begin_write(IO_DEFAULT_WRITE_UNIT, NULL, 0, NULL, 0, 0);
  io_write_char("count and weight:", 17);
  io_end_write();

  /* 2. A list-directed READ that handles errors: the first line holds
   * "7 2;5"; 7 is stored, then "2;5" ends the statement with 6103. */
  int32_t count = 0;
  float weight = 0.0f;
  io_begin_read(IO_DEFAULT_READ_UNIT, NULL, 0, NULL, 0, NULL, IO_READ_HANDLES_ERRORS);
  int32_t status = io_read_int4(&count);
  if (status == 0) status = io_read_real4(&weight);
  int32_t end_status = io_end_read(); /* returns the same status again */
  show("first READ returned", 19, status);
  show("and its end call", 16, end_status);

  /* The second line, "7 2.5", reads without error. */
  io_begin_read(IO_DEFAULT_READ_UNIT, NULL, 0, NULL, 0, NULL, IO_READ_HANDLES_ERRORS);
  io_read_int4(&count);
  io_read_real4(&weight);
  status = io_end_read();
  io_begin_write(IO_DEFAULT_WRITE_UNIT, NULL, 0, NULL, 0, 0);
  io_write_char("read", 4);
  io_write_int4(count);
  io_write_real4(weight);
  io_write_int4(status);
  io_end_write();

  /* 3. The input has ended: a READ that handles the end of file gets -1. */
  io_begin_read(IO_DEFAULT_READ_UNIT, NULL, 0, NULL, 0, NULL, IO_READ_HANDLES_END);
  status = io_read_int4(&count);
  io_end_read();
  show("READ at the end of the input returned", 37, status);

  /* 4. A formatted WRITE: the format text is zero-terminated (length -1). */
  io_begin_write(IO_DEFAULT_WRITE_UNIT, "(' total:',F8.3,' in ',I3,' pieces')", -1, NULL, 0, 0);
  io_write_real4(weight * (float)count);
  io_write_int4(count);
  io_end_write();

  /* 5. A file: OPEN, two WRITEs, REWIND, READ back. */
  status = open_file(3, "api_example.dat", 15);
  show("OPEN returned", 13, status);
  io_begin_write(3, NULL, 0, NULL, 0, 0);
  io_write_int4(count);
  io_write_real4(weight);
  io_end_write();
  io_begin_write(3, "(A)", -1, NULL, 0, 0);
  io_write_char("second record", 13);
  io_end_write();
  rewind_statement(3, 0);
  int32_t count_back = 0;
  float weight_back = 0.0f;
  char text_back[13];
  io_begin_read(3, NULL, 0, NULL, 0, NULL, 0);
  io_read_int4(&count_back);
  io_read_real4(&weight_back);
  io_end_read();
  io_begin_read(3, "(A)", -1, NULL, 0, NULL, 0);
  io_read_char(text_back, 13);
  io_end_read();
  io_begin_write(IO_DEFAULT_WRITE_UNIT, NULL, 0, NULL, 0, 0);
  io_write_char("read back", 9);
  io_write_int4(count_back);
  io_write_real4(weight_back);
  io_write_char(" and ", 5);
  io_write_char(text_back, 13);
  io_end_write();

  /* 6. Character operations on fixed-length values. */
  char word[10];
  char_assign(word, 1, 10, "banana", 1, 6); /* "banana" and four blanks */
  show("len_trim", 8, char_len_trim(word, 10));
  show("index of an, backward", 21, char_index(word, 10, "an", 2, 1));
  int32_t joined_length = 0;
  char* joined = char_concat_new(2, word, 1, 6, "split", 1, 5, &joined_length);
  io_begin_write(IO_DEFAULT_WRITE_UNIT, NULL, 0, NULL, 0, 0);
  io_write_char(joined, joined_length);
  io_write_log4(char_lt(word, 10, joined, joined_length));
  io_end_write();
  char_release(joined);

  /* 7. Complex division and square root. */
  ComplexSingle a = {1.0f, 2.0f};
  ComplexSingle b = {3.0f, 4.0f};
  ComplexSingle root_operand = {-4.0f, 0.0f};
  io_begin_write(IO_DEFAULT_WRITE_UNIT, NULL, 0, NULL, 0, 0);
  io_write_complex8(complex_divide(a, b));
  io_write_complex8(complex_sqrt(&root_operand));
  io_end_write();
  return 0;
}
