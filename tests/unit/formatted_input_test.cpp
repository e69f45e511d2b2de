// Formatted input: READ statements with a format, run through the statement
// calls in a child process whose standard input is a pipe (or a
// pseudo-terminal) holding the typed lines. Each case lists the stored
// values exactly, the status of every call and the reports of the errors
// that end the program.
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/statement.h"
#include "runtime.h"
#include "support/child_run.h"

namespace {

using rt::testing::ChildResult;
using rt::testing::run_in_child;

// ---- Running READ statements and showing what they stored -----------------

// One READ: its format, its items ("i1 i2 i4 l1 l2 l4 r4 r8 x8 x16" and
// "cN" for a character variable of length N), and the begin call's other
// arguments.
struct Statement {
  // Format text handed to io_begin_read; run_statements passes it with a length of -1, while the
  // descriptor test passes the exact length 4 for "(A5)".
  const char* format;
  // Item list in the grammar of parse_items; an empty string makes a statement with no items,
  // which still consumes one record.
  const char* items;
  // ADVANCE= text, or null for none; run_statements passes its strlen as the length, and 0 when it
  // is null.
  const char* advance = nullptr;
  // Bits such as IO_READ_HANDLES_EOR, IO_READ_HANDLES_END or IO_READ_HANDLES_ERRORS; the error
  // cases, all run with 0, end the child with a report instead of returning a status.
  int32_t flags = 0;
  bool size = false;  // pass a SIZE= variable
  // FileInput::read_file overwrites this with 7, the unit it connects to its data file.
  int32_t unit = IO_DEFAULT_READ_UNIT;
};

// One parsed item: the kind letter and the number after it, a byte width for i, l, r and x and a
// length for c; "x16" gives {'x', 16} and "c10" gives {'c', 10}.
struct ItemShape {
  char kind;  // i, l, r, x (complex), c
  // Storage size in bytes; run_statements allocates exactly this many '#' bytes for the item.
  int32_t bytes;
};

// Splits the list at blanks; each item is one letter followed by decimal digits, so "i4 c10" gives
// {'i',4} and {'c',10}. A letter with no digits gets 0, and the next non-digit starts a new item,
// so "ab" would give two items of width 0. An empty or all-blank text gives no items.
std::vector<ItemShape> parse_items(const char* text) {
  std::vector<ItemShape> items;
  const char* p = text;
  while (*p != '\0') {
    if (*p == ' ') {
      ++p;
      continue;
    }
    // Any non-blank character becomes the kind; only the digits after it are folded into n, so
    // "c12" builds n = 1 and then 12.
    char kind = *p++;
    int32_t n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
    items.push_back({kind, n});
  }
  return items;
}

// Reads a T from raw bytes with memcpy, so the plain unsigned char storage buffers need no
// alignment for T.
template <typename T>
T load(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Shortest text that reads back as the same value ("12.34", "-0", "1e+20").
template <typename T>
std::string real_text(T value) {
  // std::to_chars with no format or precision writes the shortest text that parses back to the
  // same value; 64 bytes leaves room for any float or double.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // result.ptr marks the end of the written text; the buffer holds no terminator, so the string is
  // built from the range.
  return std::string(buffer, result.ptr);
}

// Turns stored bytes into the text the expected strings hold: signed decimal for integers and
// logicals, shortest real text for r4 and r8, "(re,im)" for complex, and for any other kind the
// raw bytes in brackets, so padding blanks and untouched '#' bytes stay visible.
std::string render(const ItemShape& s, const unsigned char* p) {
  switch (s.kind) {
    case 'i':
    case 'l':
      // Logicals print as the integer the runtime stored, which is why the cases expect 1 for true
      // and 0 for false.
      if (s.bytes == 1) return std::to_string(load<int8_t>(p));
      if (s.bytes == 2) return std::to_string(load<int16_t>(p));
      return std::to_string(load<int32_t>(p));
    case 'r':
      return s.bytes == 4 ? real_text(load<float>(p)) : real_text(load<double>(p));
    case 'x':
      // x8 holds two floats at offsets 0 and 4; any other x width is read as two doubles at
      // offsets 0 and 8.
      if (s.bytes == 8) return "(" + real_text(load<float>(p)) + "," + real_text(load<float>(p + 4)) + ")";
      return "(" + real_text(load<double>(p)) + "," + real_text(load<double>(p + 8)) + ")";
    default:
      // The length comes from the item, so embedded control bytes such as the 0x1a in the A-field
      // case are printed as they are.
      return "[" + std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(s.bytes)) + "]";
  }
}

// Calls the io_read_* routine for one item and returns its status; for i and l, widths 1 and 2
// select the narrow calls and other widths the 4-byte call, for r width 4 selects single
// precision, and for x width 8 selects single-precision complex.
int32_t read_one(const ItemShape& s, unsigned char* p) {
  switch (s.kind) {
    case 'i':
      if (s.bytes == 1) return io_read_int1(reinterpret_cast<int8_t*>(p));
      if (s.bytes == 2) return io_read_int2(reinterpret_cast<int16_t*>(p));
      return io_read_int4(reinterpret_cast<int32_t*>(p));
    case 'l':
      if (s.bytes == 1) return io_read_log1(reinterpret_cast<int8_t*>(p));
      if (s.bytes == 2) return io_read_log2(reinterpret_cast<int16_t*>(p));
      return io_read_log4(reinterpret_cast<int32_t*>(p));
    case 'r':
      if (s.bytes == 4) return io_read_real4(reinterpret_cast<float*>(p));
      return io_read_real8(reinterpret_cast<double*>(p));
    case 'x':
      if (s.bytes == 8) return io_read_complex8(reinterpret_cast<ComplexSingle*>(p));
      return io_read_complex16(reinterpret_cast<ComplexDouble*>(p));
    default:
      // Character items, and any kind letter not listed above, are read as characters of the
      // item's width.
      return io_read_char(reinterpret_cast<char*>(p), s.bytes);
  }
}

// Runs the statements one after the other. Each shows its stored items (a
// status after "!" when an item call returned one), "end=" and the status of
// the end call, and the SIZE= variable when it has one. Storage starts as
// '#' bytes, so an item that was not stored shows it.
std::string run_statements(const std::vector<Statement>& statements) {
  std::string out;
  for (const Statement& st : statements) {
    // Each statement gets fresh items and storage, so nothing carries over between statements
    // except the input position the runtime keeps.
    std::vector<ItemShape> items = parse_items(st.items);
    std::vector<std::vector<unsigned char>> storage;
    // Each item has its own buffer of its width filled with '#', so a field that stored nothing
    // shows '#' bytes; four '#' bytes read as int32 are 589505315 and as a float about
    // 8.843688e-18, the values in the handled-condition cases.
    for (const ItemShape& s : items) storage.emplace_back(static_cast<size_t>(s.bytes), '#');
    // Starts at -7, so a SIZE= variable the runtime did not write shows size=-7 instead of a
    // plausible count.
    int32_t size = -7;
    int32_t advance_length = st.advance != nullptr ? static_cast<int32_t>(std::strlen(st.advance)) : 0;
    // Passes -1 as the format length, and the address of size only when the statement asks for
    // SIZE=.
    int32_t begin =
        io_begin_read(st.unit, st.format, -1, st.advance, advance_length, st.size ? &size : nullptr, st.flags);
    // A failing begin is shown first as "begin=N", and the items are still attempted, so the
    // output shows what each later call does.
    std::string text = begin != 0 ? "begin=" + std::to_string(begin) + " " : "";
    // Every item is read even after one returns a nonzero status, which is how the cases show that
    // later items of a failed statement return the same status.
    for (size_t i = 0; i < items.size(); ++i) {
      int32_t status = read_one(items[i], storage[i].data());
      text += render(items[i], storage[i].data());
      // The status follows the stored text, so "12!-2" means 12 was stored and the call returned
      // -2.
      if (status != 0) text += "!" + std::to_string(status);
      text += " ";
    }
    // io_end_read is called for every statement and its status is always shown, for example
    // "end=-2" after an end-of-record condition.
    text += "end=" + std::to_string(io_end_read());
    if (st.size) text += " size=" + std::to_string(size);
    // Statements are joined with " | "; the first gets no separator because out is still empty.
    out += (out.empty() ? "" : " | ") + text;
  }
  return out;
}

// Loops because write may take only part of the text; it stops quietly at the first error or
// zero-byte write.
void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Runs the statements in a child whose standard input holds `input`; the result string goes to
// descriptor 1, compared as r.out, while reports of ending errors are compared as r.err.
ChildResult run_on_console(const std::vector<Statement>& statements, const std::string& input) {
  return run_in_child(
      [&] {
        // The console is configured with false here, as opposed to the true that run_on_terminal
        // passes for a pseudo-terminal.
        rt::testing::configure_console(false);
        write_all(1, run_statements(statements));
      },
      &input);
}

// Builds the exact standard-error text of an ending error: CR LF, "run-time error F" and the code,
// the statement and unit such as READ(CON) or READ(data.txt), then "- " and the message, each line
// ended by CR LF.
std::string report(int code, const char* message, const char* unit = "CON") {
  return "\r\nrun-time error F" + std::to_string(code) + ": READ(" + unit + ")\r\n- " + message + "\r\n";
}

// ---- Stored values ---------------------------------------------------------

struct ValueCase {
  const char* name;
  std::string input;
  // Run in order in one child, so each statement starts where the previous one left the input.
  std::vector<Statement> statements;
  // The whole run_statements output, statements separated by " | ".
  std::string expected;
};

// Lets GoogleTest print a failing case by its name instead of dumping the structure's bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class StoredValues : public ::testing::TestWithParam<ValueCase> {};

// Each case must end normally, with the exact expected standard output and nothing on standard
// error.
TEST_P(StoredValues, MatchExactly) {
  const ValueCase& c = GetParam();
  ChildResult r = run_on_console(c.statements, c.input);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, c.expected);
  EXPECT_EQ(r.err, "");
}

