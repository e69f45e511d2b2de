// Formatted output as the console and files receive it: every edit
// descriptor's field, the type errors, positioning within a record and the
// line kept open by "$". Each case runs in a child process and compares the
// whole bytes written; on the console the first character of each record is
// its carriage control, so most formats here begin with a literal blank.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "runtime.h"
#include "support/child_run.h"
#include "support/pty_run.h"

namespace {

using rt::testing::ChildResult;
using rt::testing::Console;
using rt::testing::run_console;
using rt::testing::run_in_child;

// Text of n blanks, used to build expected fields of large widths.
std::string blanks(size_t n) { return std::string(n, ' '); }

// Writes one character item of the string's own length; an empty string gives a length-0 item.
void chars(const std::string& s) { io_write_char(s.data(), static_cast<int32_t>(s.size())); }

// One formatted WRITE to the default unit.
void write_statement(const std::string& format, const std::function<void()>& items, const char* advance = nullptr) {
  // Begins a WRITE on the default unit with the format's exact length; ADVANCE= text gets length
  // 2, the length of "NO", the only text callers pass, and flags 0 leave errors to end the child
  // with a report.
  io_begin_write(IO_DEFAULT_WRITE_UNIT, format.data(), static_cast<int32_t>(format.size()), advance,
                 advance == nullptr ? 0 : 2, 0);
  items();
  io_end_write();
}

// Console bytes of a program whose only output is one formatted statement.
ChildResult run_statement(const std::string& format, const std::function<void()>& items) {
  // The child's standard output is the console, so r.out holds every byte the statement wrote,
  // carriage control already applied.
  return run_in_child([&] {
    rt::testing::configure_console(false);
    write_statement(format, items);
  });
}

// One console case; the Fields test checks exit status 0, empty standard error and these exact
// bytes.
struct FieldCase {
  const char* name;
  // The whole format, parentheses included; most begin with ' ' so the record's first column is a
  // blank carriage control.
  std::string format;
  // The item calls, run between begin and end.
  std::function<void()> items;
  std::string shown;  // the console bytes, final line end included
};

// Names each instantiated case after its name field.
std::string case_name(const ::testing::TestParamInfo<FieldCase>& info) { return info.param.name; }

class Fields : public ::testing::TestWithParam<FieldCase> {};

// A passing case ends with status 0, nothing on standard error and exactly the expected console
// bytes.
TEST_P(Fields, ConsoleShowsTheField) {
  const FieldCase& c = GetParam();
  ChildResult r = run_statement(c.format, c.items);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, c.shown);
}

// The worked cases of the descriptors: justification, asterisks, signs.
INSTANTIATE_TEST_SUITE_P(
    Numbers, Fields,
    ::testing::Values(
        FieldCase{"F52Of123_456IsAsterisks", "(' ',F5.2)", [] { io_write_real8(123.456); }, "*****\r\n"},
        FieldCase{"F62OfQuarterHasNoLeadingZero", "(' ',F6.2)", [] { io_write_real8(0.25); }, "   .25\r\n"},
        FieldCase{"F62OfTinyNegativeLosesSign", "(' ',F6.2)", [] { io_write_real8(-0.001); }, "   .00\r\n"},
        FieldCase{"F51CarryAddsADigit", "(' ',F5.1)", [] { io_write_real4(9.96f); }, " 10.0\r\n"},
        FieldCase{"F82OfInfinityIsItsMarker", "(' ',F8.2)",
                  [] { io_write_real8(std::numeric_limits<double>::infinity()); }, "1#INF...\r\n"},
        FieldCase{"I3OfMinus1000IsAsterisks", "(' ',I3)", [] { io_write_int4(-1000); }, "***\r\n"},
        FieldCase{"I53KeepsThreeDigits", "(' ',I5.3)", [] { io_write_int4(7); }, "  007\r\n"},
        FieldCase{"SPPutsAPlus", "(' ',SP,I4)", [] { io_write_int4(7); }, "  +7\r\n"},
        FieldCase{"SSClearsThePlus", "(' ',SP,I3,SS,I3)",
                  [] {
                    // SP puts a plus before 7 under I3, giving " +7"; SS then drops it, so 8 under
                    // I3 is "  8".
                    io_write_int4(7);
                    io_write_int4(8);
                  },
                  " +7  8\r\n"},
        FieldCase{"I40OfZeroIsBlanks", "(' ',I4.0,'|')", [] { io_write_int4(0); }, "    |\r\n"},
        FieldCase{"NarrowIntegers", "(' ',2I7)",
                  [] {
                    // -128 and -32768 each fill I7 right-justified; the 1- and 2-byte items print
                    // their full negative values.
                    io_write_int1(-128);
                    io_write_int2(-32768);
                  },
                  "   -128 -32768\r\n"},
        FieldCase{"MostNegativeInteger", "(' ',I11)", [] { io_write_int4(INT32_MIN); }, "-2147483648\r\n"},
        FieldCase{"E124", "(' ',E12.4)", [] { io_write_real8(1234.5); }, "   .1235E+04\r\n"},
        FieldCase{"OnePE124", "(' ',1PE12.4)", [] { io_write_real8(1234.5); }, "  1.2345E+03\r\n"},
        FieldCase{"ScaleHoldsToTheStatementEnd", "(' ',1PE12.4,F8.2)",
                  [] {
                    // Without P, E12.4 of 1234.5 is .1235E+04; 1P shifts the mantissa to
                    // 1.2345E+03. The 1P stays for the F8.2 after it, where it multiplies by 10:
                    // 1.5 becomes 15.00.
                    io_write_real8(1.5);
                    io_write_real8(1.5);
                  },
                  "  1.5000E+00   15.00\r\n"},
        FieldCase{"D124HasLetterD", "(' ',D12.4)", [] { io_write_real8(1234.5); }, "   .1235D+04\r\n"},
        FieldCase{"Ew_dDeHasLetterD", "(' ',E13.4D3)", [] { io_write_real8(1234.5); }, "   .1235D+004\r\n"},
        FieldCase{"EwdEe", "(' ',E12.4E3)", [] { io_write_real8(1234.5); }, "  .1235E+004\r\n"},
        FieldCase{"ThreeDigitExponentTakesTheLetter", "(' ',E12.4)", [] { io_write_real8(1e100); }, "   .1000+101\r\n"},
        FieldCase{"ExponentTooWideIsAsterisks", "(' ',E10.2E1)", [] { io_write_real8(1e10); }, "**********\r\n"},
        FieldCase{"SinglePrecisionKeepsSevenDigits", "(' ',F12.4)", [] { io_write_real4(99999.99f); },
                  "  99999.9900\r\n"},
        FieldCase{"ComplexPartsTakeOneDescriptorEach", "(' ',2F6.2)",
                  [] {
                    // A complex item under 2F6.2 takes one descriptor per part, 1.5 and -2.25 in
                    // one record.
                    io_write_complex8(ComplexSingle{1.5f, -2.25f});
                  },
                  "  1.50 -2.25\r\n"},
        FieldCase{"ComplexPartsRevertBetweenThem", "(' ',F6.2)",
                  [] {
                    // With only one F6.2 the imaginary part reverts the format and starts a new
                    // record, so -2.25 is on the next line after its own blank carriage control.
                    io_write_complex16(ComplexDouble{1.5, -2.25});
                  },
                  "  1.50\r\n -2.25\r\n"},
        FieldCase{"DoubleComplexUnderE", "(' ',2E10.3)",
                  [] {
                    // Under E10.3, 0.5 is .500E+00 and 1e-3 is .100E-02, each right-justified in
                    // ten columns.
                    io_write_complex16(ComplexDouble{0.5, 1e-3});
                  },
                  "  .500E+00  .100E-02\r\n"}),
    case_name);

