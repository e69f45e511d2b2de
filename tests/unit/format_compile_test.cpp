// The format compiler: exact bytes of compiled programs, the planted errors,
// and the storage of long programs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output/format_classes.h"
#include "output/format_program.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Compiles `text` and returns a copy of the program's bytes, so each case can be compared as a
// plain byte vector after the program itself has gone out of scope.
Bytes compiled(const std::string& text) {
  // The length is passed explicitly rather than as -1, so the compiler reads exactly the string's
  // bytes. Cases such as the empty text and the high-byte text then reach the compiler exactly as
  // built.
  rt::FormatProgram program = rt::compile_format(text.data(), static_cast<int32_t>(text.size()));
  return Bytes(program.data(), program.data() + program.size());
}

// Renders bytes as upper-case two-digit hex separated by single blanks. For example, {0x1F, 0xD5,
// 0x03} becomes "1F D5 03", so a failed comparison prints both programs readably.
std::string hex(const Bytes& bytes) {
  // Indexed by a 4-bit nibble, so every index from 0 to 15 falls inside the 16 digits.
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    // The blank goes only between bytes, so an empty vector yields "" and a single byte yields no
    // trailing blank.
    if (!out.empty()) out += ' ';
    // High nibble first. For 0xD5, 0xD5 >> 4 = 13 gives 'D', and 0xD5 & 15 = 5 gives '5'.
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// One compiled-bytes case. `name` becomes the test's suffix, so it must be unique within its suite
// and contain only letters, digits or underscores.
struct CompileCase {
  const char* name;
  std::string text;
  Bytes expected;
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const CompileCase& c) { return os << c.name; }

// Shared by the Descriptors and Errors instantiations below. Both check only that the compiled
// bytes equal the expected ones.
class CompiledBytes : public ::testing::TestWithParam<CompileCase> {};

TEST_P(CompiledBytes, MatchExactly) {
  const CompileCase& c = GetParam();
  // Comparing the hex renderings rather than the vectors makes the failure message show both
  // programs as byte lists, with the source format appended.
  EXPECT_EQ(hex(compiled(c.text)), hex(c.expected)) << "format " << c.text;
}

// Overwrites one byte of a copy of `text`, so a case can hold a byte that would be awkward as a
// literal. `at` must be below text.size(), since operator[] does no check. In HighByte989, index 4
// of "(I5,xA1)" is the 'x'.
std::string with_byte(std::string text, size_t at, char byte) {
  text[at] = byte;
  return text;
}

// Opcode byte: opcode | 0x20 with a repeat count | 0x40 per further operand.
INSTANTIATE_TEST_SUITE_P(Descriptors, CompiledBytes,
                         ::testing::
                             Values(
                                 // Literal of one blank, A5, end with distance 6 back to the start.
                                 CompileCase{
                                     "BlankThenA5", "(' ',A5)", {0x22, 0x01, ' ', 0x46, 0x05, 0x1E, 0x06, 0x00}},
                                 CompileCase{"RepeatedI4", "(3I4)", {0x68, 0x03, 0x04, 0x1E, 0x04, 0x00}},
                                 CompileCase{
                                     "ThreeI4", "(I4,I4,I4)", {0x48, 0x04, 0x48, 0x04, 0x48, 0x04, 0x1E, 0x07, 0x00}},
                                 CompileCase{"CommasOptional",
                                             "(I4I4 A3)",
                                             {0x48, 0x04, 0x48, 0x04, 0x46, 0x03, 0x1E, 0x07, 0x00}},
                                 CompileCase{"GroupThenSlash",
                                             "(2(I3,1X),/)",
                                             {0x2E, 0x02, 0x48, 0x03, 0x5D, 0x01, 0x1A, 0x12, 0x1E, 0x09, 0x00}},
                                 // Quoted literals only: nothing worth reverting to, distance 0.
                                 CompileCase{"DoubledApostrophe",
                                             "('abc''d')",
                                             {0x22, 0x05, 'a', 'b', 'c', '\'', 'd', 0x1E, 0x00, 0x00}},
                                 CompileCase{
                                     "DoubledQuote", "(\"a\"\"b\")", {0x22, 0x03, 'a', '"', 'b', 0x1E, 0x00, 0x00}},
                                 CompileCase{"OtherDelimiterInside",
                                             "(\"it's\")",
                                             {0x22, 0x04, 'i', 't', '\'', 's', 0x1E, 0x00, 0x00}},
                                 CompileCase{"EmptyLiteral", "('')", {0x22, 0x00, 0x1E, 0x00, 0x00}},
                                 CompileCase{"Hollerith", "(3Habc)", {0x22, 0x03, 'a', 'b', 'c', 0x1E, 0x06, 0x00}},
                                 CompileCase{"HollerithTakesBlanksAndCommas",
                                             "(4H a,b)",
                                             {0x22, 0x04, ' ', 'a', ',', 'b', 0x1E, 0x07, 0x00}},
                                 CompileCase{
                                     "NegativeScale", "(-2PF10.3)", {0x23, 0xFE, 0x8B, 0x0A, 0x03, 0x1E, 0x06, 0x00}},
                                 CompileCase{
                                     "SignedScale", "(+1P,E12.4)", {0x23, 0x01, 0x8A, 0x0C, 0x04, 0x1E, 0x06, 0x00}},
                                 CompileCase{"BlanksInsideNumber", "(I 1 0)", {0x48, 0x0A, 0x1E, 0x03, 0x00}},
                                 CompileCase{
                                     "BlanksAndTabsEverywhere", " ( I5 ,\tA )", {0x48, 0x05, 0x06, 0x1E, 0x04, 0x00}},
                                 CompileCase{"LowerCase",
                                             "(i4,a,f6.2,l1)",
                                             {0x48, 0x04, 0x06, 0x8B, 0x06, 0x02, 0x47, 0x01, 0x1E, 0x09, 0x00}},
                                 CompileCase{"IntegerMinimumDigits", "(I5.3)", {0x88, 0x05, 0x03, 0x1E, 0x04, 0x00}},
                                 CompileCase{"DAndF",
                                             "(D10.3,2F8.2)",
                                             {0x89, 0x0A, 0x03, 0xAB, 0x02, 0x08, 0x02, 0x1E, 0x08, 0x00}},
                                 // Operands: one signed byte up to 120, else 127 and 32 bits.
                                 CompileCase{"OperandAt120", "(I120)", {0x48, 0x78, 0x1E, 0x03, 0x00}},
                                 CompileCase{
                                     "OperandAt121", "(I121)", {0x48, 0x7F, 0x79, 0x00, 0x00, 0x00, 0x1E, 0x07, 0x00}},
                                 CompileCase{"LargestNumber",
                                             "(I2147483647)",
                                             {0x48, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0x1E, 0x07, 0x00}},
                                 CompileCase{
                                     "EscapedSkip", "(1000X)", {0x5D, 0x7F, 0xE8, 0x03, 0x00, 0x00, 0x1E, 0x07, 0x00}},
                                 CompileCase{"EscapedNegativeScale",
                                             "(-121P)",
                                             {0x23, 0x7F, 0x87, 0xFF, 0xFF, 0xFF, 0x1E, 0x07, 0x00}},
                                 CompileCase{
                                     "OnlySixteenDigitsCount", "(I000000000000000123)", {0x48, 0x01, 0x1E, 0x03, 0x00}},
                                 // Exponent forms and the opcode-15 variants.
                                 CompileCase{"EWithExponent", "(E12.4E3)", {0xCA, 0x0C, 0x04, 0x03, 0x1E, 0x05, 0x00}},
                                 CompileCase{"GWithExponent", "(G10.3E3)", {0xCC, 0x0A, 0x03, 0x03, 0x1E, 0x05, 0x00}},
                                 CompileCase{"ES", "(ES15.7)", {0x8F, 0x01, 0x0F, 0x07, 0x1E, 0x05, 0x00}},
                                 CompileCase{
                                     "ENWithExponent", "(EN12.3E3)", {0xCF, 0x02, 0x0C, 0x03, 0x03, 0x1E, 0x06, 0x00}},
                                 CompileCase{"GSIsES", "(gs9.2)", {0x8F, 0x01, 0x09, 0x02, 0x1E, 0x05, 0x00}},
                                 CompileCase{
                                     "RepeatedES", "(2ES10.2)", {0xAF, 0x01, 0x02, 0x0A, 0x02, 0x1E, 0x06, 0x00}},
                                 CompileCase{"ED", "(E12.4D3)", {0xCF, 0x06, 0x0C, 0x04, 0x03, 0x1E, 0x06, 0x00}},
                                 CompileCase{"GD", "(G12.4D3)", {0xCF, 0x07, 0x0C, 0x04, 0x03, 0x1E, 0x06, 0x00}},
                                 CompileCase{"Binary", "(B8.4)", {0x8F, 0x03, 0x08, 0x04, 0x1E, 0x05, 0x00}},
                                 CompileCase{"OctalBare", "(O)", {0x0F, 0x04, 0x1E, 0x03, 0x00}},
                                 CompileCase{"Q", "(Q)", {0x0F, 0x05, 0x1E, 0x03, 0x00}},
                                 CompileCase{
                                     "HexForms",
                                     "(Z,Z4,2Z4.2)",
                                     {0x0D, 0x4D, 0x04, 0xAD, 0x02, 0x04, 0x02, 0x1E, 0x08, 0x00}},
                                 // Control descriptors; none of them is worth reverting to.
                                 CompileCase{"SignsBlanksStops",
                                             "(SP,SS,S,BN,BZ,:,$,\\)",
                                             {0x15, 0x16, 0x16, 0x17, 0x18, 0x13, 0x19, 0x19, 0x1E, 0x00, 0x00}},
                                 CompileCase{
                                     "Positioning",
                                     "(T5,TL3,TR2,X,2X)",
                                     {0x5B, 0x05, 0x5C, 0x03, 0x5D, 0x02, 0x5D, 0x01, 0x5D, 0x02, 0x1E, 0x0B, 0x00}},
                                 CompileCase{"Slashes", "(/,2/)", {0x12, 0x32, 0x02, 0x1E, 0x04, 0x00}},
                                 CompileCase{"ScaleBeforeDescriptorWithoutComma",
                                             "(1PE12.4)",
                                             {0x23, 0x01, 0x8A, 0x0C, 0x04, 0x1E, 0x06, 0x00}},
                                 // Reversion: to the last first-level group, its count included.
                                 CompileCase{
                                     "RevertToLastFirstLevelGroup",
                                     "(I2,(A3),2(I4,X))",
                                     {0x48, 0x02, 0x0E, 0x46, 0x03, 0x1A, 0x2E, 0x02, 0x48, 0x04, 0x5D, 0x01, 0x1A,
                                      0x1E, 0x08, 0x00}},
                                 CompileCase{
                                     "NestedGroupKeepsFirstLevelPoint",
                                     "(I1,(A1,(I2)))",
                                     {0x48, 0x01, 0x0E, 0x46, 0x01, 0x0E, 0x48, 0x02, 0x1A, 0x1A, 0x1E, 0x09, 0x00}},
                                 CompileCase{
                                     "OnlyLiteralAfterGroup", "(I5,('x'))", {0x48, 0x05, 0x0E, 0x22, 0x01, 'x', 0x1A, 0x1E, 0x00, 0x00}},
                                 CompileCase{"BinaryIsWorthReverting", "(B8)", {0x4F, 0x03, 0x08, 0x1E, 0x04, 0x00}},
                                 // Text after the outer ")" is ignored.
                                 CompileCase{"TextAfterFormatIgnored",
                                             "(A5)(A3)(A7)neformatirano.dat",
                                             {0x46, 0x05, 0x1E, 0x03, 0x00}},
                                 CompileCase{"GarbageAfterFormatIgnored", "(A)'unclosed", {0x06, 0x1E, 0x02, 0x00}},
                                 // ^: a value supplied with the statement, -121 for the first, -122 next.
                                 CompileCase{
                                     "SuppliedWidthAndCount", "(A^,^I3)", {0x46, 0x7F, 0x87, 0xFF, 0xFF, 0xFF, 0x68, 0x7F, 0x86, 0xFF, 0xFF, 0xFF, 0x03, 0x1E, 0x0E, 0x00}},
                                 CompileCase{"SixteenNestedGroups", std::string(17, '(') + "I1" + std::string(17, ')'),
                                             [] {
                                               // Seventeen '(' means the outer parenthesis plus 16
                                               // nested groups, so there are 16 group-start bytes
                                               // 0x0E.
                                               Bytes b(16, 0x0E);
                                               b.insert(b.end(), {0x48, 0x01});
                                               // Each of the 16 inner ')' closes one group with
                                               // 0x1A. The 17th ')' is the outer one and produces
                                               // the end element instead.
                                               b.insert(b.end(), 16, 0x1A);
                                               // The distance is the end element's offset plus one,
                                               // minus the offset of the group reverted to. Here
                                               // the end sits at offset 16 + 2 + 16 = 34 and the
                                               // outermost group starts at 0, giving 35. It fits in
                                               // the two bytes 35, 0.
                                               b.insert(b.end(), {0x1E, 35, 0x00});
                                               return b;
                                             }()}),
                         [](const ::testing::TestParamInfo<CompileCase>& info) {
                           // Gives the test names such as
                           // Descriptors/CompiledBytes.MatchExactly/BlankThenA5, taken from each
                           // case's name field.
                           return std::string(info.param.name);
                         });

// Error elements: opcode 31 and the 16-bit number; everything before the
// error is kept, nothing after it is compiled.
INSTANTIATE_TEST_SUITE_P(Errors, CompiledBytes,
                         ::testing::Values(
                             CompileCase{"NoLeftParenthesis981", "I5", {0x1F, 0xD5, 0x03}},
                             CompileCase{"EmptyText981", "", {0x1F, 0xD5, 0x03}},
                             CompileCase{"RepeatBeforeColon983", "(I5,3:)", {0x48, 0x05, 0x1F, 0xD7, 0x03}},
                             CompileCase{"RepeatBeforeLiteral983", "(2'ab')", {0x1F, 0xD7, 0x03}},
                             CompileCase{"RepeatBeforeQ983", "(2Q)", {0x1F, 0xD7, 0x03}},
                             CompileCase{"RepeatBeforeBN983", "(2BN)", {0x1F, 0xD7, 0x03}},
                             CompileCase{"RepeatBeforeT983", "(2T5)", {0x1F, 0xD7, 0x03}},
                             CompileCase{"RepeatBeforeParen983", "(I5,3)", {0x48, 0x05, 0x1F, 0xD7, 0x03}},
                             CompileCase{"HWithoutCount984", "(H)", {0x1F, 0xD8, 0x03}},
                             CompileCase{"PWithoutCount984", "(A1,P)", {0x46, 0x01, 0x1F, 0xD8, 0x03}},
                             CompileCase{"SuppliedHCount984", "(^Habc)", {0x1F, 0xD8, 0x03}},
                             CompileCase{"LWithoutWidth980", "(L)", {0x1F, 0xD4, 0x03}},
                             CompileCase{"FWithoutWidth980", "(F.2)", {0x1F, 0xD4, 0x03}},
                             CompileCase{"FWithoutDigits980", "(F10.)", {0x1F, 0xD4, 0x03}},
                             CompileCase{"IWithoutMinimum980", "(I5.)", {0x1F, 0xD4, 0x03}},
                             CompileCase{"TWithoutColumn980", "(T)", {0x1F, 0xD4, 0x03}},
                             CompileCase{"ExponentWithoutDigits980", "(E10.3E)", {0x1F, 0xD4, 0x03}},
                             CompileCase{"FWithoutPeriod987", "(I2,F10)", {0x48, 0x02, 0x1F, 0xDB, 0x03}},
                             CompileCase{"ESWithoutPeriod987", "(ES10)", {0x1F, 0xDB, 0x03}},
                             CompileCase{"UnclosedApostrophe988", "(A1,'abc", {0x46, 0x01, 0x1F, 0xDC, 0x03}},
                             CompileCase{"DoubledDelimiterAtEnd988", "('ab'')", {0x1F, 0xDC, 0x03}},
                             CompileCase{"HollerithPastEnd988", "(5Habc)", {0x1F, 0xDC, 0x03}},
                             CompileCase{"HollerithEatsParenthesis988",
                                         "(3H a)",
                                         {0x22, 0x03, ' ', 'a', ')', 0x1F, 0xDC, 0x03}},
                             CompileCase{"NoClosingParenthesis988", "(I5", {0x48, 0x05, 0x1F, 0xDC, 0x03}},
                             CompileCase{"EndAfterComma988", "(I5,", {0x48, 0x05, 0x1F, 0xDC, 0x03}},
                             CompileCase{"OnlyParenthesis988", "(", {0x1F, 0xDC, 0x03}},
                             CompileCase{"InvalidCharacter989", "(I5,#)", {0x48, 0x05, 0x1F, 0xDD, 0x03}},
                             CompileCase{
                                 "HighByte989", with_byte("(I5,xA1)", 4, '\xE9'), {0x48, 0x05, 0x1F, 0xDD, 0x03}},
                             CompileCase{"LeadingComma989", "(,I5)", {0x1F, 0xDD, 0x03}},
                             CompileCase{"DoubleComma989", "(I5,,I5)", {0x48, 0x05, 0x1F, 0xDD, 0x03}},
                             CompileCase{"CommaAfterGroupStart989", "((,I5))", {0x0E, 0x1F, 0xDD, 0x03}},
                             CompileCase{"LoneN989", "(N)", {0x1F, 0xDD, 0x03}},
                             CompileCase{"StrayPeriod989", "(Z.3)", {0x0D, 0x1F, 0xDD, 0x03}},
                             CompileCase{"MinimumAboveWidth990", "(I5.6)", {0x1F, 0xDE, 0x03}},
                             CompileCase{"NumberTooLarge991", "(I2147483648)", {0x1F, 0xDF, 0x03}},
                             CompileCase{"SeventeenDigitsTooLarge991", "(I12345678901234567)", {0x1F, 0xDF, 0x03}},
                             CompileCase{"ESDigitsAboveWidth971", "(ES5.6)", {0x1F, 0xCB, 0x03}},
                             CompileCase{"ESZeroExponent972", "(EN10.3E0)", {0x1F, 0xCC, 0x03}},
                             CompileCase{"TZero982", "(T0)", {0x1F, 0xD6, 0x03}},
                             CompileCase{"TLZero982", "(TL 0)", {0x1F, 0xD6, 0x03}},
                             CompileCase{"SignBeforeX982", "(-2X)", {0x1F, 0xD6, 0x03}},
                             CompileCase{"SignWithoutCount982", "(-P)", {0x1F, 0xD6, 0x03}},
                             CompileCase{"SeventeenNestedGroups986", std::string(18, '(') + "I1" + std::string(18, ')'),
                                         [] {
                                           // Eighteen '(' means the outer one plus 17 groups. The
                                           // first 16 group starts are compiled and kept, as the
                                           // error elements keep everything before them.
                                           Bytes b(16, 0x0E);
                                           // The 17th nesting level raises the error element
                                           // carrying 986. Nothing after it, not even I1 or an end
                                           // element, is compiled.
                                           b.insert(b.end(), {0x1F, 0xDA, 0x03});
                                           return b;
                                         }()},
                             CompileCase{"OctalMinimumAboveWidth996", "(O2.3)", {0x1F, 0xE4, 0x03}},
                             CompileCase{"BinaryMinimumAboveWidth997", "(B2.3)", {0x1F, 0xE5, 0x03}},
                             CompileCase{"HexMinimumAboveWidth998", "(Z2.3)", {0x1F, 0xE6, 0x03}},
                             CompileCase{
                                 "KeepsEverythingBefore",
                                 "(' ',A5,2(I3),I5.6,A)",
                                 {0x22, 0x01, ' ', 0x46, 0x05, 0x2E, 0x02, 0x48, 0x03, 0x1A, 0x1F, 0xDE, 0x03}}),
                         [](const ::testing::TestParamInfo<CompileCase>& info) {
                           // Same naming as in the Descriptors suite, so case names need only be
                           // unique within each suite.
                           return std::string(info.param.name);
                         });

// The pool holds three four-character formats back to back, followed by trailing text. With length
// -1 each pointer compiles just the format it starts at, because text after the outer ")" is
// ignored.
TEST(CompileFormat, NegativeLengthReadsUpToTheZeroByte) {
  const char pool[] = "(A5)(A3)(A7)neformatirano.dat";
  // pool + 4 and pool + 8 start at "(A3)" and "(A7)". Reading continues past each one up to the
  // pool's zero byte.
  for (const char* text : {pool, pool + 4, pool + 8}) {
    rt::FormatProgram program = rt::compile_format(text, -1);
    // The reference compiles exactly the first four characters with an explicit length. Equal
    // bytes therefore show that -1 plus the ignored trailing text gives the same program.
    Bytes expected = compiled(std::string(text, 4));
    EXPECT_EQ(hex(Bytes(program.data(), program.data() + program.size())), hex(expected));
  }
}

TEST(CompileFormat, LengthBoundsTheText) {
  // The length, not the zero byte, ends the text: "(A5" alone is unclosed.
  EXPECT_EQ(hex(compiled(std::string("(A5)", 3))), "46 05 1F DC 03");
  // The test expects a null pointer with length 0 to give the same single error element, 1F D5 03,
  // as the EmptyText981 case.
  rt::FormatProgram program = rt::compile_format(nullptr, 0);
  EXPECT_EQ(hex(Bytes(program.data(), program.data() + program.size())), "1F D5 03");
}

// Short formats stay in the inline buffer; longer ones grow on the heap, and
// no text can write past the program whatever its bytes-per-character ratio
// (the sanitizer build checks the writes).
TEST(CompileFormat, ShortProgramsStayInline) {
  // These compile to between 5 and 11 bytes each, per the RepeatedI4-style cases above, for
  // example 11 bytes for "(2(I3,1X),/)". The test asserts each stays in the inline buffer.
  for (const char* text : {"(ES15.7)", "(' ',A5)", "(2(I3,1X),/)", "(A5)"}) {
    EXPECT_FALSE(rt::compile_format(text, -1).on_heap()) << text;
  }
}

// Builds long formats from pieces that compile to more bytes than they have characters. It checks
// that the program grows to hold every piece, and that no piece is lost or overwritten.
TEST(CompileFormat, DenseTextsGrowThePrograms) {
  struct Dense {
    std::string piece;  // repeated inside the parentheses
    Bytes bytes;        // what each piece compiles to
  };
  // Ratios: "X" gives 2 bytes for 1 character; "A^" gives 6 for 2; "I999" gives 6 for 4, because
  // 999 exceeds 120 and is escaped; "'abc'," gives 5 for 6.
  const Dense cases[] = {
      {"X", {0x5D, 0x01}},                             // 2 bytes per character
      {"A^", {0x46, 0x7F, 0x87, 0xFF, 0xFF, 0xFF}},    // 3 bytes per character
      {"I999", {0x48, 0x7F, 0xE7, 0x03, 0x00, 0x00}},  // escaped operands
      {"'abc',", {0x22, 0x03, 'a', 'b', 'c'}},
  };
  for (const Dense& c : cases) {
    // Five hundred pieces give bodies of 1000 to 3000 bytes, well past the short programs checked
    // to stay inline.
    const int repeats = 500;
    std::string text = "(";
    for (int i = 0; i < repeats; ++i) text += c.piece;
    text += ")";
    rt::FormatProgram program = rt::compile_format(text.data(), static_cast<int32_t>(text.size()));
    ASSERT_TRUE(program.on_heap());
    // Every program ends with the end opcode and a two-byte distance, so anything shorter could
    // not be split into body and tail.
    ASSERT_GE(program.size(), 3);
    // This assumes a two-byte distance. That holds here because each distance is either 0 (for X
    // and literals, which are not worth reverting to) or about 3001, both below the FFFF escape.
    const int32_t body = program.size() - 3;
    // For example, "X" must give 500 × 2 = 1000 body bytes and "A^" must give 500 × 6 = 3000. A
    // shortfall would mean a piece was dropped while the buffer grew.
    ASSERT_EQ(body, repeats * static_cast<int32_t>(c.bytes.size())) << c.piece;
    // The "A^" pieces are not identical, since each ^ takes the next supplied number. So only the
    // last piece is checked against a computed value.
    if (c.piece == "A^") {
      // Each ^ is the next supplied value: -121, -122, ...
      const uint8_t* last = program.data() + body - 6;
      // The 500th ^ is -121 - 499 = -620. As uint32 that is 0xFFFFFD94, written little-endian
      // after the 0x7F escape as 94 FD FF FF.
      const auto value = static_cast<uint32_t>(-121 - (repeats - 1));
      EXPECT_EQ(hex(Bytes(last, last + 6)),
                hex({0x46, 0x7F, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                     static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)}));
    } else {
      for (int i = 0; i < repeats; ++i) {
        // The pieces lie end to end from offset 0, so piece i starts at i times the piece's byte
        // count.
        const uint8_t* at = program.data() + i * c.bytes.size();
        ASSERT_EQ(hex(Bytes(at, at + c.bytes.size())), hex(c.bytes)) << c.piece << " piece " << i;
      }
    }
    // The byte right after the body must be the end opcode. This confirms the body length was not
    // over- or under-counted.
    EXPECT_EQ(program.data()[body], 0x1E);
  }
}

