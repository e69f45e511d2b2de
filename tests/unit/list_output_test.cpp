// List-directed output as the console shows it: every record's leading blank
// is consumed by carriage control and its line end is written before the
// next record or at exit.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "input/record_input.h"
#include "runtime.h"
#include "support/child_run.h"

namespace {

using rt::testing::ChildResult;
using rt::testing::run_in_child;

// Builds the padding in the expected records from field widths; every width used here is at least
// the length of the text it pads.
std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// Passes the string's own length, so the whole text becomes one character item with no terminator
// involved.
void write_chars(const std::string& s) { io_write_char(s.data(), static_cast<int32_t>(s.size())); }

// Console bytes of a program whose only output is one statement with these items.
ChildResult run_statement(const std::function<void()>& items) {
  // The program runs in a child, so console setup, open statements and any run-time error stay out
  // of the other tests; the result's out, err and exit_status are what the tests check.
  return run_in_child([&] {
    rt::testing::configure_console(false);
    // A null format with length 0 selects list-directed output, unlike the "(A)" format used for
    // the file's first record below; the final 0 asks for no error handling, so errors end the
    // program.
    io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0);
    items();
    io_end_write();
  });
}

// One list-directed statement: items makes the item calls between begin and end, and record is the
// whole record before carriage control takes its first character.
struct LayoutCase {
  const char* name;
  std::function<void()> items;
  std::string record;  // the record text, leading blank included
};

class ListLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ListLayout, ConsoleShowsRecordAfterItsCarriageControl) {
  const LayoutCase& c = GetParam();
  ChildResult r = run_statement(c.items);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  // The console drops the record's first character and ends the line with "\r\n": for Integer,
  // blanks(11) + "5" shows as 10 blanks, "5", then the line end.
  EXPECT_EQ(r.out, c.record.substr(1) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    WorkedLayouts, ListLayout,
    ::testing::Values(LayoutCase{"Integer", [] { io_write_int4(5); }, blanks(11) + "5"},
                      LayoutCase{"TwoIntegers",
                                 [] {
                                   // Each integer field is 12 columns, its separator blank
                                   // included: blanks(9) + "-17" makes 12.
                                   io_write_int4(5);
                                   io_write_int4(-17);
                                 },
                                 blanks(11) + "5" + blanks(9) + "-17"},
                      LayoutCase{"Logicals",
                                 [] {
                                   io_write_log4(1);
                                   io_write_log4(0);
                                 },
                                 " T F"},
                      LayoutCase{"LogicalLowByteDecides", [] { io_write_log4(0x100); }, " F"},
                      LayoutCase{"SmallLogicals",
                                 [] {
                                   // One- and two-byte logicals take the same two-column field as
                                   // the four-byte one.
                                   io_write_log1(1);
                                   io_write_log2(0);
                                 },
                                 " T F"},
                      LayoutCase{"CharacterThenInteger",
                                 [] {
                                   // After a character item the integer field has no separator and
                                   // takes 11 columns: blanks(9) + "42".
                                   write_chars("x = ");
                                   io_write_int4(42);
                                 },
                                 " x = " + blanks(9) + "42"},
                      LayoutCase{"IntegerThenCharacter",
                                 [] {
                                   // A character item right after an integer gets no separator:
                                   // "kraj" follows "42" directly.
                                   io_write_int4(42);
                                   write_chars("kraj");
                                 },
                                 blanks(10) + "42kraj"},
                      LayoutCase{"CharactersAbut",
                                 [] {
                                   write_chars("ab");
                                   write_chars("cd");
                                 },
                                 " abcd"},
                      LayoutCase{"NarrowIntegers",
                                 [] {
                                   // Narrow integers keep the 12-column field: blanks(8) + "-128"
                                   // and blanks(6) + "-32768" are both 12.
                                   io_write_int1(-128);
                                   io_write_int2(-32768);
                                 },
                                 blanks(8) + "-128" + blanks(6) + "-32768"},
                      LayoutCase{"MostNegativeInteger", [] { io_write_int4(INT32_MIN); }, " -2147483648"},
                      LayoutCase{"NegativeCharacterLength", [] { io_write_char("abc", -5); }, " "},
                      LayoutCase{"ZeroCharacterLength",
                                 [] {
                                   // A zero-length item writes nothing and counts as no character
                                   // item. The integer then gets the full 12 columns, blanks(11) +
                                   // "1", as a first item would.
                                   io_write_char("abc", 0);
                                   io_write_int4(1);
                                 },
                                 blanks(11) + "1"},
                      LayoutCase{"Real4", [] { io_write_real4(12.0f); }, blanks(7) + "12.000000"},
                      LayoutCase{"Real4InExponentForm", [] { io_write_real4(0.5f); }, blanks(4) + "5.000000E-01"},
                      LayoutCase{"Real4Zero", [] { io_write_real4(0.0f); }, blanks(4) + "0.000000E+00"},
                      LayoutCase{"Real4TenMillion", [] { io_write_real4(10000000.0f); }, blanks(4) + "1.000000E+07"},
                      LayoutCase{"Real8", [] { io_write_real8(12.0); }, blanks(7) + "12.000000000000000"},
                      LayoutCase{"Real8Tenth", [] { io_write_real8(0.1); }, blanks(3) + "1.000000000000000E-001"},
                      LayoutCase{"Complex8",
                                 [] {
                                   // A complex field is 34 columns with the pair right-justified:
                                   // 14 blanks + 20 characters.
                                   io_write_complex8({1.5f, -2.0f});
                                 },
                                 blanks(14) + "(1.500000,-2.000000)"},
                      LayoutCase{"Complex8Positive",
                                 [] {
                                   io_write_complex8({5.0f, 7.0f});
                                 },
                                 blanks(15) + "(5.000000,7.000000)"},
                      LayoutCase{"CharacterThenComplex",
                                 [] {
                                   // After a character item the complex field loses its separator,
                                   // as integers do: 13 blanks + 20 = 33.
                                   write_chars("Zbir je");
                                   io_write_complex8({1.5f, -2.0f});
                                 },
                                 " Zbir je" + blanks(13) + "(1.500000,-2.000000)"},
                      LayoutCase{"Complex16",
                                 [] {
                                   // Each part picks fixed or exponent form on its own. Here the
                                   // field is 9 blanks + 43 characters = 52.
                                   io_write_complex16({1.0, -0.5});
                                 },
                                 blanks(9) + "(1.000000000000000,-5.000000000000000E-001)"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(ListOutput, SixIntegersFitOnALineAndTheSeventhStartsARecordWithItsOwnField) {
  ChildResult r = run_statement([] {
    for (int i = 1; i <= 7; ++i) io_write_int4(i);
  });
  // The first field shows 11 characters after carriage control, and each later field shows 12: 72
  // columns for six fields, so the seventh does not fit.
  std::string line1 = blanks(10) + "1";
  for (int i = 2; i <= 6; ++i) line1 += blanks(11) + std::to_string(i);
  // The seventh field is 12 columns: separator blank (consumed as carriage
  // control), 10 padding blanks, the digit.
  EXPECT_EQ(r.out, line1 + "\r\n" + blanks(10) + "7\r\n");
}

TEST(ListOutput, FourRealsOrTwoComplexValuesFillALine) {
  ChildResult reals = run_statement([] {
    for (int i = 1; i <= 5; ++i) io_write_real4(static_cast<float>(i));
  });
  // A REAL*4 field is 16 columns. The first shows 15 after carriage control, and four fields fill
  // 64 columns.
  std::string line = blanks(7) + "1.000000";
  for (int i = 2; i <= 4; ++i) line += blanks(8) + std::to_string(i) + ".000000";
  EXPECT_EQ(reals.out, line + "\r\n" + blanks(7) + "5.000000\r\n");

  ChildResult complexes = run_statement([] {
    for (int i = 0; i < 3; ++i) io_write_complex8({1.0f, 1.0f});
  });
  // Two 34-column complex fields make 68 columns, so the third starts a new record. Its first
  // blank goes to carriage control, leaving 14 blanks in front.
  std::string field = "(1.000000,1.000000)";
  EXPECT_EQ(complexes.out, blanks(14) + field + blanks(15) + field + "\r\n" + blanks(14) + field + "\r\n");
}

// With its leading blank the record holds 80 characters. The split also writes an empty record,
// seen as the second "\r\n".
TEST(ListOutput, CharacterItemOfExactly79IsSplitAndLeavesAnEmptyRecord) {
  std::string text(79, 'x');
  ChildResult r = run_statement([&] { write_chars(text); });
  EXPECT_EQ(r.out, text + "\r\n\r\n");
}

TEST(ListOutput, LongCharacterItemContinuesOnLinesStartingWithABlank) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char>('a' + i % 26);
  ChildResult r = run_statement([&] { write_chars(text); });
  // 200 letters show as 79 + 79 + 42. Each continuation record starts with a blank that carriage
  // control takes.
  EXPECT_EQ(r.out, text.substr(0, 79) + "\r\n" + text.substr(79, 79) + "\r\n" + text.substr(158) + "\r\n");
}

TEST(ListOutput, EmptyStatementGivesAnEmptyLine) {
  ChildResult r = run_in_child([] {
    rt::testing::configure_console(false);
    io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0);
    // A statement with no items still writes a record: its leading blank alone, seen as an empty
    // line before "next".
    io_end_write();
    io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0);
    io_write_char("next", 4);
    io_end_write();
  });
  EXPECT_EQ(r.out, "\r\nnext\r\n");
}

TEST(ListOutput, CharacterValueIsTakenWhenItsItemCallRuns) {
  ChildResult r = run_statement([] {
    char variable[3] = {'o', 'l', 'd'};
    io_write_char(variable, 3);
    // Changing the array after the first call leaves "old" in the output, so each call takes the
    // value as it stands then.
    variable[0] = 'n';
    variable[1] = 'e';
    variable[2] = 'w';
    io_write_char(variable, 3);
  });
  EXPECT_EQ(r.out, "oldnew\r\n");
}

TEST(ListOutput, WriteInsideAnItemEvaluationRunsWholeAndTheOuterContinues) {
  ChildResult r = run_statement([] {
    io_write_char("outer1", 6);
    io_write_int4(7);
    // A function called while the outer statement collects its items.
    io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0);
    io_write_char("inner", 5);
    io_end_write();
    io_write_char("outer2", 6);
  });
  EXPECT_EQ(r.out, "inner\r\nouter1" + blanks(10) + "7outer2\r\n");
}