// G picks its form from the item: integers as Iw.d, logicals as Lw, characters as Aw, reals in
// range as F with four trailing blanks inside the width. Under G10.3, 1.5 is "  1.50" plus four
// blanks and 999 is "  999." plus four, while 1234.5, above 10^3, and 0.05, below a tenth, take E.
// With E3, five trailing blanks follow.
INSTANTIATE_TEST_SUITE_P(
    General, Fields,
    ::testing::Values(
        FieldCase{"RealInRangeIsFixedWithTrailingBlanks", "(' ',G10.3,'|')", [] { io_write_real4(1.5f); },
                  "  1.50    |\r\n"},
        FieldCase{"RealAtTenToTheDIsFixed", "(' ',G10.3,'|')", [] { io_write_real8(999.0); }, "  999.    |\r\n"},
        FieldCase{"RealAboveRangeIsE", "(' ',G10.3,'|')", [] { io_write_real8(1234.5); }, "  .123E+04|\r\n"},
        FieldCase{"RealBelowATenthIsE", "(' ',G10.3,'|')", [] { io_write_real8(0.05); }, "  .500E-01|\r\n"},
        FieldCase{"GWithExponentDigitsPadsEPlusTwo", "(' ',G11.3E3,'|')", [] { io_write_real8(2.0); },
                  "  2.00     |\r\n"},
        FieldCase{"GDHasLetterD", "(' ',G12.3D2)", [] { io_write_real8(1234.5); }, "    .123D+04\r\n"},
        FieldCase{"IntegerAsIwd", "(' ',G6.2)", [] { io_write_int4(7); }, "    07\r\n"},
        FieldCase{"LogicalAsLw", "(' ',G3.1)", [] { io_write_log4(1); }, "  T\r\n"},
        FieldCase{"CharacterAsAw", "(' ',G5.1)", [] { chars("ab"); }, "   ab\r\n"},
        FieldCase{"RepeatedGChosenPerItem", "(' ',4G8.2)",
                  [] {
                    // Under 4G8.2 each item picks its own form: 5 as I8.2 "      05", 2.5 as F
                    // with trailing blanks, "xy" as A8 and false as L8.
                    io_write_int4(5);
                    io_write_real8(2.5);
                    chars("xy");
                    io_write_log4(0);
                  },
                  "      05 2.5          xy       F\r\n"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    EngineeringAndScientific, Fields,
    ::testing::Values(
        FieldCase{"ES", "(' ',ES12.3)", [] { io_write_real8(1234.5); }, "   1.235E+03\r\n"},
        FieldCase{"ESCarryRaisesTheExponent", "(' ',ES10.2)", [] { io_write_real8(9.999); }, "  1.00E+01\r\n"},
        FieldCase{"ESOfNegative", "(' ',ES10.2)", [] { io_write_real8(-0.0125); }, " -1.25E-02\r\n"},
        FieldCase{"ENOneDigitBeforePoint", "(' ',EN12.3)", [] { io_write_real8(1234.5); }, "   1.235E+03\r\n"},
        FieldCase{"ENTwoDigitsBeforePoint", "(' ',EN12.3)", [] { io_write_real8(12345.6); }, "  12.346E+03\r\n"},
        FieldCase{"ENThreeDigitsBeforePoint", "(' ',EN12.3)", [] { io_write_real8(0.5); }, " 500.000E-03\r\n"},
        FieldCase{"ENCarryToAPowerOfTenRelaysOut", "(' ',EN10.1)", [] { io_write_real8(999.96); }, "   1.0E+03\r\n"},
        FieldCase{"ENCarryWithinTheGroup", "(' ',EN10.1)", [] { io_write_real8(99.96); }, " 100.0E+00\r\n"},
        FieldCase{"ENWithExponentDigits", "(' ',EN12.2E3)", [] { io_write_real8(0.002); }, "   2.00E-003\r\n"}),
    case_name);

// On output A keeps the leftmost characters when the field is narrower and pads blanks on the left
// when wider, unlike input, which keeps the rightmost. A of a 4-byte integer writes its bytes in
// storage order: 0x64636261 gives "abcd" in little-endian order, and A2 its first two.
INSTANTIATE_TEST_SUITE_P(
    CharacterAndLogical, Fields,
    ::testing::Values(FieldCase{"A5OfFiveCharacters", "(' ',A5)", [] { chars("abcde"); }, "abcde\r\n"},
                      FieldCase{"A3KeepsTheLeftmost", "(' ',A3)", [] { chars("abcde"); }, "abc\r\n"},
                      FieldCase{"A7PadsOnTheLeft", "(' ',A7)", [] { chars("abc"); }, "    abc\r\n"},
                      FieldCase{"AWithoutWidthTakesTheItem", "(' ',A,'|')", [] { chars("abc"); }, "abc|\r\n"},
                      FieldCase{"A4OfAnEmptyItemIsBlanks", "(' ',A4,'|')", [] { chars(""); }, "    |\r\n"},
                      FieldCase{"AOfAnIntegerIsItsBytes", "(' ',A)", [] { io_write_int4(0x64636261); }, "abcd\r\n"},
                      FieldCase{"A2OfAnIntegerTakesTheFirstBytes", "(' ',A2)", [] { io_write_int4(0x64636261); },
                                "ab\r\n"},
                      FieldCase{"L3", "(' ',L3,L1)",
                                [] {
                                  // L3 right-justifies T in three columns, and L1 writes F alone.
                                  io_write_log4(1);
                                  io_write_log4(0);
                                },
                                "  TF\r\n"},
                      FieldCase{"LogicalFirstByteDecides", "(' ',2L2)",
                                [] {
                                  // 0x100 in four bytes has zero as its first byte and prints F,
                                  // while -1 in one byte prints T.
                                  io_write_log4(0x100);
                                  io_write_log1(-1);
                                },
                                " F T\r\n"},
                      FieldCase{"L0WritesNothing", "(' ',L0,'|')", [] { io_write_log4(1); }, "|\r\n"},
                      FieldCase{"QOfARealWritesNothing", "(' ',Q,A)",
                                [] {
                                  // Q takes the real item and writes nothing, so the character
                                  // item goes to A.
                                  io_write_real8(1.5);
                                  chars("x");
                                },
                                "x\r\n"}),
    case_name);

// Z, B and O write the item's bits; without a width a field holds two, eight or three digits per
// byte (8 for i4 under Z, 12 under O), leading zeros dropped but one digit kept for zero. A narrow
// width keeps the low-order digits, not asterisks: Z4 of -1 is FFFF, O1 of 8 is 0. .m adds leading
// zeros up to m digits, even beyond the item's size, and w.0 of zero is blank.
INSTANTIATE_TEST_SUITE_P(
    HexBinaryOctal, Fields,
    ::testing::Values(FieldCase{"ZWithoutWidthIsTwoPerByte", "(' ',Z)", [] { io_write_int4(31); }, "      1F\r\n"},
                      FieldCase{"ZOfNegativeOneByte", "(' ',Z)", [] { io_write_int1(-1); }, "FF\r\n"},
                      FieldCase{"ZOfTwoBytes", "(' ',Z)", [] { io_write_int2(0x1234); }, "1234\r\n"},
                      FieldCase{"ZOfZeroKeepsOneDigit", "(' ',Z)", [] { io_write_int4(0); }, "       0\r\n"},
                      FieldCase{"ZwmKeepsMDigits", "(' ',Z8.6)", [] { io_write_int4(255); }, "  0000FF\r\n"},
                      FieldCase{"ZwmBeyondTheItemAddsZeros", "(' ',Z8.8)", [] { io_write_int1(15); }, "0000000F\r\n"},
                      FieldCase{"ZwTooNarrowKeepsLowOrderDigits", "(' ',Z4)", [] { io_write_int4(-1); }, "FFFF\r\n"},
                      FieldCase{"Z3KeepsLowOrderDigits", "(' ',Z3)", [] { io_write_int4(0x1234); }, "234\r\n"},
                      FieldCase{"Zw0OfZeroIsBlanks", "(' ',Z5.0,'|')", [] { io_write_int4(0); }, "     |\r\n"},
                      FieldCase{"ZOfSingleReal", "(' ',Z)", [] { io_write_real4(1.0f); }, "3F800000\r\n"},
                      FieldCase{"ZOfDoubleReal", "(' ',Z)", [] { io_write_real8(-2.0); }, "C000000000000000\r\n"},
                      FieldCase{"ZOfComplexParts", "(' ',2Z9)",
                                [] {
                                  // Each part of a complex item takes one Z9, showing each float's
                                  // bits in eight digits after one blank.
                                  io_write_complex8(ComplexSingle{1.0f, -2.0f});
                                },
                                " 3F800000 C0000000\r\n"},
                      FieldCase{"ZOfCharacterInStorageOrder", "(' ',Z)", [] { chars("AB"); }, "4142\r\n"},
                      FieldCase{"ZOfCharacterDropsLeadingZeros", "(' ',Z)", [] { chars(std::string("\0\1", 2)); },
                                "   1\r\n"},
                      FieldCase{"Z64OfCharacter", "(' ',Z6.4)", [] { chars("A"); }, "  0041\r\n"},
                      FieldCase{"ZOfLogical", "(' ',Z)", [] { io_write_log4(1); }, "       1\r\n"},
                      FieldCase{"BWithoutWidthIsEightPerByte", "(' ',B)", [] { io_write_int1(5); }, "     101\r\n"},
                      FieldCase{"B44", "(' ',B4.4)", [] { io_write_int1(5); }, "0101\r\n"},
                      FieldCase{"BOfCharacter", "(' ',B)", [] { chars("\x81"); }, "10000001\r\n"},
                      FieldCase{"BOfLogicalIs32Wide", "(' ',B)", [] { io_write_log4(1); }, blanks(31) + "1\r\n"},
                      FieldCase{"OWithoutWidthIsThreePerByte", "(' ',O)", [] { io_write_int4(8); }, "          10\r\n"},
                      FieldCase{"OOfAllOnesSpansBytes", "(' ',O)", [] { io_write_int2(-1); }, "177777\r\n"},
                      FieldCase{"OOfOneByte", "(' ',O)", [] { io_write_int1(-1); }, "377\r\n"},
                      FieldCase{"O1KeepsTheLastDigit", "(' ',O1)", [] { io_write_int4(8); }, "0\r\n"},
                      FieldCase{"OwmOfCharacter", "(' ',O5.4)", [] { chars("A"); }, " 0101\r\n"}),
    case_name);

// A 200-character item has 400 hexadecimal digits, yet only 260 are written, as 130 "41" pairs
// after 140 blanks, filling a field of 400. B1000 of 800 binary digits gives 520 columns, 260
// blanks and 260 ones, so the field width is capped as well as the digits.
TEST(RadixFields, LongCharacterItemKeepsAtMost260DigitsInACappedField) {
  const std::string item(200, 'A');  // 400 hexadecimal digits
  std::string digits;
  for (int i = 0; i < 130; ++i) digits += "41";
  ChildResult r = run_statement("(' ',Z)", [&] { chars(item); });
  EXPECT_EQ(r.out, blanks(140) + digits + "\r\n");

  const std::string ones(100, '\xFF');  // 800 binary digits
  r = run_statement("(' ',B1000)", [&] { chars(ones); });
  EXPECT_EQ(r.out, blanks(260) + std::string(260, '1') + "\r\n");
}

// A field of any width is placed with blanks counted, never a buffer of its
// width; an asterisk field is appended in chunks.
TEST(HugeWidths, FieldsOfAHundredThousandColumns) {
  // Z100000 of 0xAB gives 518 blanks and "AB", the same 520-column cap as the radix test;
  // I100000.99999 and E100000.99990 fill all 100000 columns with asterisks.
  constexpr size_t kWide = 100000;
  // Local case table: the format, the item calls and the expected bytes.
  struct {
    const char* format;
    std::function<void()> items;
    std::string shown;
  } cases[] = {
      {"(' ',I100000)", [] { io_write_int4(7); }, blanks(kWide - 1) + "7\r\n"},
      {"(' ',F100000.2)", [] { io_write_real8(1.5); }, blanks(kWide - 4) + "1.50\r\n"},
      {"(' ',A100000)", [] { chars("ab"); }, blanks(kWide - 2) + "ab\r\n"},
      {"(' ',I100000.99999)", [] { io_write_int4(7); }, std::string(kWide, '*') + "\r\n"},
      {"(' ',E100000.99990)", [] { io_write_real8(7.0); }, std::string(kWide, '*') + "\r\n"},
      {"(' ',Z100000)", [] { io_write_int4(0xAB); }, blanks(518) + "AB\r\n"},
      {"(' ',100000X,A1)", [] { chars("x"); }, blanks(kWide) + "x\r\n"},
  };
  for (const auto& c : cases) {
    ChildResult r = run_statement(c.format, c.items);
    EXPECT_EQ(r.exit_status, 0) << c.format;
    EXPECT_EQ(r.err, "") << c.format;
    // EXPECT_TRUE with only the output size keeps a failing case from printing 100000-byte
    // strings.
    EXPECT_TRUE(r.out == c.shown) << c.format << ": " << r.out.size() << " bytes";
  }
}

TEST(HugeWidths, SkipsSaturateAtTheColumnRangeAndAddNothingAtTheEnd) {
  // Two TR2147483647 moves would pass the largest int32 column; they saturate, and moves after the
  // last text add nothing, so only "ab" is written.
  ChildResult r = run_statement("(' ',A,TR2147483647,TR2147483647,T2147483647,TL1)", [] { chars("ab"); });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "ab\r\n");
}

// Records, reversion and carriage control on the console.
TEST(Records, ThreeItemsUnderA5AreThreeRecords) {
  // Three items under the single A5 revert the format, so each item starts a new record.
  auto three = [] {
    chars("abcde");
    chars("fghij");
    chars("klmno");
  };
  // Without a leading blank the first character of each record is taken as
  // its carriage control.
  EXPECT_EQ(run_statement("(A5)", three).out, "bcde\r\nghij\r\nlmno\r\n");
  // 1X gives each record a blank first column, so each whole item shows.
  EXPECT_EQ(run_statement("(1X,A5)", three).out, "abcde\r\nfghij\r\nklmno\r\n");
}

TEST(Records, SlashEndsRecordsAndDropsTrailingSkips) {
  // I2 of 1 is " 1"; trailing 5X and 4X write nothing, and 2/ ends the first record and writes one
  // empty record before the second.
  ChildResult r = run_statement("(' ',I2,5X,2/' ',I2,4X)", [] {
    io_write_int4(1);
    io_write_int4(2);
  });
  EXPECT_EQ(r.out, " 1\r\n\r\n 2\r\n");
}

TEST(Records, ColonStopsWhenNoItemsRemain) {
  // The colon stops the format because no items remain, so the literal after it is never written.
  ChildResult r = run_statement("(' ',I2,:,' kraj')", [] { io_write_int4(1); });
  EXPECT_EQ(r.out, " 1\r\n");
}

TEST(Records, EmptyItemListWritesTheLiterals) {
  // A doubled apostrophe in a literal stands for one apostrophe, and 3H takes the next three
  // characters as text.
  ChildResult r = run_statement("(' ','abc''d',3Hxyz)", [] {});
  EXPECT_EQ(r.out, "abc'dxyz\r\n");
}

TEST(Records, FormFeedControlAfterAnOpenLine) {
  // Each line end is written when the next record starts, so its form follows that record's
  // control: '0' adds an empty line before y, and '+' returns only to the line start, so z
  // overprints y; the last line still gets its CR LF.
  ChildResult r = run_in_child([] {
    rt::testing::configure_console(false);
    write_statement("(' ',A)", [] { chars("a"); });
    write_statement("('1',A)", [] { chars("x"); });
    write_statement("('0',A)", [] { chars("y"); });
    write_statement("('+',A)", [] { chars("z"); });
  });
  EXPECT_EQ(r.out, "a\r\n\f\r \rx\r\n\r\ny\rz\r\n");
}

TEST(Records, DollarKeepsTheLineOpenForTheNextRecord) {
  ChildResult r = run_in_child([] {
    rt::testing::configure_console(false);
    // I3 of 5 is "  5"; its first blank is carriage control, so " 5" shows, and "$" leaves the
    // line open.
    write_statement("(I3,$)", [] { io_write_int4(5); });
    // The continuing record gets no carriage control: its blank is data.
    write_statement("(I3)", [] { io_write_int4(6); });
    // A backslash at the end keeps the line open as "$" does.
    write_statement("(' ',A,\\)", [] { chars("Ime: "); });
    write_statement("(A)", [] { chars("Ana"); });
  });
  EXPECT_EQ(r.out, " 5  6\r\nIme: Ana\r\n");
}

TEST(Records, NonAdvancingWriteKeepsTheLineOpen) {
  ChildResult r = run_in_child([] {
    rt::testing::configure_console(false);
    // ADVANCE="NO" leaves the line open, and the next statement's first character, c, is data
    // rather than carriage control.
    write_statement(
        "(' ',A)", [] { chars("ab"); }, "NO");
    write_statement("(A)", [] { chars("cd"); });
  });
  EXPECT_EQ(r.out, "abcd\r\n");
}

// T, TL, TR and X within a record.
INSTANTIATE_TEST_SUITE_P(Positioning, Fields,
                         ::testing::Values(FieldCase{"SkipThenTextGivesBlanks", "(' ',A2,3X,A1)",
                                                     [] {
                                                       // 3X leaves three blanks between "ab" and "c"
                                                       // because text follows the skip.
                                                       chars("ab");
                                                       chars("c");
                                                     },
                                                     "ab   c\r\n"},
                                           FieldCase{"TrailingSkipsAddNothing", "(' ',A2,5X,TR3,T40)",
                                                     [] { chars("ab"); }, "ab\r\n"},
                                           FieldCase{"TMovesRightToAColumn", "(' ',A2,T6,A1)",
                                                     [] {
                                                       // T6 is record column 6; column 1 is carriage
                                                       // control, so c shows fifth, after two blanks.
                                                       chars("ab");
                                                       chars("c");
                                                     },
                                                     "ab  c\r\n"},
                                           FieldCase{"TOverwrites", "(' ',A5,T2,A2)",
                                                     [] {
                                                       // T2 returns to the first data column, XY overwrites
                                                       // "ab", and the record keeps its length of five.
                                                       chars("abcde");
                                                       chars("XY");
                                                     },
                                                     "XYcde\r\n"},
                                           FieldCase{"TLOverwritesAndKeepsTheLength", "(' ',A5,TL3,A1)",
                                                     [] {
                                                       // TL3 from column 7 moves back to column 4, where Z
                                                       // replaces c.
                                                       chars("abcde");
                                                       chars("Z");
                                                     },
                                                     "abZde\r\n"},
                                           FieldCase{"LeftThenPastTheEndFillsTheGap", "(' ',A3,TL2,TR5,A1)",
                                                     [] {
                                                       // TL2 then TR5 lands at column 8, three past the end
                                                       // of "abc"; the gap columns 5 to 7 are filled with
                                                       // blanks.
                                                       chars("abc");
                                                       chars("x");
                                                     },
                                                     "abc   x\r\n"},
                                           FieldCase{"WritingAcrossTheEndExtends", "(' ',A4,TL2,A4)",
                                                     [] {
                                                       // WXYZ starts over c and runs two columns past the
                                                       // old end, lengthening the record.
                                                       chars("abcd");
                                                       chars("WXYZ");
                                                     },
                                                     "abWXYZ\r\n"},
                                           FieldCase{"FieldBlanksOverwrite", "(' ',A5,T2,I3)",
                                                     [] {
                                                       // I3 of 7 is "  7", and its blanks replace "ab" just
                                                       // as text would.
                                                       chars("abcde");
                                                       io_write_int4(7);
                                                     },
                                                     "  7de\r\n"},
                                           FieldCase{"SkipInAPositionedRecordKeepsText", "(' ',A5,T2,1X,A1,TR1,A1)",
                                                     [] {
                                                       // 1X and TR1 only move within written text and leave
                                                       // it as it is, so X and Y replace b and d alone.
                                                       chars("abcde");
                                                       chars("X");
                                                       chars("Y");
                                                     },
                                                     "aXcYe\r\n"},
                                           FieldCase{"LeftOfAnUnwrittenSkip", "(' ',T10,A1,T3,A1)",
                                                     [] {
                                                       // T3 reaches back into the blanks before x, and y
                                                       // fills column 3; the other skipped columns stay
                                                       // blanks.
                                                       chars("x");
                                                       chars("y");
                                                     },
                                                     " y      x\r\n"},
                                           FieldCase{"TLWithinASkipShortensIt", "(' ',A2,5X,TL2,A1)",
                                                     [] {
                                                       // TL2 inside the pending five-column skip shortens
                                                       // it to three blanks before c.
                                                       chars("ab");
                                                       chars("c");
                                                     },
                                                     "ab   c\r\n"},
                                           FieldCase{"TLStopsAtColumnOne", "(A4,TL10,A1)",
                                                     [] {
                                                       // With no leading literal, TL10 stops at column 1,
                                                       // where the blank replaces a and then serves as
                                                       // carriage control.
                                                       chars("abcd");
                                                       chars(" ");
                                                     },
                                                     "bcd\r\n"},
                                           FieldCase{"LeftMoveWithoutTextIsAnEmptyRecord", "(5X,TL2)", [] {}, "\r\n"},
                                           FieldCase{"PositionedRecordThenNextRecord", "(' ',A3,T2,A1)",
                                                     [] {
                                                       // With one T2 the format reverts for the second
                                                       // pair, so "def" and Y form a new record positioned
                                                       // the same way.
                                                       chars("abc");
                                                       chars("X");
                                                       chars("def");
                                                       chars("Y");
                                                     },
                                                     "Xbc\r\nYef\r\n"}),
                         case_name);

// Column 1 is still carriage control, so the shown text starts at item[1]; the expected text has #
// in place of item[132], record column 133.
TEST(Positioning, RecordLongerThanTheConsoleBufferCannotReachWrittenColumns) {
  std::string item;
  // Letters a to z repeating, so a misplaced column shows as a different letter.
  for (int i = 0; i < 140; ++i) item += static_cast<char>('a' + i % 26);
  // The first 132 columns have been written to the terminal when T1 comes:
  // the move stops at the first column the buffer still holds.
  ChildResult r = run_statement("(A140,T1,A1)", [&] {
    chars(item);
    chars("#");
  });
  EXPECT_EQ(r.out, item.substr(1, 131) + "#" + item.substr(133) + "\r\n");
}

TEST(Positioning, OverwriteThatRunsPastTheBufferContinuesInPieces) {
  const std::string long_text(200, 'q');
  // T3 puts the 200 q's over "123456789" and past the old end, leaving only "0" of the first item
  // after the carriage control column.
  ChildResult r = run_statement("(' ',A10,T3,A)", [&] {
    chars("0123456789");
    chars(long_text);
  });
  EXPECT_EQ(r.out, "0" + long_text + "\r\n");
}

// The type errors: which item meets which descriptor.
struct TypeErrorCase {
  const char* name;
  const char* format;
  std::function<void()> items;
  // Error number shown after "F" in the report.
  int code;
  const char* message;
};

class TypeErrors : public ::testing::TestWithParam<TypeErrorCase> {};

// A type error ends the child with status 1, no console output, and a report naming WRITE(CON) on
// standard error.
TEST_P(TypeErrors, ReportAndExit) {
  const TypeErrorCase& c = GetParam();
  ChildResult r = run_statement(c.format, c.items);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "\r\nrun-time error F" + std::to_string(c.code) + ": WRITE(CON)\r\n- " + c.message + "\r\n");
}