// A wider field than the variable keeps the rightmost characters: A7 of "1234567" into length 3
// gives "567". A short line is padded first, so A7 of "abcdef" becomes "abcdef " and keeps "ef ".
// In the first statement of the three-read case only the leading "(A5)" group acts. "abcd" read
// into an i4 stores 0x61..0x64 in order, which in little-endian order is 0x64636261 = 1684234849.
const ValueCase kAFields[] = {
    {"A5IntoLength5", "abcde\n", {{"(A5)", "c5"}}, "[abcde] end=0"},
    {"A3IntoLength6BlankFills", "xyz\n", {{"(A3)", "c6"}}, "[xyz   ] end=0"},
    {"A7IntoLength3KeepsTheRightmost", "1234567\n", {{"(A7)", "c3"}}, "[567] end=0"},
    {"AWithoutWidthIsTheElementLength", "wxyz12\n", {{"(A)", "c4"}}, "[wxyz] end=0"},
    {"LunetThreeReads",
     "abcdefgh\nabcdefgh\nabcdefgh\n",
     {{"(A5)(A3)(A7)neformatiran citanje promenljivih", "c5"}, {"(A3)(A7)", "c6"}, {"(A7)", "c3"}},
     "[abcde] end=0 | [abc   ] end=0 | [efg] end=0"},
    {"A7IntoLength3FromShortLines", "abcdef\nabc\n", {{"(A7)", "c3"}, {"(A7)", "c3"}}, "[ef ] end=0 | [   ] end=0"},
    {"ShortTerminalRecordIsPadded", "ab\n", {{"(A5)", "c5"}}, "[ab   ] end=0"},
    {"EmptyLineIsNotSkipped", "\nnext\n", {{"(A5)", "c5"}, {"(A4)", "c4"}}, "[     ] end=0 | [next] end=0"},
    {"CtrlZIsAnOrdinaryCharacterInAnAField",
     "a\x1a"
     "b\n",
     {{"(A3)", "c3"}},
     "[a\x1a"
     "b] end=0"},
    {"AIntoAnIntegerTakesItsBytes", "abcd\n", {{"(A4)", "i4"}}, "1684234849 end=0"},
    {"EmptyItemListConsumesOneLine", "skipped\nkept\n", {{"(A5)", ""}, {"(A4)", "c4"}}, "end=0 | [kept] end=0"},
};
// Test names come from each case's name field, so these must be unique within the suite and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(A, StoredValues, ::testing::ValuesIn(kAFields),
                         [](const auto& info) { return std::string(info.param.name); });

