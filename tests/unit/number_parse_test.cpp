// Text-to-number conversion: integers with radix prefixes, reals with scale
// factor and implied digits, the single-precision bound, logicals, and the
// errors each raises.
#include "input/number_parse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "errors/error_state.h"
#include "errors/raise.h"
#include "runtime.h"
#include "support/child_run.h"

namespace {

using rt::EditDescriptor;
using rt::IntegerStatus;
using rt::ItemType;
using rt::RealStatus;

// A copy of the text in a heap block of exactly its length, so that a read
// past the end shows under AddressSanitizer.
class ExactText {
 public:
  // The block holds exactly the text's bytes with no terminator after them, so a parser must stop
  // at length(). An empty text gets a one-byte block that is never written, while length() still
  // reports 0.
  explicit ExactText(const std::string& text)
      : length_(static_cast<int32_t>(text.size())), bytes_(new char[text.size() + (text.empty() ? 1 : 0)]) {
    std::memcpy(bytes_.get(), text.data(), text.size());
  }
  const char* data() const { return bytes_.get(); }
  int32_t length() const { return length_; }

 private:
  int32_t length_;
  std::unique_ptr<char[]> bytes_;
};

// Runs `body` as a READ that handles its errors: returns the code raised,
// or 0 when nothing was raised.
int32_t raised_code(const std::function<void()>& body) {
  // Marking the statement as a READ with error handling requested makes a raised error unwind as
  // rt::StatementAbandoned, caught below, instead of ending the program as
  // UnhandledErrorEndsTheProgram shows.
  rt::g_errors.statement_kind = rt::StatementKind::Read;
  rt::g_errors.error_handling_requested = true;
  // Declared before the try, so it exists throughout body() and is destroyed only after the status
  // has been caught or the body has returned.
  rt::RecoveryPoint point;
  try {
    body();
  } catch (const rt::StatementAbandoned& abandoned) {
    // On this path the statement flags are not cleared here: the next call sets them afresh, and
    // TearDown clears them after the test.
    return abandoned.status;
  }
  // Only reached when body() returned normally, so 0 always means nothing was raised.
  rt::clear_statement_flags();
  return 0;
}

class NumberParse : public ::testing::Test {
 protected:
  // Resets the global error state after every test, so a READ kind or a flag left by one test
  // cannot change how errors behave in the next.
  void TearDown() override {
    rt::clear_statement_flags();
    rt::g_errors.statement_kind = rt::StatementKind::None;
  }
};

// Only form, variant, digits and scale are set, and every other field keeps EditDescriptor's
// default. digits is the count of implied fraction digits, so digits 2 reads "1234" as 12.34.
// scale is the P factor as written, so scale 2 reads "125" as 1.25.
EditDescriptor real_descriptor(uint8_t form, int32_t digits, int32_t scale, uint8_t variant = rt::kVariantNone) {
  EditDescriptor descriptor;
  descriptor.form = form;
  descriptor.form_variant = variant;
  descriptor.digits = digits;
  descriptor.scale = scale;
  return descriptor;
}

// Comparing bit patterns tells -0.0 from 0.0, which == on the values treats as equal.
uint64_t bits_of(double value) { return std::bit_cast<uint64_t>(value); }
uint32_t bits_of(float value) { return std::bit_cast<uint32_t>(value); }

// ---- Integers -------------------------------------------------------------

struct IntegerCase {
  const char* name;
  std::string text;
  IntegerStatus status;
  // Checked only when status is Ok; on any other status the output must keep its sentinel.
  int32_t value;
};

TEST_F(NumberParse, IntegerTexts) {
  // Plain decimal accepts -2147483648 but not 2147483648. A prefixed radix other than 10 reads up
  // to 32 unsigned bits, stored as their pattern. So 16#FFFFFFFF is -1 and negating it gives 1. In
  // radix 3, 102002022201221111210 is 4294967295, also -1, and one more overflows. Radix 10 keeps
  // the sign bit clear. Letters count in either case: 36#zZ is 35 times 36 plus 35, 1295.
  const IntegerCase cases[] = {
      {"largest", "2147483647", IntegerStatus::Ok, 2147483647},
      {"one past largest", "2147483648", IntegerStatus::Overflow, 0},
      {"most negative", "-2147483648", IntegerStatus::Ok, INT32_MIN},
      {"most negative with zero", "-02147483648", IntegerStatus::Overflow, 0},
      {"far too long", "99999999999", IntegerStatus::Overflow, 0},
      {"plus sign", "+17", IntegerStatus::Ok, 17},
      {"minus sign", "-17", IntegerStatus::Ok, -17},
      {"leading zeros", "000042", IntegerStatus::Ok, 42},
      {"two signs", "+-1", IntegerStatus::BadCharacter, 0},
      {"blank", "1 2", IntegerStatus::BadCharacter, 0},
      {"point", "3.0", IntegerStatus::BadCharacter, 0},
      {"empty", "", IntegerStatus::Ok, 0},
      {"sign alone", "-", IntegerStatus::Ok, 0},
      {"hex", "16#FF", IntegerStatus::Ok, 255},
      {"empty radix is 16", "#ff", IntegerStatus::Ok, 255},
      {"zero radix is 16", "0#FF", IntegerStatus::Ok, 255},
      {"binary", "2#101", IntegerStatus::Ok, 5},
      {"negative octal", "-8#17", IntegerStatus::Ok, -15},
      {"radix 36", "36#zZ", IntegerStatus::Ok, 35 * 36 + 35},
      {"radix one", "1#0", IntegerStatus::BadRadix, 0},
      {"radix 37", "37#0", IntegerStatus::BadRadix, 0},
      {"second radix", "16#1#2", IntegerStatus::SecondRadix, 0},
      {"digit beyond radix", "8#9", IntegerStatus::BadCharacter, 0},
      {"not a radix digit", "16#G", IntegerStatus::BadCharacter, 0},
      {"full hex pattern", "16#FFFFFFFF", IntegerStatus::Ok, -1},
      {"negated full pattern", "-16#FFFFFFFF", IntegerStatus::Ok, 1},
      {"hex beyond 32 bits", "16#100000000", IntegerStatus::Overflow, 0},
      {"radix 3 all ones", "3#102002022201221111210", IntegerStatus::Ok, -1},
      {"radix 3 wraps", "3#102002022201221111211", IntegerStatus::Overflow, 0},
      {"binary 32 ones", "2#11111111111111111111111111111111", IntegerStatus::Ok, -1},
      {"radix 10 largest", "10#2147483647", IntegerStatus::Ok, 2147483647},
      {"radix 10 keeps the sign bit", "10#2147483648", IntegerStatus::Overflow, 0},
      {"empty digits after radix", "16#", IntegerStatus::Ok, 0},
      {"Ctrl-Z ends the text",
       "12\x1a"
       "34",
       IntegerStatus::Ok, 12},
      {"Ctrl-Z ends an empty text",
       "\x1a"
       "5",
       IntegerStatus::Ok, 0},
      {"Ctrl-Z is no radix digit", "16#F\x1a", IntegerStatus::BadCharacter, 0},
      {"NUL ends the text",
       std::string("12\0"
                   "9x",
                   5),
       IntegerStatus::Ok, 12},
      {"NUL ends the most negative",
       std::string("-2147483648\0"
                   "7",
                   13),
       IntegerStatus::Ok, INT32_MIN},
      {"NUL ends radix digits",
       std::string("16#F\0"
                   "#",
                   6),
       IntegerStatus::Ok, 15},
  };
  // Ctrl-Z and NUL end the text before length() is reached, except after radix digits, where a
  // Ctrl-Z is a bad character but a NUL still ends the text. An empty text, a lone sign and 16#
  // with no digits all give Ok with value 0.
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ExactText text(c.text);
    int32_t value = 12345;
    EXPECT_EQ(rt::parse_integer(text.data(), text.length(), value), c.status);
    EXPECT_EQ(value, c.status == IntegerStatus::Ok ? c.value : 12345);  // untouched on failure
  }
}