// The messages name the item's type, not the descriptor it met: a CHARACTER item under I, F, L or
// ES gives 6205.
constexpr const char* kCharacterMessage = "A edit descriptor expected for CHARACTER";
constexpr const char* kRealMessage = "E, F, D or G edit descriptor expected for REAL";
constexpr const char* kIntegerMessage = "I edit descriptor expected for INTEGER";
constexpr const char* kLogicalMessage = "L edit descriptor expected for LOGICAL";

// Each item type has its own code whatever descriptor it meets: 6205 character, 6206 real and
// complex, 6207 integer, 6208 logical; Q counts as a mismatch for an integer, and a format without
// a data descriptor gives the same errors.
INSTANTIATE_TEST_SUITE_P(
    Items, TypeErrors,
    ::testing::Values(TypeErrorCase{"CharacterUnderI", "(I5)", [] { chars("ab"); }, 6205, kCharacterMessage},
                      TypeErrorCase{"CharacterUnderF", "(F5.1)", [] { chars("ab"); }, 6205, kCharacterMessage},
                      TypeErrorCase{"CharacterUnderL", "(L2)", [] { chars("ab"); }, 6205, kCharacterMessage},
                      TypeErrorCase{"CharacterUnderES", "(ES9.2)", [] { chars("ab"); }, 6205, kCharacterMessage},
                      TypeErrorCase{"RealUnderI", "(I5)", [] { io_write_real8(1.0); }, 6206, kRealMessage},
                      TypeErrorCase{"RealUnderL", "(L5)", [] { io_write_real4(1.0f); }, 6206, kRealMessage},
                      TypeErrorCase{"ComplexUnderI", "(I5)",
                                    [] {
                                      io_write_complex8(ComplexSingle{1, 2});
                                    },
                                    6206, kRealMessage},
                      TypeErrorCase{"IntegerUnderF", "(F5.1)", [] { io_write_int4(1); }, 6207, kIntegerMessage},
                      TypeErrorCase{"IntegerUnderL", "(L5)", [] { io_write_int2(1); }, 6207, kIntegerMessage},
                      TypeErrorCase{"IntegerUnderQ", "(Q)", [] { io_write_int4(1); }, 6207, kIntegerMessage},
                      TypeErrorCase{"LogicalUnderI", "(I5)", [] { io_write_log4(1); }, 6208, kLogicalMessage},
                      TypeErrorCase{"LogicalUnderE", "(E9.2)", [] { io_write_log1(1); }, 6208, kLogicalMessage},
                      TypeErrorCase{"LogicalUnderEN", "(EN9.2)", [] { io_write_log4(0); }, 6208, kLogicalMessage},
                      // No data descriptor at all: the item meets the end of the format.
                      TypeErrorCase{"CharacterMeetsTheEnd", "()", [] { chars("ab"); }, 6205, kCharacterMessage},
                      TypeErrorCase{"RealMeetsTheEnd", "(SP)", [] { io_write_real8(1.0); }, 6206, kRealMessage},
                      TypeErrorCase{"IntegerMeetsTheEnd", "(5X)", [] { io_write_int4(1); }, 6207, kIntegerMessage},
                      TypeErrorCase{"LogicalMeetsTheEnd", "(BN,:)", [] { io_write_log4(1); }, 6208, kLogicalMessage}),
    [](const ::testing::TestParamInfo<TypeErrorCase>& info) { return std::string(info.param.name); });