// BN drops blanks and BZ makes them zeros, so "  1 2" under I5 is 12 or 00102 = 102. F6.2 without
// a point implies two decimals: "  1234" is 12.34, while an explicit point wins. Under BZ a blank
// after E is a zero digit, so "1.0E 2 " reads as 1.0E020 = 1e20, and "1.0D " has exponent 0. 2P
// divides a value without exponent by 10^2, giving 1.25 from 125, and is ignored when an exponent
// is present.
const ValueCase kNumericFields[] = {
    {"I5BlanksIgnoredUnderBN", "  1 2\n", {{"(I5)", "i4"}}, "12 end=0"},
    {"I5BlanksAreZerosUnderBZ", "  1 2\n", {{"(BZ,I5)", "i4"}}, "102 end=0"},
    {"BNAfterBZRestoresIgnoring", "  1 2\n", {{"(BZ,BN,I5)", "i4"}}, "12 end=0"},
    {"AllBlankI5IsZero", "     \n", {{"(I5)", "i4"}}, "0 end=0"},
    {"CommaEndsAShortField", "1,2\n", {{"(I3,I3)", "i4 i4"}}, "1 2 end=0"},
    {"SignAndLeadingZeros", "-00042\n", {{"(I6)", "i4"}}, "-42 end=0"},
    {"IntegerWidths", "-128-32768\n", {{"(I4,I6)", "i1 i2"}}, "-128 -32768 end=0"},
    {"LineEndEndsTheFieldAndLaterFieldsAreEmpty", "7\n", {{"(I3,I3)", "i4 i4"}}, "7 0 end=0"},
    {"F62ImpliedDecimals", "  1234\n", {{"(F6.2)", "r4"}}, "12.34 end=0"},
    {"F62PointOverridesD", " 1.5  \n", {{"(F6.2)", "r4"}}, "1.5 end=0"},
    {"F52LoneMinusIsNegativeZero", "    -\n", {{"(F5.2)", "r8"}}, "-0 end=0"},
    {"F52LeadingPoint", "   .5\n", {{"(F5.2)", "r8"}}, "0.5 end=0"},
    {"E71BlankAfterExponentLetterUnderBZ", "1.0E 2 \n", {{"(BZ,E7.1)", "r8"}}, "1e+20 end=0"},
    {"BlankAfterDIsAZeroInSequentialReading", "1.0D \n", {{"(BZ,D5.1)", "r8"}}, "1 end=0"},
    {"ScaleFactorWithoutExponent", "   125\n", {{"(2PF6.0)", "r8"}}, "1.25 end=0"},
    {"ScaleFactorIgnoredWithExponent", " 125E0\n", {{"(2PF6.0)", "r8"}}, "125 end=0"},
    {"ComplexTwoFields", " 1.5-2.0\n", {{"(2F4.1)", "x8"}}, "(1.5,-2) end=0"},
    {"ComplexPartsOfOnlySigns", " - +\n", {{"(2F2.0)", "x16"}}, "(-0,0) end=0"},
    {"GTakesTheItemsDescriptor", "   42   2.5\n", {{"(G5.0,G6.1)", "i4 r4"}}, "42 2.5 end=0"},
    {"L7DottedTrue", " .TRUE.\n", {{"(L7)", "l4"}}, "1 end=0"},
    {"L1False", "f\n", {{"(L1)", "l1"}}, "0 end=0"},
    {"L2FillsTheWholeWidth", " t\n", {{"(L2)", "l2"}}, "1 end=0"},
    {"LIgnoresBZ", ". T\n", {{"(BZ,L3)", "l4"}}, "1 end=0"},
};
INSTANTIATE_TEST_SUITE_P(Numeric, StoredValues, ::testing::ValuesIn(kNumericFields),
                         [](const auto& info) { return std::string(info.param.name); });