// A 100000-character literal needs a count above 120, so the count uses the 0x7F escape and 32
// bits.
TEST(CompileFormat, HugeLiteralHasEscapedCount) {
  std::string text = "('" + std::string(100000, 'q') + "')";
  rt::FormatProgram program = rt::compile_format(text.data(), static_cast<int32_t>(text.size()));
  // One opcode, five count bytes (0x7F plus four), the 100000 characters, and a three-byte end
  // element whose distance is 0 because the format holds only a literal.
  ASSERT_EQ(program.size(), 1 + 5 + 100000 + 3);
  // 100000 is 0x000186A0, stored little-endian as A0 86 01 00 after 22 7F.
  EXPECT_EQ(hex(Bytes(program.data(), program.data() + 6)), "22 7F A0 86 01 00");
  // The literal's last character sits at offset 6 + 99999. Checking it shows the whole text was
  // copied right before the end element.
  EXPECT_EQ(program.data()[6 + 99999], 'q');
}

// A reversion distance beyond 16 bits is escaped as FFFF and 32 bits.
TEST(CompileFormat, LongReversionDistanceIsEscaped) {
  // Layout: I1 at offsets 0 and 1, the group start 0x0E at offset 2, then I2, the 70000-byte
  // literal and the group end. The distance back to offset 2 therefore exceeds 65535.
  std::string text = "(I1,(I2,'" + std::string(70000, 'y') + "'))";
  rt::FormatProgram program = rt::compile_format(text.data(), static_cast<int32_t>(text.size()));
  // The escaped end element is 7 bytes: the opcode, FF FF, and four distance bytes.
  const int32_t end = program.size() - 7;
  // Same rule as the short cases: end offset plus one, minus the reverted group's offset.
  const int32_t distance = end + 1 - 2;  // the group starts at offset 2
  const uint8_t* tail = program.data() + end;
  // The fourth distance byte is expected to be 0 because the distance stays below 2^24.
  EXPECT_EQ(hex(Bytes(tail, tail + 7)),
            hex({0x1E, 0xFF, 0xFF, static_cast<uint8_t>(distance), static_cast<uint8_t>(distance >> 8),
                 static_cast<uint8_t>(distance >> 16), 0x00}));
}