// The first item is written under I3; the second reverts the format, ending the first record, so "
// 1" is already shown when the character item fails.
TEST(TypeErrors, SecondItemFailsAfterTheFirstRecordWasWritten) {
  ChildResult r = run_statement("(' ',I3)", [] {
    io_write_int4(1);
    chars("x");
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "  1\r\n");
  EXPECT_EQ(r.err, std::string("\r\nrun-time error F6205: WRITE(CON)\r\n- ") + kCharacterMessage + "\r\n");
}

// With IO_WRITE_HANDLES_ERRORS the logical under I3 does not end the program; io_end_write returns
// 6208, and the child exits 0 only for that status.
TEST(TypeErrors, HandledErrorBecomesTheStatus) {
  ChildResult r = run_in_child([] {
    rt::testing::configure_console(false);
    io_begin_write(IO_DEFAULT_WRITE_UNIT, "(I3)", 4, nullptr, 0, IO_WRITE_HANDLES_ERRORS);
    io_write_log4(1);
    int32_t status = io_end_write();
    std::exit(status == 6208 ? 0 : 3);
  });
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
}

// The one item is written under I3, the format goes on to I5.6, and its m larger than w is
// reported only at the statement's end.
TEST(FormatErrors, ErrorAfterTheLastItemIsRaisedAtTheStatementEnd) {
  ChildResult r = run_statement("(' ',I3,I5.6)", [] { io_write_int4(1); });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "\r\nrun-time error F6990: WRITE(CON)\r\n- M field exceeds W field in I edit descriptor\r\n");
}

