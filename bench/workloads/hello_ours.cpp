// Start-up cost: one list-directed line, "hello", to the default unit.
#include "runtime.h"

int main() {
  io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0);
  io_write_char("hello", 5);
  return io_end_write();
}