const ValueCase kPositioning[] = {
    {"I2ThreeXI2", "12   34\n", {{"(I2,3X,I2)", "i4 i4"}}, "12 34 end=0"},
    {"SlashMovesToTheNextRecord", "12xx\n34\n", {{"(I2/I2)", "i4 i4"}}, "12 34 end=0"},
    {"ReversionReadsFromTheNextRecord", "12xx\n34\n", {{"(I2)", "i4 i4"}}, "12 34 end=0"},
    {"ReversionToTheLastGroup", "123\n45\n", {{"(I1,(I2))", "i4 i4 i4"}}, "1 23 45 end=0"},
    {"TrailingSlashSkipsARecord", "1\n2\n3\n", {{"(I1/)", "i4"}, {"(I1)", "i4"}}, "1 end=0 | 3 end=0"},
    {"TForward", "12345\n", {{"(T3,I2)", "i4"}}, "34 end=0"},
    {"TRSkips", "1234\n", {{"(I1,TR2,I1)", "i4 i4"}}, "1 4 end=0"},
    {"SkipStopsAtTheRecordEnd", "1\n2\n", {{"(I1,5X,I1)", "i4 i4"}, {"(I1)", "i4"}}, "1 0 end=0 | 2 end=0"},
    {"TLReadsAFieldAgain", "123\n", {{"(A3,TL3,I3)", "c3 i4"}}, "[123] 123 end=0"},
    {"TBackToTheFirstColumn", "1234\n", {{"(I2,T1,I4)", "i4 i4"}}, "12 1234 end=0"},
    {"TLeftOfTheCurrentColumnAfterAnEarlierT", "123456\n", {{"(T4,I2,T2,I2)", "i4 i4"}}, "45 23 end=0"},
    {"TLThenTRPastTheColumnsAlreadyRead", "123456\n", {{"(I2,TL1,TR3,I2)", "i4 i4"}}, "12 56 end=0"},
    // Blank mode, scale factor and column-addressed reading end with their
    // statement.
    {"StatementsStartAfresh",
     "1 2\n1 2\n1\n1,2\n",
     {{"(BZ,2PI3)", "i4"}, {"(F3.0)", "r8"}, {"(I1,TL1,I1)", "i4 i4"}, {"(I3,I1)", "i4 i4"}},
     "102 end=0 | 12 end=0 | 1 1 end=0 | 1 2 end=0"},
    {"ReadingAgainAcrossRecords", "12\n34\n", {{"(I2,TL2,I2/I1,TL1,I1)", "i4 i4 i4 i4"}}, "12 12 3 3 end=0"},
};
INSTANTIATE_TEST_SUITE_P(Position, StoredValues, ::testing::ValuesIn(kPositioning),
                         [](const auto& info) { return std::string(info.param.name); });