// Checks that move construction and move assignment carry the program bytes across, for a
// 7-character format and for one whose 200 X descriptors compile to 403 bytes.
TEST(FormatProgram, MovesKeepTheBytes) {
  for (const std::string& text : {std::string("(I5,A3)"), "(" + std::string(200, 'X') + ")"}) {
    rt::FormatProgram original = rt::compile_format(text.data(), static_cast<int32_t>(text.size()));
    // The bytes are copied out first, since `original` is not read again after it has been moved
    // from.
    const Bytes expected(original.data(), original.data() + original.size());
    rt::FormatProgram moved(std::move(original));
    EXPECT_EQ(moved.size(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(Bytes(moved.data(), moved.data() + moved.size()), expected);
    // `assigned` already holds a compiled program. The move assignment below must replace those
    // bytes, not merge with them.
    rt::FormatProgram assigned = rt::compile_format("(A1)", -1);
    assigned = std::move(moved);
    EXPECT_EQ(Bytes(assigned.data(), assigned.data() + assigned.size()), expected);
  }
}

// The class table: every listed character has its row's class, no character
// is listed twice, and every byte not listed is invalid.
TEST(FormatCharClass, EveryRowAndEveryOtherByte) {
  // Counts how many times each byte value appears across all rows. This both detects duplicates
  // and marks which bytes the table leaves unlisted.
  int listed[256] = {};
  for (const rt::FormatClassRow& row : rt::kFormatClassRows) {
    // Each row's chars is a zero-terminated string, so the zero byte itself can never be listed.
    for (const char* c = row.chars; *c != '\0'; ++c) {
      const auto byte = static_cast<unsigned char>(*c);
      EXPECT_EQ(rt::format_char_class(byte), row.char_class) << "character " << *c;
      // The pre-increment makes a second listing of the same byte, in the same row or in another,
      // fail with a count of 2.
      EXPECT_EQ(++listed[byte], 1) << "listed twice: " << *c;
    }
  }
  // Every byte that no row lists must classify as invalid, which is what makes a stray character
  // such as '#' produce 989.
  for (int byte = 0; byte < 256; ++byte) {
    if (listed[byte] == 0) {
      EXPECT_EQ(rt::format_char_class(static_cast<unsigned char>(byte)), rt::kClassInvalid) << byte;
    }
  }
  // No byte of 128 or above is listed. This is why the 0xE9 byte in HighByte989 is rejected as an
  // invalid character.
  for (int byte = 128; byte < 256; ++byte) EXPECT_EQ(listed[byte], 0);
  // Lower and upper case classify alike, which the LowerCase compile case also relies on.
  EXPECT_EQ(rt::format_char_class('x'), rt::format_char_class('X'));
}

}  // namespace