// Without the opening parenthesis the child ends before the item is written, so standard output
// stays empty.
TEST(FormatErrors, MissingParenthesisIsRaisedBeforeAnyItem) {
  ChildResult r = run_statement("I5", [] { io_write_int4(1); });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "\r\nrun-time error F6981: WRITE(CON)\r\n- initial left parenthesis expected in format\r\n");
}

// Formatted records on a sequential file: records as data, each followed
// by CR LF, the first character written as data.
class FileRecords : public ::testing::Test {
 protected:
  // mkdtemp creates a unique directory; the file in it is created by the child with STATUS="NEW".
  void SetUp() override {
    char dir[] = "/tmp/formatted_output_test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/out.dat";
  }
  // remove_all deletes the directory and the file in it.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs the statements on unit 10, connected to a new file, and returns
  // the file's bytes once the program has ended.
  std::string file_after(const std::function<void()>& statements) {
    const std::string path = path_;
    ChildResult r = run_in_child([&] {
      rt::testing::configure_console(false);
      // Opens unit 10 on the path with STATUS="NEW" (length 3) and every other specifier absent;
      // exit status 3 marks a failed open.
      int32_t opened = open_statement(10, path.data(), static_cast<int32_t>(path.size()), "NEW", 3, nullptr, 0, nullptr,
                                      0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                      nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0);
      if (opened != 0) std::_Exit(3);
      // The file is read back only after the child has ended, so every record it wrote is in the
      // file.
      statements();
    });
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // Writes one statement to unit 10 with format length -1; ADVANCE= gets length 2 for "NO".
  static void write_file(const char* format, const std::function<void()>& items, const char* advance = nullptr) {
    io_begin_write(10, format, -1, advance, advance == nullptr ? 0 : 2, 0);
    items();
    io_end_write();
  }

  std::string dir_;
  std::string path_;
};

TEST_F(FileRecords, RecordsAreDataEndedByCrLf) {
  // On a file the first character is data: "abcde" is written whole, and the trailing 2X after I3
  // of 7 adds nothing.
  std::string bytes = file_after([] {
    write_file("(A5)", [] {
      chars("abcde");
      chars("fghij");
    });
    write_file("(' ',I3,2X)", [] { io_write_int4(7); });
  });
  EXPECT_EQ(bytes, "abcde\r\nfghij\r\n   7\r\n");
}

TEST_F(FileRecords, PositionedWritingOverwritesAndKeepsTheRecordLength) {
  std::string bytes = file_after([] {
    // T1 returns to the first column, so XY replaces "ab" and the record stays five long.
    write_file("(A5,T1,A2)", [] {
      chars("abcde");
      chars("XY");
    });
    // The trailing TR1 adds no column, so the record is still five.
    write_file("(A5,TL3,A1,TR1)", [] {
      chars("abcde");
      chars("Z");
    });
    // TL9 stops at column 1 for "#", and T6 past the end of "abc" fills columns 4 and 5 with
    // blanks before "$".
    write_file("(A3,TL9,A1,T6,A1)", [] {
      chars("abc");
      chars("#");
      chars("$");
    });
  });
  EXPECT_EQ(bytes, "XYcde\r\nabZde\r\n#bc  $\r\n");
}

TEST_F(FileRecords, DollarAndNonAdvancingLeaveOutTheLineEnd) {
  std::string bytes = file_after([] {
    // "$" leaves out the line end, the "NO" statement continues the same record, and the third
    // ends it, giving one record "abcdef".
    write_file("(A,$)", [] { chars("ab"); });
    write_file(
        "(A)", [] { chars("cd"); }, "NO");
    write_file("(A)", [] { chars("ef"); });
  });
  EXPECT_EQ(bytes, "abcdef\r\n");
}

// Ten records of 100 characters and their line ends fill 1020 bytes of the
// file's 1024-byte buffer, so the next record starts just before the buffer
// is written out. A move to its first column must still reach it.
TEST_F(FileRecords, MoveLeftReachesARecordThatStartedBeforeTheBufferWasWritten) {
  const std::string line(100, 'x');
  const std::string record(50, 'r');
  std::string bytes = file_after([&] {
    for (int i = 0; i < 10; ++i) write_file("(A)", [&] { chars(line); });
    // T1 must reach the first column although part of the record is already written out; XYZ
    // replaces its first three r's.
    write_file("(A,T1,A3)", [&] {
      chars(record);
      chars("XYZ");
    });
  });
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += line + "\r\n";
  // The last record is XYZ followed by the remaining 47 r's.
  expected += "XYZ" + record.substr(3) + "\r\n";
  EXPECT_EQ(bytes, expected);
}

// A prompt ending in "$" on a real terminal: the READ that follows writes no
// line end, so the typed answer stays on the prompt's line.
TEST(Terminal, DollarPromptThenRead) {
  // Each case holds the prompt format and the terminal text: with "$" the next record follows the
  // prompt on its line, and without it a CR LF ends the prompt.
  struct {
    const char* prompt_format;
    std::string shown;
  } cases[] = {
      {"(' ',A,$)", "Broj: value   42\r\n"},
      {"(' ',A)", "Broj: \r\nvalue   42\r\n"},
  };
  for (const auto& c : cases) {
    const std::string format = c.prompt_format;
    // The lambda runs against a terminal console with "42\n" as the typed input; r.out is what
    // reached the terminal.
    ChildResult r = run_console(
        Console::Terminal,
        [format] {
          write_statement(format, [] { chars("Broj: "); });
          int32_t x = 0;
          // A READ with a null format of length 0; its one integer item receives 42.
          io_begin_read(IO_DEFAULT_READ_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
          io_read_int4(&x);
          io_end_read();
          // I5 of 42 is "   42", so after its blank carriage control the record shows "value
          // 42".
          write_statement("(' ',A,I5)", [x] {
            chars("value");
            io_write_int4(x);
          });
        },
        "42\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.shown) << c.prompt_format;
  }
}

}  // namespace