// Z, B and O fill the item's bits from digits of either case, so "FFFFFFFF" into i4 is -1 and
// "10000001" into i1 is -127; Z without a width takes two digits per byte, four for i2. Under BZ
// the blank in "1 E " is a zero digit: 0x10E0 = 4320. Q stores how many characters remain, after
// any pending skip: 5 after I2 on "12abcde", 3 after I2,2X.
const ValueCase kDigitsAndQ[] = {
    {"Z4IntoInt2", "7fFF\n", {{"(Z4)", "i2"}}, "32767 end=0"},
    {"Z8AllBitsIsMinusOne", "FFFFFFFF\n", {{"(Z8)", "i4"}}, "-1 end=0"},
    {"ZWithoutWidthIsTheItemsDigits", "00ff12\n", {{"(Z)", "i2"}}, "255 end=0"},
    {"ZIntoCharacterIsTextOrder", "4142\n", {{"(Z4)", "c2"}}, "[AB] end=0"},
    {"ZBlankAfterEIsAZeroUnderBZ", "1 E \n", {{"(BZ,Z4)", "i2"}}, "4320 end=0"},
    {"B8IntoInt1", "10000001\n", {{"(B8)", "i1"}}, "-127 end=0"},
    {"O3IntoInt2", "777\n", {{"(O3)", "i2"}}, "511 end=0"},
    {"QCountsTheCharactersLeft", "12abcde\n", {{"(I2,Q,A2)", "i4 i4 c2"}}, "12 5 [ab] end=0"},
    {"QAfterAPendingSkip", "12abcde\n", {{"(I2,2X,Q)", "i4 i4"}}, "12 3 end=0"},
};
INSTANTIATE_TEST_SUITE_P(Digits, StoredValues, ::testing::ValuesIn(kDigitsAndQ),
                         [](const auto& info) { return std::string(info.param.name); });

// Short name for the flag under which end of record in a non-advancing READ comes back as status
// -2.
constexpr int32_t kEor = IO_READ_HANDLES_EOR;

// With end-of-record handling a field cut short is padded and stored, the item and end calls
// return -2, SIZE= counts only characters taken (3 for "abc" under A10), and the next READ starts
// on the next record. Without the flag the padded field returns 0. An advancing READ at the end of
// a record left by non-advancing reads gets blanks. SIZE= counts every column a real field takes,
// blanks included: 6 for "   2.5".
const ValueCase kNonAdvancing[] = {
    {"AFieldCutShortGivesMinus2AndSize",
     "abc\nxyz\n",
     {{"(A10)", "c10", "NO", kEor, true}, {"(A3)", "c3"}},
     "[abc       ]!-2 end=-2 size=3 | [xyz] end=0"},
    {"ContinuesWhereThePreviousReadStopped",
     "abcd\nef\n",
     {{"(A2)", "c2", "NO", 0, true}, {"(A2)", "c2", "NO", 0, true}, {"(A2)", "c2"}, {"(A2)", "c2"}},
     "[ab] end=0 size=2 | [cd] end=0 size=2 | [  ] end=0 | [ef] end=0"},
    {"TerminalPadsWithoutEorHandling",
     "ab\ncd\n",
     {{"(A5)", "c5", "NO", 0, true}, {"(A2)", "c2"}, {"(A2)", "c2"}},
     "[ab   ] end=0 size=2 | [  ] end=0 | [cd] end=0"},
    {"NumericFieldCutShortStoresThenGivesMinus2",
     "12\n34\n",
     {{"(I5)", "i4", "NO", kEor, true}, {"(I2)", "i4"}},
     "12!-2 end=-2 size=2 | 34 end=0"},
    {"CommaEndedFieldIsNotTheRecordEnd", "1,2\n", {{"(I3,I3)", "i4 i4", "NO", kEor}}, "1 2!-2 end=-2"},
    {"EndHandlingAlsoReturnsMinus2", "ab\n", {{"(A4)", "c4", "NO", IO_READ_HANDLES_END}}, "[ab  ]!-2 end=-2"},
    {"FullFieldIsNoEndOfRecord", "12345\n", {{"(I5)", "i4", "NO", kEor, true}}, "12345 end=0 size=5"},
    {"RealFieldsCountEveryColumnTheyTake",
     "   2.5-1.25E+2\n",
     {{"(F6.1)", "r8", "NO", kEor, true}, {"(E8.2)", "r4", "NO", kEor, true}},
     "2.5 end=0 size=6 | -125 end=0 size=8"},
};
INSTANTIATE_TEST_SUITE_P(NonAdvancing, StoredValues, ::testing::ValuesIn(kNonAdvancing),
                         [](const auto& info) { return std::string(info.param.name); });

