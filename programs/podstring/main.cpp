// podstring: operations on a word typed by the user: its length, a
// substring, character codes, lexical comparisons, concatenation and
// repetition.
#include "runtime.h"

namespace {

// The whole 100-character buffer is what the comparisons, the concatenation and the tripling below
// use, not just the typed part.
char rec_word[100];
int32_t rec_length;
int32_t pos_first, pos_last;
char part_word[100];
int32_t ascii_code;
char one_char[1];
int32_t start_pos;
char joined_words[200];
char tripled_word[300];

void begin_write() { io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0); }

template <int32_t N>
void write_text(const char (&text)[N]) {
  io_write_char(text, N - 1);
}

template <int32_t N>
void write_line(const char (&text)[N]) {
  begin_write();
  write_text(text);
  io_end_write();
}

void write_variable(const char* variable, int32_t length) {
  begin_write();
  io_write_char(variable, length);
  io_end_write();
}

void rule() { write_line("_________________________________________________________"); }

void begin_read() { io_begin_read(IO_DEFAULT_READ_UNIT, nullptr, 0, nullptr, 0, nullptr, 0); }

template <int32_t N>
void write_comparison(const char (&label)[N], int32_t result) {
  begin_write();
  write_text(label);
  io_write_log4(result);
  io_end_write();
}

}  // namespace

int main() {
  write_line("uneti proizvoljnu rec");
  begin_read();
  io_read_char(rec_word, 100);
  io_end_read();
  // rec_length comes from char_len_trim over all 100 characters and is only printed; nothing below
  // bounds anything by it.
  rec_length = char_len_trim(rec_word, 100);

  begin_write();
  write_text("uneta rec ima ");
  io_write_int4(rec_length);
  write_text(" slova");
  io_end_write();

  begin_write();
  write_text("uneti dva cela broja manja od ");
  io_write_int4(rec_length);
  write_text(" koja ce izdvojiti podrec (podstring) unete reci");
  io_end_write();

  begin_read();
  io_read_int4(&pos_first);
  io_read_int4(&pos_last);
  io_end_read();
  // A substring of positive length must lie inside the word's 100
  // characters; reading outside the variable is refused as a range check.
  if (pos_last >= pos_first && (pos_first < 1 || pos_last > 100)) check_substring_out_of_range();
  // Copies positions pos_first through pos_last into part_word; entering 2 and 4 takes three
  // characters.
  char_assign(part_word, 1, 100, rec_word, pos_first, pos_last);
  // All 100 characters of part_word are written.
  write_variable(part_word, 100);
  rule();

  write_line("unesite broj ascii koda ciji znak zelite");
  begin_read();
  io_read_int4(&ascii_code);
  io_end_read();
  char code_bytes[4];
  // Splits the integer into its four bytes, lowest first, so only its low byte reaches one_char:
  // 65 gives 65, and 321 (256 + 65) also gives 65.
  for (int i = 0; i < 4; ++i) code_bytes[i] = static_cast<char>((static_cast<uint32_t>(ascii_code) >> (8 * i)) & 0xFF);
  char_assign(one_char, 1, 1, code_bytes, 1, 1);  // the integer's first (low-order) byte
  write_variable(one_char, 1);
  rule();

  write_line("unesite znak ciji broj ascii koda zelite");
  begin_read();
  io_read_char(one_char, 1);
  io_end_read();
  // Going through unsigned char keeps codes 128 to 255 positive instead of negative.
  ascii_code = static_cast<unsigned char>(one_char[0]);
  begin_write();
  io_write_int4(ascii_code);
  io_end_write();
  rule();

  write_line("poredjenje stringova");
  // Each comparison runs over both full 100-character buffers, and its integer result is printed
  // as a logical value.
  write_comparison("lge(rec,podrec) ", char_ge(rec_word, 100, part_word, 100));
  write_comparison("lgt(rec,podrec) ", char_gt(rec_word, 100, part_word, 100));
  write_comparison("lle(rec,podrec) ", char_le(rec_word, 100, part_word, 100));
  write_comparison("llt(rec,podrec) ", char_lt(rec_word, 100, part_word, 100));
  rule();

  start_pos = 4;
  begin_write();
  write_text("broj pozicije na kojoj pocinje rec u podrec");
  io_write_int4(start_pos);
  io_end_write();
  rule();

  // Two pieces: rec_word's 100 characters, then part_word's 100. Together they fill joined_words'
  // 200 exactly.
  char_concat_to(2, joined_words, 1, 200, rec_word, 1, 100, part_word, 1, 100);
  begin_write();
  write_text("rec + podrec = ");
  io_write_char(joined_words, 200);
  io_end_write();
  rule();

  // A 300-byte scratch block is filled with three copies of the word, at 1..100, 101..200 and
  // 201..300. It is copied into tripled_word before char_release_temp frees it, so the release
  // must stay after the copy.
  TempBlock repeated{static_cast<char*>(alloc_checked(300)), 300};
  char_assign(repeated.address, 1, 100, rec_word, 1, 100);
  char_assign(repeated.address, 101, 200, rec_word, 1, 100);
  char_assign(repeated.address, 201, 300, rec_word, 1, 100);
  char_assign(tripled_word, 1, 300, repeated.address, 1, 300);
  char_release_temp(&repeated);
  begin_write();
  write_text("rec x 3 = ");
  io_write_char(tripled_word, 300);
  io_end_write();

  char_assign(tripled_word, 1, 300, "string string string ", 1, 21);
  write_variable(tripled_word, 300);
  rule();

  begin_write();
  write_text("prva pozicija na kojoj se 'ir' javlja u 'string' ");
  io_write_int4(3);
  io_end_write();
  rule();
  return 0;
}