TEST(ListOutput, NestingBeyondTheSavedStatementLimitIsARunTimeError) {
  ChildResult r = run_in_child([] {
    rt::testing::configure_console(false);
    // Thirteen begins without an end nest past the limit. With no error handling asked for, the
    // program exits with status 1 and writes the report to standard error.
    for (int i = 0; i < 13; ++i) {
      io_begin_write(IO_DEFAULT_WRITE_UNIT, nullptr, 0, nullptr, 0, 0);
      io_write_int4(i);
    }
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "\r\nrun-time error F6786\r\n- recursive i/o reference\r\n");
}

// ---- Integer fields in a file's record ---------------------------------------
// A usual integer field goes straight into the bytes at the record's end; one
// that meets the end of the buffer or of the record's length takes the general
// placement. The file shows the records whole, leading blank included.

constexpr int32_t kUnit = 10;

// A file of its own in a fresh directory, removed afterwards.
class ScratchFile {
 public:
  ScratchFile() {
    // mkdtemp rewrites the template in place, so dir_ holds the created name only when it
    // succeeds.
    char dir[] = "/tmp/list_output_XXXXXX";
    if (mkdtemp(dir) != nullptr) dir_ = dir;
    path_ = dir_ + "/out.txt";
  }
  ~ScratchFile() {
    // The file goes first because rmdir removes only an empty directory.
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }
  std::string bytes() const {
    // Binary mode keeps each "\r\n" exactly as written.
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string dir_;
  std::string path_;
};

int32_t open_file(const std::string& path, const int32_t* recl = nullptr) {
  // Only the unit, the file name and, when given, the address of recl are passed. Every other
  // argument is a null pointer or a zero length.
  return open_statement(kUnit, path.data(), static_cast<int32_t>(path.size()), nullptr, 0, nullptr, 0, nullptr, 0, recl,
                        nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr,
                        nullptr, 0, nullptr, 0, nullptr, 0, 0);
}

// Every digit count and both signs, the widest texts included.
constexpr int32_t kValues[] = {0,       7,       -7,        42,        -99,         100,       -4096,    12345,
                               -654321, 1000000, -98765432, 123456789, -1000000000, INT32_MAX, INT32_MIN};
// Fifteen values, from 0 up to INT32_MIN, whose 11-character text exactly fills the 11-column
// field.
constexpr int32_t kValueCount = sizeof kValues / sizeof kValues[0];

std::string right_justified(int32_t value, int width) {
  const std::string text = std::to_string(value);
  return blanks(width - static_cast<int>(text.size())) + text;
}

// One integer per statement after a first record of `shift` characters: the
// end of the file buffer falls at every offset of a 14-byte record as the
// shift goes round.
TEST(ListOutputFile, IntegerRecordsAreTheSameWhereverTheBufferEnds) {
  // Each record is 14 bytes: blank, 11-column field, "\r\n". Two more than fit in one buffer makes
  // sure at least one record crosses the buffer's end.
  const int32_t statements = rt::kStreamBufferSize / 14 + 2;
  // Fourteen shifts move the crossing through every offset of a record. Shift 0 leaves the first
  // record empty, which is just "\r\n".
  for (int32_t shift = 0; shift < 14; ++shift) {
    SCOPED_TRACE(shift);
    ScratchFile file;
    const std::string first(static_cast<size_t>(shift), 's');
    ChildResult r = run_in_child([&] {
      open_file(file.path());
      io_begin_write(kUnit, "(A)", 3, nullptr, 0, 0);
      io_write_char(first.data(), shift);
      io_end_write();
      for (int32_t i = 0; i < statements; ++i) {
        io_begin_write(kUnit, nullptr, 0, nullptr, 0, 0);
        io_write_int4(kValues[i % kValueCount]);
        // A nonzero status ends the child with 3, so the ASSERT below stops the case at the first
        // failure.
        if (io_end_write() != 0) std::_Exit(3);
      }
    });
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::string expected = first + "\r\n";
    for (int32_t i = 0; i < statements; ++i) expected += " " + right_justified(kValues[i % kValueCount], 11) + "\r\n";
    EXPECT_EQ(file.bytes(), expected);
  }
}

// After a character item the first field has no separator (11 bytes); the
// seventh field of a line starts the next record; narrow integers take the
// same fields.
TEST(ListOutputFile, FieldsAfterACharacterItemAndAcrossALineBreak) {
  ScratchFile file;
  ChildResult r = run_in_child([&] {
    open_file(file.path());
    io_begin_write(kUnit, nullptr, 0, nullptr, 0, 0);
    io_write_char("x", 1);
    for (int32_t i = 0; i < 5; ++i) io_write_int4(kValues[i + 10]);
    io_write_int1(-128);
    io_write_int2(-32768);
    io_end_write();
  });
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // kValues[10] is the first integer after the character item and gets 11 columns. The next four
  // fields and -128 get 12, making 73 characters with the leading blank.
  std::string record = " x" + right_justified(kValues[10], 11);
  for (int32_t i = 1; i < 5; ++i) record += right_justified(kValues[i + 10], 12);
  record += right_justified(-128, 12);
  // -32768 is the seventh integer field, so it starts the next record. Its 12 columns include that
  // record's leading blank.
  EXPECT_EQ(file.bytes(), record + "\r\n" + right_justified(-32768, 12) + "\r\n");
}

// A field that would pass the record length is filled up to it, and the
// statement ends with the end-of-record condition; the next statement starts
// a new record.
TEST(ListOutputFile, IntegerFieldBeyondTheRecordLengthIsTheEndOfRecord) {
  ScratchFile file;
  // The first field takes 12 of the 20 bytes. The second needs 12 more, so only 8 blanks fit.
  const int32_t recl = 20;
  ChildResult r = run_in_child([&] {
    open_file(file.path(), &recl);
    io_begin_write(kUnit, nullptr, 0, nullptr, 0, IO_WRITE_HANDLES_ERRORS);
    io_write_int4(1);
    io_write_int4(-2);
    // IO_WRITE_HANDLES_ERRORS makes the end-of-record condition come back as a status instead of
    // ending the program.
    const int32_t status = io_end_write();
    io_begin_write(kUnit, nullptr, 0, nullptr, 0, 0);
    io_write_int4(3);
    io_end_write();
    // The status is printed only after the second statement, which shows that the program went on
    // after the condition.
    const std::string text = std::to_string(status);
    (void)!::write(1, text.data(), text.size());
  });
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "-2");
  // The 20-byte record is filled with blanks and has no "\r\n" after it; the record holding 3
  // follows straight on.
  EXPECT_EQ(file.bytes(), blanks(11) + "1" + blanks(8) + blanks(11) + "3\r\n");
}

}  // namespace