// The unread items keep their '#' bytes. Ctrl-Z inside a numeric field is end of file, -1, under
// end handling; I3 meeting a real item gives 6206, and the following i4 item returns the same 6206
// without storing.
const ValueCase kHandledConditions[] = {
    {"CtrlZInsideANumericFieldIsEndOfFile",
     "1\x1a"
     "3  \n",
     {{"(I5)", "i4", nullptr, IO_READ_HANDLES_END}},
     "589505315!-1 end=-1"},
    {"LaterItemsOfAFailedStatementReturnItsStatus",
     "1.5\n",
     {{"(I3)", "r4 i4", nullptr, IO_READ_HANDLES_ERRORS}},
     "8.843688e-18!6206 589505315!6206 end=6206"},
};
INSTANTIATE_TEST_SUITE_P(Handled, StoredValues, ::testing::ValuesIn(kHandledConditions),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Errors that end the program ---------------------------------------------

struct ErrorCase {
  const char* name;
  std::string input;
  // Its flags are 0 in every case, so each error ends the child with a report.
  Statement statement;
  // The number shown after "F" in the report.
  int code;
  const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class Reports : public ::testing::TestWithParam<ErrorCase> {};

// An ending error exits with status 1, writes nothing to standard output and puts only the report
// on standard error.
TEST_P(Reports, EndTheProgramWithTheReport) {
  const ErrorCase& c = GetParam();
  ChildResult r = run_on_console({c.statement}, c.input);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, report(c.code, c.message));
}

// Mismatched descriptor and item types, bad characters in L, Z, B and O fields, 1-byte overflow ("
// 200" under I4, or Z3 "1FF" needing nine bits), end of file inside or before a field, and a comma
// ending a field after TL. After a leftward move, a blank after D is no longer read as a zero
// exponent. A 270-digit F field is reported as invalid REAL although every character is a digit.
const ErrorCase kErrors[] = {
    {"LiteralOnInput", "abcde\n", {"('x',A5)", "c5"}, 6509, "H or apostrophe edit descriptor illegal on input"},
    {"I5ForAReal", "  1.5\n", {"(I5)", "r4"}, 6206, "E, F, D or G edit descriptor expected for REAL"},
    {"F52ForAnInteger", "  1.5\n", {"(F5.2)", "i4"}, 6207, "I edit descriptor expected for INTEGER"},
    {"IForALogical", "T\n", {"(I2)", "l4"}, 6208, "L edit descriptor expected for LOGICAL"},
    {"LForACharacter", "T\n", {"(L2)", "c2"}, 6205, "A edit descriptor expected for CHARACTER"},
    {"QForAReal", "abc\n", {"(Q)", "r8"}, 6206, "E, F, D or G edit descriptor expected for REAL"},
    {"L3Yes", "yes\n", {"(L3)", "l4"}, 6507, "T or F expected in LOGICAL read"},
    {"AllBlankLField", "     \n", {"(L5)", "l4"}, 6507, "T or F expected in LOGICAL read"},
    {"CtrlZInsideAField",
     "1\x1a"
     "3  \n",
     {"(I5)", "i4"},
     6501,
     "end of file encountered"},
    {"EndOfInputBeforeTheField", "", {"(I5)", "i4"}, 6501, "end of file encountered"},
    {"CommaAfterLeftwardMove",
     "1,2\n",
     {"(I3,TL3,I3)", "i4 i4"},
     6408,
     "comma delimiter disabled after left repositioning"},
    {"BlankAfterDIsAnExponentBlankAfterLeftwardMove", "1.0D \n", {"(BZ,D5.1,TL5,D5.1)", "r8 r8"}, 6103, "invalid REAL"},
    {"BlankAfterEEndsTheExponentUnderBZ", "1.0E \n", {"(BZ,E5.1)", "r8"}, 6103, "invalid REAL"},
    {"NumericFieldCutShortWithoutEorHandling", "12\n", {"(I5)", "i4", "NO"}, 6803, "end of record encountered"},
    {"InvalidInteger", "1.5\n", {"(I3)", "i4"}, 6101, "invalid INTEGER"},
    {"Int1Overflow", " 200\n", {"(I4)", "i1"}, 6100, "INTEGER overflow on input"},
    {"ZBadCharacter", "1G\n", {"(Z2)", "i4"}, 6510, "illegal character in hexadecimal input"},
    {"BBadCharacter", "102\n", {"(B3)", "i4"}, 6801, "illegal character in binary input"},
    {"OBadCharacter", "18\n", {"(O2)", "i4"}, 6802, "illegal character in octal input"},
    {"ZValueWiderThanTheItem", "1FF\n", {"(Z3)", "i1"}, 6100, "INTEGER overflow on input"},
    {"RealFieldLongerThanTheTokenBuffer", std::string(270, '1') + "\n", {"(F270.0)", "r8"}, 6103, "invalid REAL"},
};
INSTANTIATE_TEST_SUITE_P(Errors, Reports, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Files -----------------------------------------------------------------

// Opens `name` on `unit` with the given BLANK and PAD texts (null: absent).
int32_t open_file(int32_t unit, const char* name, const char* blank, const char* pad) {
  // Absent specifiers are passed as a null pointer with length 0; only the name, BLANK and PAD are
  // given, each with its strlen, and open_statement's status is returned, which read_file requires
  // to be 0.
  auto len = [](const char* s) { return s != nullptr ? static_cast<int32_t>(std::strlen(s)) : 0; };
  return open_statement(unit, name, len(name), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, blank, len(blank), nullptr,
                        0, nullptr, 0, nullptr, 0, pad, len(pad), nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0,
                        nullptr, 0, 0);
}

class FileInput : public ::testing::Test {
 protected:
  // mkdtemp replaces the X characters in place and creates a fresh directory, so each test writes
  // its data file where no other test does.
  void SetUp() override {
    char pattern[] = "/tmp/fmtin_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    // The name comes from mkdtemp's pattern and holds no quote, so single quoting keeps the shell
    // from splitting it.
    std::string command = "rm -rf '" + directory_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // Writes `contents` to a file, connects unit 7 to it and runs the
  // statements on that unit.
  ChildResult read_file(const std::string& contents, const char* blank, const char* pad,
                        std::vector<Statement> statements) {
    // statements is a copy, so setting its unit to 7 leaves the caller's list unchanged.
    for (Statement& st : statements) st.unit = 7;
    return run_in_child([&] {
      // Setup failures end the child with 90 or 91, statuses no passing test expects.
      if (chdir(directory_.c_str()) != 0) std::_Exit(90);
      // The file is written inside the child after chdir, so it is opened by the relative name
      // data.txt, the unit name the reports show.
      int fd = ::open("data.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      write_all(fd, contents);
      ::close(fd);
      // Connects unit 7 with the given BLANK and PAD; a failure ends the child before any
      // statement runs.
      if (open_file(7, "data.txt", blank, pad) != 0) std::_Exit(91);
      write_all(1, run_statements(statements));
    });
  }

  std::string directory_;
};

TEST_F(FileInput, BlankZeroIsTheUnitsDefault) {
  // BLANK="ZERO" makes the blanks in "  1 2" zeros without BZ in the format: 00102 = 102.
  ChildResult r = read_file("  1 2\n", "ZERO", nullptr, {{"(I5)", "i4"}});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "102 end=0");
  EXPECT_EQ(r.err, "");
}

TEST_F(FileInput, ShortRecordIsPaddedWithPadYes) {
  // PAD="YES" pads "ab" to "ab   " for A5, and the slash then reads "cd" from the second record.
  ChildResult r = read_file("ab\ncd\n", nullptr, "YES", {{"(A5/A2)", "c5 c2"}});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "[ab   ] [cd] end=0");
  EXPECT_EQ(r.err, "");
}

TEST_F(FileInput, ShortRecordWithPadNoIsAnError) {
  // With PAD="NO" a five-column field on a two-character record ends the child, and the report
  // names the unit by its file name.
  ChildResult r = read_file("ab\n", nullptr, "NO", {{"(A5)", "c5"}});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, report(6601, "direct record overflow", "data.txt"));
}

TEST_F(FileInput, CarriageReturnLineEndsStayOutOfTheFields) {
  // The CR of each CR LF is not field data: "1,2" gives 1 and 2, and the slash reads 34 under I5.
  ChildResult r = read_file("1,2\r\n34\r\n", nullptr, nullptr, {{"(I3,I3/I5)", "i4 i4 i4"}});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "1 2 34 end=0");
}

