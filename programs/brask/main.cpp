// brask: asks for a sum or a product, then accumulates the numbers typed
// until the terminating value and reports how many there were.
#include "runtime.h"

namespace {

// One-byte answer buffer; it is compared as a one-character value through char_eq, so only a
// single typed letter is ever looked at.
char choice[1];
float value_read;
float running_sum;
float running_product;
// Counted by adding 1.0f, so it stays exact up to 16777216 entries; past that, adding 1 to a
// single-precision float no longer changes it.
float entry_count;

void begin_write() { io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0); }

void write_char(const char* text, int32_t length) { io_write_char(text, length); }

// N counts the literal's terminating zero, so N - 1 is its visible length: "ab" gives N = 3 and
// writes 2 characters.
template <int32_t N>
void write_line(const char (&text)[N]) {
  begin_write();
  write_char(text, N - 1);
  io_end_write();
}

void read_value() {
  io_begin_read(IO_DEFAULT_READ_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
  io_read_real4(&value_read);
  io_end_read();
}

bool choice_is(const char* letter) { return char_eq(choice, 1, letter, 1) != 0; }

}  // namespace

int main() {
  write_line("da li zelite da odredite sumu ili proizvod");
  // Repeats until the answer is one of the four accepted letters, so the branches below always
  // find a match.
  for (;;) {
    write_line("za sumu unesite S, a za proizvod P");
    io_begin_read(IO_DEFAULT_READ_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
    io_read_char(choice, 1);
    io_end_read();
    if (choice_is("S") || choice_is("s") || choice_is("P") || choice_is("p")) break;
    write_line("niste uneli odgovarajuci odgovor");
  }
  if (choice_is("S") || choice_is("s")) {
    write_line("uneti brojeve za sumiranje");
    write_line("ukoliko zelite da prekinete sumiranje unesite 0");
    running_sum = 0.0f;
    entry_count = 0.0f;
    read_value();
    // The zero that ends the input is neither added nor counted: typing 2, 3, 0 reports 2 numbers
    // with sum 5; typing 0 at once reports 0 and 0.
    while (value_read != 0.0f) {
      running_sum = running_sum + value_read;
      entry_count = entry_count + 1.0f;
      read_value();
    }
    begin_write();
    // The explicit lengths 10 and 22 equal the literals' visible lengths; editing the text means
    // editing the count too.
    write_char("uneli ste ", 10);
    io_write_real4(entry_count);
    write_char(" brojeva cija je suma ", 22);
    io_write_real4(running_sum);
    io_end_write();
  } else if (choice_is("P") || choice_is("p")) {
    write_line("uneti brojeve za mnozenje");
    write_line("ukoliko zelite da prekinete mnozenje unesite 1");
    running_product = 1.0f;
    entry_count = 0.0f;
    read_value();
    // The terminator is 1 because multiplying by 1 changes nothing; 2, 4, 1 reports 2 numbers with
    // product 8, and an immediate 1 reports product 1.
    while (value_read != 1.0f) {
      running_product = running_product * value_read;
      entry_count = entry_count + 1.0f;
      read_value();
    }
    begin_write();
    write_char("uneli ste ", 10);
    io_write_real4(entry_count);
    write_char(" brojeva ciji je proizvod ", 26);
    io_write_real4(running_product);
    io_end_write();
  }
  return 0;
}