TEST_F(NumberParse, IntegerStatusesRaiseTheirErrors) {
  // Each failing status raises its own code: Overflow 6100, BadCharacter 6101 (for a doubled sign
  // and a digit beyond the radix alike), SecondRadix 6302 and BadRadix 6303.
  const struct {
    const char* text;
    int32_t code;
  } cases[] = {
      {"2147483648", 6100}, {"16#1#2", 6302}, {"37#0", 6303}, {"+-1", 6101}, {"8#9", 6101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ExactText text(c.text);
    EXPECT_EQ(raised_code([&] { rt::parse_integer_or_raise(text.data(), text.length()); }), c.code);
  }
  // A good text raises nothing and parse_integer_or_raise returns its value, here octal 17
  // negated, -15.
  const ExactText good("-8#17");
  int32_t value = 0;
  EXPECT_EQ(raised_code([&] { value = rt::parse_integer_or_raise(good.data(), good.length()); }), 0);
  EXPECT_EQ(value, -15);
}

TEST_F(NumberParse, StoreIntegerKeepsToTheItemWidth) {
  // A value that fits is stored in exactly element_size bytes. One outside the item's range, such
  // as 200 or -129 for Int1, raises 6100 instead of being truncated.
  const struct {
    int32_t value;
    ItemType type;
    int32_t code;
  } cases[] = {
      {127, ItemType::Int1, 0},       {-128, ItemType::Int1, 0},      {200, ItemType::Int1, 6100},
      {-129, ItemType::Int1, 6100},   {32767, ItemType::Int2, 0},     {-32768, ItemType::Int2, 0},
      {32768, ItemType::Int2, 6100},  {-32769, ItemType::Int2, 6100}, {INT32_MIN, ItemType::Int4, 0},
      {INT32_MAX, ItemType::Int4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " into type " + std::to_string(static_cast<int>(c.type)));
    // The item sits in the first bytes of a sentinel-filled block: exactly
    // its own width may change.
    unsigned char block[8];
    // 0xA5 marks every byte as unwritten, so any stray write shows as a changed byte.
    std::memset(block, 0xA5, sizeof block);
    EXPECT_EQ(raised_code([&] { rt::store_integer(c.value, c.type, block); }), c.code);
    // element_size gives how many bytes the store may write; the read-back below picks the view of
    // that width.
    const int32_t width = rt::element_size(c.type);
    if (c.code == 0) {
      int8_t narrow = 0;
      int16_t half = 0;
      int32_t full = 0;
      std::memcpy(&narrow, block, 1);
      std::memcpy(&half, block, 2);
      std::memcpy(&full, block, 4);
      // The first width bytes are read back through an integer of the same width, so the stored
      // pattern must equal the value as that type, such as -128 read as int8_t.
      EXPECT_EQ(width == 1 ? narrow : width == 2 ? half : full, c.value);
    }
    // On success the check starts just past the item's bytes. On error it starts at 0, so a failed
    // store must leave all 8 bytes, the item's own included, as 0xA5.
    for (int32_t i = c.code == 0 ? width : 0; i < 8; ++i) EXPECT_EQ(block[i], 0xA5) << "byte " << i;
  }
}

// ---- decimal_to_binary ----------------------------------------------------

struct DecimalCase {
  const char* name;
  std::string text;
  // Added to the decimal exponent only when the text has no exponent: -2 turns "125" into 1.25 but
  // leaves "125E0" and "125+0" at 125.
  int32_t scale_adjust;
  // Count of trailing digits taken as fraction when the text has no point, applied even with an
  // exponent: 2 turns "12345E1" into 123.45 times 10, which is 1234.5.
  int32_t implied_digits;
  RealStatus status;
  double value;
};

TEST_F(NumberParse, DecimalTexts) {
  // Unlike parse_integer, a NUL here is a bad character, not an end. Leading blanks, tabs and line
  // ends are skipped, but a trailing blank is invalid. An exponent starts with E, D or just a
  // sign, and needs a digit. A leftover character is Invalid even when the exponent would also
  // overflow. Huge exponents saturate: positive ones overflow, negative ones give a signed zero,
  // and a zero mantissa stays 0. Half the least subnormal is about 2.47032822920623272e-324, so
  // 2.4703282292062327e-324 rounds to 0 and 2.4703282292062328e-324 rounds to 2^-1074.
  const DecimalCase cases[] = {
      {"point inside", "1.5", 0, 0, RealStatus::Ok, 1.5},
      {"point first", ".5", 0, 0, RealStatus::Ok, 0.5},
      {"point last", "5.", 0, 0, RealStatus::Ok, 5.0},
      {"plus sign", "+5", 0, 0, RealStatus::Ok, 5.0},
      {"minus sign", "-2.25", 0, 0, RealStatus::Ok, -2.25},
      {"E exponent", "1e3", 0, 0, RealStatus::Ok, 1000.0},
      {"D exponent", "1D3", 0, 0, RealStatus::Ok, 1000.0},
      {"d exponent with sign", "1.5d-1", 0, 0, RealStatus::Ok, 0.15},
      {"signed E exponent", "1.5e+3", 0, 0, RealStatus::Ok, 1500.0},
      {"implicit plus exponent", "1.5+3", 0, 0, RealStatus::Ok, 1500.0},
      {"implicit minus exponent", "1.5-3", 0, 0, RealStatus::Ok, 0.0015},
      {"leading spaces", " \t\r\n1.5", 0, 0, RealStatus::Ok, 1.5},
      {"leading zeros", "000.000125", 0, 0, RealStatus::Ok, 0.000125},
      {"trailing zeros", "1250.000", 0, 0, RealStatus::Ok, 1250.0},
      {"empty", "", 0, 0, RealStatus::Ok, 0.0},
      {"blanks only", "   ", 0, 0, RealStatus::Ok, 0.0},
      {"zero", "0", 0, 0, RealStatus::Ok, 0.0},
      {"negative zero", "-0", 0, 0, RealStatus::Ok, -0.0},
      {"zero with huge exponent", "0e99999", 0, 0, RealStatus::Ok, 0.0},
      {"letter left over", "1.5x", 0, 0, RealStatus::Invalid, 0},
      {"letter without digits", "1.5e", 0, 0, RealStatus::Invalid, 0},
      {"letter and sign without digits", "1.5e+", 0, 0, RealStatus::Invalid, 0},
      {"sign without digits", "1.5+", 0, 0, RealStatus::Invalid, 0},
      {"point alone", ".", 0, 0, RealStatus::Invalid, 0},
      {"sign alone", "-", 0, 0, RealStatus::Invalid, 0},
      {"sign and point", "+.", 0, 0, RealStatus::Invalid, 0},
      {"exponent alone", "e5", 0, 0, RealStatus::Invalid, 0},
      {"second point", "1.2.3", 0, 0, RealStatus::Invalid, 0},
      {"trailing blank", "1.5 ", 0, 0, RealStatus::Invalid, 0},
      {"blank inside", "1 5", 0, 0, RealStatus::Invalid, 0},
      {"two exponents", "1e2e3", 0, 0, RealStatus::Invalid, 0},
      {"NUL is no end", std::string("1.5\0", 4), 0, 0, RealStatus::Invalid, 0},
      {"decimal exponent 5201", "1e5201", 0, 0, RealStatus::Overflow, 0},
      {"beyond double", "1e400", 0, 0, RealStatus::Overflow, 0},
      {"negative beyond double", "-1.7976931348623159e308", 0, 0, RealStatus::Overflow, 0},
      {"largest double", "1.7976931348623157e308", 0, 0, RealStatus::Ok, DBL_MAX},
      {"saturated exponent", "1e99999999999999", 0, 0, RealStatus::Overflow, 0},
      {"leftover beats overflow", "1e5201x", 0, 0, RealStatus::Invalid, 0},
      {"far underflow", "1e-5300", 0, 0, RealStatus::Ok, 0.0},
      {"negative far underflow", "-1e-5300", 0, 0, RealStatus::Ok, -0.0},
      {"saturated negative exponent", "1e-99999999999999", 0, 0, RealStatus::Ok, 0.0},
      {"underflow below subnormals", "2.4703282292062327e-324", 0, 0, RealStatus::Ok, 0.0},
      {"rounds up to least subnormal", "2.4703282292062328e-324", 0, 0, RealStatus::Ok, 0x1p-1074},
      {"subnormal", "1e-320", 0, 0, RealStatus::Ok, 9.99988867182683e-321},
      {"halfway rounds to even", "9007199254740993", 0, 0, RealStatus::Ok, 9007199254740992.0},
      {"digit 40 breaks the tie", "9007199254740993.0000000000000000000001", 0, 0, RealStatus::Ok, 9007199254740994.0},
      {"fast path extended", "123e30", 0, 0, RealStatus::Ok, 1.23e32},
      {"eight-digit runs", "12345678.87654321", 0, 0, RealStatus::Ok, 12345678.87654321},
      {"run cut by a colon", "1234567:", 0, 0, RealStatus::Invalid, 0},
      {"run cut by a slash", "12345678/", 0, 0, RealStatus::Invalid, 0},
      {"many leading zeros", "00000000000000000000000001.5", 0, 0, RealStatus::Ok, 1.5},
      {"nineteen digits", "1234567890123456789e-3", 0, 0, RealStatus::Ok, 1234567890123456.789},
      {"mantissa beyond 2^53", "9007199254740993e1", 0, 0, RealStatus::Ok, 90071992547409936.0},
      {"many leading fraction zeros", "0." + std::string(300, '0') + "1", 0, 0, RealStatus::Ok, 1e-301},
      {"implied digits without point", "12345", 0, 2, RealStatus::Ok, 123.45},
      {"implied digits ignored with point", "1.2345", 0, 2, RealStatus::Ok, 1.2345},
      {"implied digits with exponent", "12345E1", 0, 2, RealStatus::Ok, 1234.5},
      {"scale without exponent", "125", -2, 0, RealStatus::Ok, 1.25},
      {"scale ignored with exponent", "125E0", -2, 0, RealStatus::Ok, 125.0},
      {"scale ignored with implicit exponent", "125+0", -2, 0, RealStatus::Ok, 125.0},
      {"negative scale", "1.25", 2, 0, RealStatus::Ok, 125.0},
      {"scale and implied digits", "125", -1, 1, RealStatus::Ok, 1.25},
      {"scale beyond the exponent limit", "1", 5201, 0, RealStatus::Overflow, 0},
  };
  // 9007199254740993 is 2^53 + 1, exactly between two doubles. Alone it ties to even,
  // 9007199254740992, while one nonzero digit far along the fraction lifts it to 9007199254740994.
  for (const DecimalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ExactText text(c.text);
    // 42.0 is a sentinel the output must keep whenever the status is not Ok.
    double value = 42.0;
    EXPECT_EQ(rt::decimal_to_binary(text.data(), text.length(), c.scale_adjust, c.implied_digits, value), c.status);
    EXPECT_EQ(bits_of(value), bits_of(c.status == RealStatus::Ok ? c.value : 42.0));
  }
}

// Digit strings far longer than any token: the rounding still sees every
// digit, through the kept digits and the one that stands for the rest.
TEST_F(NumberParse, LongDigitStringsRoundCorrectly) {
  // In the tie cases the 817th digit is the 1 after 16 integer digits and 800 zeros. e-801 moves
  // all of those into the fraction, so the value lies just above 2^53 + 1 and rounds up to
  // 9007199254740994. Without the 1, e-800 leaves the exact tie, which rounds to even,
  // 9007199254740992.
  const struct {
    const char* name;
    std::string text;
    double value;
  } cases[] = {
      {"zeros after the point", "1." + std::string(2000, '0'), 1.0},
      {"power of ten spelt out", "1" + std::string(900, '0') + "e-900", 1.0},
      {"tie broken by digit 817", "9007199254740993" + std::string(800, '0') + "1e-801", 9007199254740994.0},
      {"tie kept without it", "9007199254740993" + std::string(800, '0') + "e-800", 9007199254740992.0},
      // A D exponent is rewritten before conversion: the kept digits and the
      // one standing for the rest must still break the tie.
      {"rewritten tie broken by digit 817", "9007199254740993" + std::string(800, '0') + "1D-801", 9007199254740994.0},
      {"rewritten tie kept without it", "9007199254740993" + std::string(800, '0') + "D-800", 9007199254740992.0},
      {"rewritten tie broken by the last of 2000 digits", "9007199254740993" + std::string(2000, '0') + "1D-2001",
       9007199254740994.0},
      {"long fraction", "0." + std::string(1000, '3'), 1.0 / 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExactText text(c.text);
    double value = 0;
    // A status other than Ok ends the whole test here, skipping the remaining cases.
    ASSERT_EQ(rt::decimal_to_binary(text.data(), text.length(), 0, 0, value), RealStatus::Ok);
    EXPECT_EQ(bits_of(value), bits_of(c.value));
  }
}

// ---- parse_real -----------------------------------------------------------

TEST_F(NumberParse, RealFieldForms) {
  using rt::FormCode;
  // The descriptors found not real here are those for which parse_real raises 6206 in
  // RealErrorsStoreNothing: I, extended B and the list form.
  const uint8_t real_forms[] = {rt::kFormD, rt::kFormE, rt::kFormF, rt::kFormG};
  for (uint8_t form : real_forms) EXPECT_TRUE(rt::is_real_field_form(form, rt::kVariantNone)) << int(form);
  const uint8_t other_forms[] = {rt::kFormList, rt::kFormLiteral, rt::kFormA, rt::kFormL, rt::kFormI, rt::kFormZ};
  for (uint8_t form : other_forms) EXPECT_FALSE(rt::is_real_field_form(form, rt::kVariantNone)) << int(form);
  const uint8_t real_variants[] = {rt::kVariantES, rt::kVariantEN, rt::kVariantED, rt::kVariantGD};
  for (uint8_t v : real_variants) EXPECT_TRUE(rt::is_real_field_form(rt::kFormExtended, v)) << int(v);
  const uint8_t other_variants[] = {rt::kVariantB, rt::kVariantO, rt::kVariantQ, rt::kVariantNone};
  for (uint8_t v : other_variants) EXPECT_FALSE(rt::is_real_field_form(rt::kFormExtended, v)) << int(v);
  // kListDirectedReal counts as a real form even though the plain list form, kFormList, does not.
  EXPECT_TRUE(rt::is_real_field_form(rt::kListDirectedReal.form, rt::kListDirectedReal.form_variant));
}

struct RealCase {
  const char* name;
  std::string text;
  EditDescriptor descriptor;
  double value;  // stored value; for Real4 the float it must equal
};

TEST_F(NumberParse, RealsStoredInTheirPrecision) {
  // kListDirectedReal takes no implied digits, so "12345" stays 12345, whereas an F descriptor
  // with digits 2 reads "1234" as 12.34. A P factor applies only without an exponent, as in
  // decimal_to_binary.
  const EditDescriptor list = rt::kListDirectedReal;
  const RealCase cases[] = {
      {"list-directed integer text", "12", list, 12.0},
      {"list-directed has no implied digits", "12345", list, 12345.0},
      {"F6.2 without point", "1234", real_descriptor(rt::kFormF, 2, 0), 12.34},
      {"F with point", "1.5", real_descriptor(rt::kFormF, 2, 0), 1.5},
      {"sign and zero", "-0", real_descriptor(rt::kFormF, 2, 0), -0.0},
      {"2P without exponent", "125", real_descriptor(rt::kFormF, 0, 2), 1.25},
      {"2P with exponent", "125E0", real_descriptor(rt::kFormE, 0, 2), 125.0},
      {"ES", "2.5E1", real_descriptor(rt::kFormExtended, 1, 0, rt::kVariantES), 25.0},
      {"E with D letter", "25D-1", real_descriptor(rt::kFormExtended, 0, 0, rt::kVariantED), 2.5},
      {"empty field", "", real_descriptor(rt::kFormF, 2, 0), 0.0},
      {"1e39 fits double", "1e39", list, 1e39},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ExactText text(c.text);
    // Every case here expects success, so the 7.0 sentinel would only survive a store that never
    // happened.
    double as_double = 7.0;
    EXPECT_EQ(
        raised_code([&] { rt::parse_real(text.data(), text.length(), c.descriptor, ItemType::Real8, &as_double); }), 0);
    EXPECT_EQ(bits_of(as_double), bits_of(c.value));
    // Values from 1e38 upward are kept out of the Real4 run, because 1e39 there raises 6104, as
    // SinglePrecisionBound shows.
    if (std::fabs(c.value) < 1e38) {
      float as_float = 7.0f;
      EXPECT_EQ(
          raised_code([&] { rt::parse_real(text.data(), text.length(), c.descriptor, ItemType::Real4, &as_float); }),
          0);
      // For these texts, the expected double narrowed to float is the expected float.
      // SinglePrecisionRoundsOnce covers texts where that narrowing would differ.
      EXPECT_EQ(bits_of(as_float), bits_of(static_cast<float>(c.value)));
    }
  }
}

// The single-precision bound is one double ulp above FLT_MAX: up to it the
// value rounds to FLT_MAX, beyond it is 6104.
TEST_F(NumberParse, SinglePrecisionBound) {
  // The bound is FLT_MAX plus 2^75, the double ulp at that size:
  // 340282346638528859811704183484516925440 plus 37778931862957161709568 is
  // 340282346638528897590636046441678635008, which is still accepted. The next double,
  // 3.4028234663852894e38, and the common spelling 3.4028235e38 both raise 6104. 1e5201 already
  // overflows a double, so it raises 6102 instead.
  const struct {
    const char* text;
    int32_t code;
    float value;
  } cases[] = {
      {"340282346638528859811704183484516925440", 0, FLT_MAX},  // FLT_MAX exactly
      {"3.4028234663852886e38", 0, FLT_MAX},
      {"3.4028234663852887e38", 0, FLT_MAX},
      {"3.402823466385289e38", 0, FLT_MAX},  // the bound itself
      {"-3.402823466385289e38", 0, -FLT_MAX},
      {"340282346638528897590636046441678635008", 0, FLT_MAX},
      {"3.4028234663852894e38", 6104, 0},  // next double
      {"-3.4028234663852894e38", 6104, 0},
      {"3.4028235e38", 6104, 0},
      {"1e39", 6104, 0},
      {"-1e39", 6104, 0},
      {"1e5201", 6102, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ExactText text(c.text);
    // 7.0f must survive whenever an error is raised, so a failing case stores nothing.
    float value = 7.0f;
    EXPECT_EQ(raised_code(
                  [&] { rt::parse_real(text.data(), text.length(), rt::kListDirectedReal, ItemType::Real4, &value); }),
              c.code);
    EXPECT_EQ(bits_of(value), bits_of(c.code == 0 ? c.value : 7.0f));
  }
  // The text just past the bound fails only for Real4. Into Real8 it is stored as the double two
  // ulps above FLT_MAX, whose own pattern is 0x47EFFFFFE0000000.
  double wide = 0;
  const ExactText big("3.4028234663852894e38");
  EXPECT_EQ(
      raised_code([&] { rt::parse_real(big.data(), big.length(), rt::kListDirectedReal, ItemType::Real8, &wide); }), 0);
  EXPECT_EQ(bits_of(wide), uint64_t{0x47EFFFFFE0000002});
}

// Rounding to double and then to float errs where the double lands exactly
// halfway between two floats; the stored float is rounded once.
TEST_F(NumberParse, SinglePrecisionRoundsOnce) {
  // 1.000000059604644775390625 is 1 + 2^-24, halfway between the floats 1 and 1 + 2^-23, so it
  // ties to even, 0x3F800000. Adding 1e-32 puts it above the tie, so it becomes 0x3F800001. But
  // the nearest double to that text is the midpoint itself, so rounding to double first would drop
  // the excess and give 1. The same holds at 2^-150, half the least subnormal float: just above it
  // gives 0x00000001, exactly it gives 0.
  const struct {
    const char* name;
    const char* text;
    uint32_t bits;
  } cases[] = {
      {"just above a midpoint", "1.00000005960464477539062500000001", 0x3F800001},
      {"exact midpoint to even", "1.000000059604644775390625", 0x3F800000},
      {"just below a midpoint", "1.00000005960464477539062499999999", 0x3F800000},
      {"above the midpoint under the least subnormal", "7.0064923216240854e-46", 0x00000001},
      {"exact midpoint under the least subnormal",
       "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015625e-46",
       0},
      {"negative above a midpoint", "-1.00000005960464477539062500000001", 0xBF800001},
      {"above a midpoint, D exponent", "1.00000005960464477539062500000001D0", 0x3F800001},
      {"above a midpoint, implicit exponent", "100000005960464477539062500000001-32", 0x3F800001},
      {"ordinary", "0.1", 0x3DCCCCCD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExactText text(c.text);
    float value = 7.0f;
    EXPECT_EQ(raised_code(
                  [&] { rt::parse_real(text.data(), text.length(), rt::kListDirectedReal, ItemType::Real4, &value); }),
              0);
    // Compared as raw bits, so both the even choice and the sign of a zero are checked.
    EXPECT_EQ(bits_of(value), c.bits);
  }
}

TEST_F(NumberParse, RealErrorsStoreNothing) {
  // 6103 marks a text that is no number, 6102 a double overflow, 6104 a value past the single
  // bound, and 6206 a descriptor that is no real form. Complex types follow the width of one part,
  // so Complex16 overflows like Real8 and Complex8 hits the single bound like Real4.
  const struct {
    const char* text;
    EditDescriptor descriptor;
    ItemType type;
    int32_t code;
  } cases[] = {
      {"1.5x", rt::kListDirectedReal, ItemType::Real8, 6103},
      {"1.5e", rt::kListDirectedReal, ItemType::Real4, 6103},
      {".", rt::kListDirectedReal, ItemType::Real8, 6103},
      {"-", rt::kListDirectedReal, ItemType::Real8, 6103},
      {"abc", rt::kListDirectedReal, ItemType::Real4, 6103},
      {"1e5201", rt::kListDirectedReal, ItemType::Real8, 6102},
      {"1e400", rt::kListDirectedReal, ItemType::Complex16, 6102},
      {"1e39", rt::kListDirectedReal, ItemType::Real4, 6104},
      {"1e39", rt::kListDirectedReal, ItemType::Complex8, 6104},
      {"1.5", real_descriptor(rt::kFormI, 0, 0), ItemType::Real8, 6206},
      {"1.5", real_descriptor(rt::kFormExtended, 0, 0, rt::kVariantB), ItemType::Real8, 6206},
      {"1.5", real_descriptor(rt::kFormList, 0, 0), ItemType::Real8, 6206},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ExactText text(c.text);
    // Every one of the 16 bytes must keep 0xA5 after the error, including those a successful store
    // would have written.
    unsigned char block[16];
    std::memset(block, 0xA5, sizeof block);
    EXPECT_EQ(raised_code([&] { rt::parse_real(text.data(), text.length(), c.descriptor, c.type, block); }), c.code);
    for (unsigned char byte : block) EXPECT_EQ(byte, 0xA5);
  }
}

// A complex part is stored in the width of one part and nothing beyond.
TEST_F(NumberParse, ComplexPartsKeepToTheirWidth) {
  // Sentinels of 9 on both members show that a Real4 store through one member's address writes
  // that float alone and leaves the other as it was. The same is checked for doubles below.
  ComplexSingle single{9.0f, 9.0f};
  const ExactText text("-2");
  EXPECT_EQ(raised_code([&] {
              rt::parse_real(text.data(), text.length(), rt::kListDirectedReal, ItemType::Real4, &single.im);
            }),
            0);
  EXPECT_EQ(single.re, 9.0f);
  EXPECT_EQ(single.im, -2.0f);
  ComplexDouble wide{9.0, 9.0};
  EXPECT_EQ(raised_code(
                [&] { rt::parse_real(text.data(), text.length(), rt::kListDirectedReal, ItemType::Real8, &wide.re); }),
            0);
  EXPECT_EQ(wide.re, -2.0);
  EXPECT_EQ(wide.im, 9.0);
}

// ---- parse_logical --------------------------------------------------------

TEST_F(NumberParse, Logicals) {
  // An optional leading point is allowed, then T or F in either case decides the value, and
  // anything after that letter is ignored, as "Tx" and ".T" show. A leading blank, a second point,
  // an empty text or any other first letter raises 6507.
  const struct {
    const char* text;
    int32_t code;
    int32_t value;
  } cases[] = {
      {".TRUE.", 0, 1}, {"TRUE", 0, 1}, {"T", 0, 1},      {"t", 0, 1},     {"Tx", 0, 1},
      {".T", 0, 1},     {"F", 0, 0},    {".f.", 0, 0},    {"false", 0, 0}, {"x", 6507, 0},
      {"", 6507, 0},    {".", 6507, 0}, {"..T", 6507, 0}, {" T", 6507, 0}, {"yes", 6507, 0},
  };
  // Each text is tried at all three logical widths, and true must store 1 in the first byte with
  // zero in the rest.
  const ItemType types[] = {ItemType::Log1, ItemType::Log2, ItemType::Log4};
  for (const auto& c : cases) {
    for (ItemType type : types) {
      SCOPED_TRACE(std::string(c.text) + " into type " + std::to_string(static_cast<int>(type)));
      const ExactText text(c.text);
      unsigned char block[8];
      std::memset(block, 0xA5, sizeof block);
      EXPECT_EQ(raised_code([&] { rt::parse_logical(text.data(), text.length(), type, block); }), c.code);
      // On error the width is taken as 0, so the loop below requires all 8 bytes to keep 0xA5.
      const int32_t width = c.code == 0 ? rt::element_size(type) : 0;
      for (int32_t i = 0; i < width; ++i) EXPECT_EQ(block[i], i == 0 ? c.value : 0) << "byte " << i;  // little-endian
      for (int32_t i = width; i < 8; ++i) EXPECT_EQ(block[i], 0xA5) << "byte " << i;
    }
  }
}

// ---- Unhandled errors -----------------------------------------------------

// Without error handling the conversion error is reported and ends the
// program with status 1.
TEST_F(NumberParse, UnhandledErrorEndsTheProgram) {
  // The body runs in a child process, so the program end it triggers is seen as an exit status and
  // captured output without ending the test run.
  const rt::testing::ChildResult result = rt::testing::run_in_child([] {
    // Unlike raised_code, error_handling_requested is not set here, so the invalid text takes the
    // unhandled path.
    rt::g_errors.statement_kind = rt::StatementKind::Read;
    rt::RecoveryPoint point;
    float value = 0;
    rt::parse_real("1.5x", 4, rt::kListDirectedReal, ItemType::Real4, &value);
  });
  EXPECT_EQ(result.exit_status, 1);
  // The report names the error as F6103, the statement as READ(), and the text "invalid REAL",
  // each line ended by CR LF, all on standard error.
  EXPECT_EQ(result.err, "\r\nrun-time error F6103: READ()\r\n- invalid REAL\r\n");
  EXPECT_EQ(result.out, "");
}

}  // namespace