TEST_F(FileInput, DollarAfterTheLastItemKeepsTheRecordOpen) {
  // The "$" keeps the record open, so the second READ takes "2" from the first line and the third
  // reads "3" from the second.
  ChildResult r = read_file("12\n3\n", nullptr, nullptr, {{"(I1,$)", "i4"}, {"(I1)", "i4"}, {"(I1)", "i4"}});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "1 end=0 | 2 end=0 | 3 end=0");
}

// ---- The statement descriptor of a formatted READ --------------------------

std::vector<uint8_t> descriptor_bytes() {
  // Copies the bytes of the runtime's current statement descriptor, up to its length, as
  // io_begin_read and the item calls leave them.
  const rt::DescriptorBuffer& d = rt::g_statement.descriptor;
  return std::vector<uint8_t>(d.data(), d.data() + d.length());
}

// Gives the bytes of the pointer value itself in memory order, so an expected descriptor can hold
// an address byte for byte.
std::vector<uint8_t> address_bytes(const void* address) {
  std::vector<uint8_t> bytes(sizeof address);
  std::memcpy(bytes.data(), &address, sizeof address);
  return bytes;
}

TEST(FormattedReadDescriptor, BeginAndFirstItem) {
  std::string input = "abcde\n";
  ChildResult r = run_in_child(
      [] {
        rt::testing::configure_console(false);
        // Format length 4 is the exact length of "(A5)".
        io_begin_read(IO_DEFAULT_READ_UNIT, "(A5)", 4, nullptr, 0, nullptr, 0);
        std::vector<uint8_t> begun = descriptor_bytes();
        // After begin the descriptor must be these three bytes followed by the address the runtime
        // keeps in g_statement.format.
        std::vector<uint8_t> expected = {0x11, 0x08, 0x28};
        std::vector<uint8_t> format = address_bytes(rt::g_statement.format);
        expected.insert(expected.end(), format.begin(), format.end());
        // Each check ends the child with its own status, 3 to 6, so the failing step shows in
        // exit_status, with r.err printed beside it.
        if (begun != expected) std::_Exit(3);

        char x[5];
        int32_t status = io_read_char(x, 5);
        std::vector<uint8_t> item = {0x28};
        std::vector<uint8_t> address = address_bytes(x);
        item.insert(item.end(), address.begin(), address.end());
        // After the item the descriptor must grow by one byte, the address of x and four more
        // bytes, with the earlier bytes unchanged.
        item.insert(item.end(), {0x40, 0x05, 0x00, 0x01});
        expected.insert(expected.end(), item.begin(), item.end());
        if (descriptor_bytes() != expected) std::_Exit(4);
        if (status != 0 || std::memcmp(x, "abcde", 5) != 0) std::_Exit(5);
        // The child exits 0 only when every check passed and the end call returned 0.
        std::_Exit(io_end_read() == 0 ? 0 : 6);
      },
      &input);
  EXPECT_EQ(r.exit_status, 0) << r.err;
}

