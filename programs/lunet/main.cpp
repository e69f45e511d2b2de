// lunet: what assignment and formats do to fixed-length character
// variables. Reads three values from the console with explicit formats and
// writes six variables to two files, list-directed and formatted.
#include "runtime.h"

namespace {

char ime1[5], ime2[6], ime3[3];
char ime4[5], ime5[6], ime6[3];

// The program's literals are stored back to back: a format text handed over
// with length -1 runs on past its closing parenthesis into the literals that
// follow, up to the next zero byte; the format ends at its parenthesis.
const char kReadFormats[] = "(A5)(A3)(A7)neformatiran citanje promenljivih";
const char* const kFormatA5 = kReadFormats;
const char* const kFormatA3 = kReadFormats + 4;
const char* const kFormatA7 = kReadFormats + 8;
const char kWriteFormats[] = "(' ',A5)(' ',A3)(' ',A7)";
const char* const kBlankA5 = kWriteFormats;
const char* const kBlankA3 = kWriteFormats + 8;
const char* const kBlankA7 = kWriteFormats + 16;
const char kLine[] = "________________________________________________________";

void open_file(int32_t unit, const char* name, int32_t length) {
  open_statement(unit, name, length, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0,
                 nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0);
}

void read_formatted(const char* format, char* variable, int32_t length) {
  io_begin_read(IO_DEFAULT_READ_UNIT, format, -1, nullptr, 0, nullptr, 0);
  io_read_char(variable, length);
  io_end_read();
}

void write_list(int32_t unit, const char* text, int32_t length) {
  io_begin_write(unit, nullptr, 0, nullptr, 0, 0);
  io_write_char(text, length);
  io_end_write();
}

template <int32_t N>
void write_list(int32_t unit, const char (&text)[N]) {
  write_list(unit, text, N - 1);
}

void write_formatted(int32_t unit, const char* format, const char* variable, int32_t length) {
  io_begin_write(unit, format, -1, nullptr, 0, 0);
  io_write_char_fixed(variable, length);
  io_end_write();
}

}  // namespace

int main() {
  open_file(1, "neformatirano.dat", 17);
  open_file(2, "formatirano.dat", 15);

  char_assign(ime1, 1, 5, "123456789", 1, 9);
  char_assign(ime2, 1, 6, "123456789", 1, 9);
  char_assign(ime3, 1, 3, "123456789", 1, 9);

  read_formatted(kFormatA5, ime4, 5);
  read_formatted(kFormatA3, ime5, 6);
  read_formatted(kFormatA7, ime6, 3);

  write_list(1, "neformatiran citanje promenljivih");
  write_list(1, "123456789");
  write_list(1, kLine);
  write_list(1, "neformatiran ispis");
  write_list(1, "ime1*5");
  write_list(1, ime1, 5);
  write_list(1, "ime2*6");
  write_list(1, ime2, 6);
  write_list(1, "ime3*3");
  write_list(1, ime3, 3);
  write_list(1, kLine);
  write_list(1, "formatiran ispis");
  write_list(1, "ime1*5 ispisano u formatu a5");
  write_formatted(1, kBlankA5, ime1, 5);
  write_list(1, "ime2*6 ispisano u formatu a3");
  write_formatted(1, kBlankA3, ime2, 6);
  write_list(1, "ime3*3 ispisano u formatu a7");
  write_formatted(1, kBlankA7, ime3, 3);

  write_list(2, "formatirano citanje promenljivih");
  write_list(2, "123456789");
  write_list(2, kLine);
  write_list(2, "neformatiran ispis");
  write_list(2, "ime4*5 procitano u formatu a5");
  write_list(2, ime4, 5);
  write_list(2, "ime4*6 procitano u formatu a3");
  write_list(2, ime5, 6);
  write_list(2, "ime6*3 procitano u formatu a7");
  write_list(2, ime6, 3);
  write_list(2, kLine);
  write_list(2, "formatiran ispis");
  write_list(2, "ime4*5 procitano u formatu a5, pa ispisano u formatu a5");
  write_formatted(2, kBlankA5, ime4, 5);
  write_list(2, "ime5*6 procitano u formatu a3, pa ispisano u formatu a3");
  write_formatted(2, kBlankA3, ime5, 6);
  write_list(2, "ime6*3 procitano u formatu a7, pa ispisano u formatu a7");
  write_formatted(2, kBlankA7, ime6, 3);
  return 0;
}
