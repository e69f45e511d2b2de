// tavrin: reads two complex numbers and prints their sum, difference,
// product and quotient, a real part, an imaginary part, a conjugate, a
// complex number built from two constants and a complex square root.
#include <cstring>

#include "runtime.h"

namespace {

// c1 and c2 hold the two inputs; write_operation reads them directly instead of taking them as
// arguments, so both must be read before any operation is written.
ComplexSingle c1, c2, c3, c4, c5, c6;

const char kRule[] = "--------------------------------------------------------------------------";

void begin_write() { io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0); }

// The length comes from strlen, so every text passed here must be zero-terminated.
void write_text(const char* text) { io_write_char(text, static_cast<int32_t>(std::strlen(text))); }

void write_line(const char* text) {
  begin_write();
  write_text(text);
  io_end_write();
}

void write_rule() { write_line(kRule); }

void read_complex(ComplexSingle* value) {
  io_begin_read(IO_DEFAULT_READ_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
  io_read_complex8(value);
  io_end_read();
}

// "c1 op c2 = ", c1, " op ", c2, " = ", result.
void write_operation(const char* label, const char* op, ComplexSingle result) {
  // One record: the label text, then c1, the operator text, c2, " = " and the result.
  begin_write();
  write_text(label);
  io_write_complex8(c1);
  write_text(op);
  io_write_complex8(c2);
  write_text(" = ");
  io_write_complex8(result);
  io_end_write();
}

void write_complex_result(const char* text, ComplexSingle value) {
  begin_write();
  write_text(text);
  io_write_complex8(value);
  io_end_write();
}

void write_real_result(const char* text, float value) {
  begin_write();
  write_text(text);
  io_write_real4(value);
  io_end_write();
}

}  // namespace

int main() {
  write_line("uneti realan i imaginaran deo prvog kompleksnog broja (c1=a1+i*b1)");
  read_complex(&c1);
  write_line("uneti realan i imaginaran deo drugog kompleksnog broja (c2=a2+i*b2)");
  read_complex(&c2);

  // Each part in double, rounded once to single when stored.
  c3.re = static_cast<float>(static_cast<double>(c2.re) + c1.re);
  c3.im = static_cast<float>(static_cast<double>(c2.im) + c1.im);
  // Subtraction is c1 - c2, the reverse of the order in which the sum's operands are written.
  c4.re = static_cast<float>(static_cast<double>(c1.re) - c2.re);
  c4.im = static_cast<float>(static_cast<double>(c1.im) - c2.im);
  // (a1 + i b1)(a2 + i b2) = (a1 a2 - b1 b2) + i(a1 b2 + b1 a2); for example (1 + 2i)(3 + 4i)
  // gives -5 + 10i.
  c5.re = static_cast<float>(static_cast<double>(c2.re) * c1.re - static_cast<double>(c2.im) * c1.im);
  c5.im = static_cast<float>(static_cast<double>(c2.im) * c1.re + static_cast<double>(c1.im) * c2.re);
  c6 = complex_divide(c1, c2);

  write_operation("c1 + c2 = ", " + ", c3);
  write_rule();
  write_operation("c1 - c2 = ", " - ", c4);
  write_rule();
  write_operation("c1 * c2 = ", " * ", c5);
  write_rule();
  write_operation("c1 / c2 = ", " / ", c6);
  write_rule();
  // The doubled rule sets the four operations apart from the single-value results that follow.
  write_rule();

  write_real_result("realni deo kompleksnog broja c4 je ", c4.re);
  write_rule();
  write_real_result("imaginarni deo kompleksnog broja c6 je ", c6.im);
  write_rule();
  // The conjugate only negates the imaginary part: -5 + 10i becomes -5 - 10i.
  write_complex_result("konjugovano kompleksni broj broja c5 je ", ComplexSingle{c5.re, -c5.im});
  write_rule();
  write_complex_result("brojevi 5 i 7 pretvoreni u jedan kompleksan broj ", ComplexSingle{5.0f, 7.0f});
  write_rule();
  // complex_sqrt takes c3 by address, not by value.
  write_complex_result("koren kompleksnog broja c3 je ", complex_sqrt(&c3));
  write_rule();
  return 0;
}