// ---- A pseudo-terminal as the console --------------------------------------

struct TerminalRun {
  // Stays -1 when the pseudo-terminal or the pipe could not be set up.
  int exit_status = -1;
  std::string results;    // what the child reported through its pipe
  std::string on_screen;  // what it wrote to the terminal
};

// Runs the statements with standard input and output on a pseudo-terminal
// (echo and output post-processing off) after `typed` has been typed.
TerminalRun run_on_terminal(const std::vector<Statement>& statements, const std::string& typed) {
  TerminalRun run;
  // posix_openpt, grantpt and unlockpt give a master whose slave ptsname names; O_NOCTTY keeps the
  // terminal from becoming the test process's controlling terminal.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
  termios settings;
  tcgetattr(slave, &settings);
  // Echo off keeps typed text out of what the master reads back, and OPOST off passes output bytes
  // unchanged, so on_screen holds exactly what the child wrote.
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(slave, TCSANOW, &settings);
  int results[2];
  // A separate pipe carries the results, keeping them apart from what reaches the terminal.
  if (pipe(results) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    // The terminal becomes standard input and output, and standard error goes into the results
    // pipe, so an error report would appear in results.
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(results[1], 2);
    // The child closes the descriptors it does not use, keeping only its copies on 0, 1 and 2 and
    // the pipe's write end.
    for (int fd : {master, slave, results[0]}) ::close(fd);
    rt::testing::configure_console(true);
    write_all(results[1], run_statements(statements));
    ::close(results[1]);
    // std::exit, unlike std::_Exit, runs atexit handlers and flushes C streams before the child
    // ends.
    std::exit(0);
  }
  ::close(slave);
  ::close(results[1]);
  // The parent has closed its slave and pipe write end, so the read loop ends once the child
  // exits; all typed text is written before reading.
  write_all(master, typed);
  char buffer[512];
  ssize_t n;
  while ((n = ::read(results[0], buffer, sizeof buffer)) > 0) run.results.append(buffer, static_cast<size_t>(n));
  ::close(results[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal reports 128 plus the signal number.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The child has ended: what it wrote is waiting, then the read fails.
  int flags = fcntl(master, F_GETFL);
  // Non-blocking, so the drain loop stops when the master has no more data instead of waiting for
  // output that never comes.
  fcntl(master, F_SETFL, flags | O_NONBLOCK);
  while ((n = ::read(master, buffer, sizeof buffer)) > 0) run.on_screen.append(buffer, static_cast<size_t>(n));
  ::close(master);
  return run;
}

TEST(TerminalInput, LunetReadsThreeTypedLines) {
  // The same three reads as the piped case, with lines ended by carriage returns; nothing reaches
  // the screen.
  TerminalRun run = run_on_terminal({{"(A5)", "c5"}, {"(A3)", "c6"}, {"(A7)", "c3"}}, "abcdefgh\rabcdefgh\rabcdefgh\r");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.results, "[abcde] end=0 | [abc   ] end=0 | [efg] end=0");
  EXPECT_EQ(run.on_screen, "");
}

TEST(TerminalInput, ShortAndEmptyTypedLinesArePadded) {
  // A short line is padded, an empty line gives all blanks, and "abc" under A7 into length 3 keeps
  // the last three of "abc    ", all blanks.
  TerminalRun run =
      run_on_terminal({{"(A5)", "c5"}, {"(A5)", "c5"}, {"(A7)", "c3"}, {"(I2)", "i4"}}, "ab\r\rabc\r42\r");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.results, "[ab   ] end=0 | [     ] end=0 | [   ] end=0 | 42 end=0");
  EXPECT_EQ(run.on_screen, "");
}

}  // namespace
