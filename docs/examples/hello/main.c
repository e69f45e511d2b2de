/* One list-directed WRITE to the console: a character item and an integer. */
#include "runtime.h"

int main(void) {
  io_begin_write(IO_DEFAULT_WRITE_UNIT, 0, 0, 0, 0, 0);
  io_write_char("hello", 5);
  io_write_int4(42);
  io_end_write();
  return 0;
}
