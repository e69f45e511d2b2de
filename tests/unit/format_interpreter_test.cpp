// The format interpreter against a recording fake of the record layer: the
// sequence of literals, record ends, positionings and handed-out data
// descriptors shows every control action without any I/O.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "errors/error_state.h"
#include "errors/raise.h"
#include "output/format_interpreter.h"
#include "output/format_program.h"

namespace {

using rt::EditDescriptor;
using rt::FormatProgram;
using rt::FormatState;
using rt::ItemType;

std::string describe(const EditDescriptor& d) {
  std::string name;
  bool has_digits = true;
  switch (d.form) {
    case rt::kFormA:
      name = "A";
      has_digits = false;
      break;
    case rt::kFormL:
      name = "L";
      has_digits = false;
      break;
    case rt::kFormI:
      name = "I";
      break;
    case rt::kFormD:
      name = "D";
      break;
    case rt::kFormE:
      name = "E";
      break;
    case rt::kFormF:
      name = "F";
      break;
    case rt::kFormG:
      name = d.form_variant == rt::kVariantGD ? "GD" : "G";
      break;
    case rt::kFormZ:
      name = "Z";
      break;
    case rt::kFormExtended: {
      static const char* const variants[] = {"?", "ES", "EN", "B", "O", "Q", "ED"};
      name = d.form_variant <= rt::kVariantED ? variants[d.form_variant] : "?";
      break;
    }
    case rt::kFormEnd:
      return "end";
    case rt::kFormColon:
      return ":";
    default:
      return "form" + std::to_string(d.form);
  }
  std::string text = name + std::to_string(d.width);
  if (has_digits) text += "." + std::to_string(d.digits);
  if (d.exponent_digits != 2) text += "E" + std::to_string(d.exponent_digits);
  return text;
}

class RecordingSink final : public rt::FormatSink {
 public:
  std::vector<std::string> log;

  void format_literal(const char* text, int32_t count) override {
    log.push_back("lit:" + std::string(text, static_cast<size_t>(count)));
  }
  void format_end_record() override { log.push_back("/"); }
  void format_position(uint8_t form, int32_t n) override {
    const char* name = form == rt::kFormT ? "T" : form == rt::kFormTL ? "TL" : form == rt::kFormTR ? "TR" : "?";
    log.push_back(name + std::to_string(n));
  }

  std::string joined() const {
    std::string out;
    for (const std::string& entry : log) out += (out.empty() ? "" : " | ") + entry;
    return out;
  }
};

// Runs a statement of `items` items under the program: each item takes the
// next data descriptor ("none" when the format offers none), then the end
// of the statement performs the trailing descriptors.
std::string run_program(const FormatProgram& program, int items, FormatState* final_state = nullptr) {
  FormatState state;
  RecordingSink sink;
  rt::begin_format(state, program, false);
  bool stopped = false;
  for (int i = 0; i < items && !stopped; ++i) {
    rt::next_data_descriptor(state, sink, true);
    if (state.current.form == rt::kFormEnd) {
      sink.log.push_back("none");
      stopped = true;
    } else {
      sink.log.push_back(describe(state.current));
    }
  }
  if (!stopped) {
    rt::next_data_descriptor(state, sink, false);
    sink.log.push_back("stop:" + describe(state.current));
  }
  if (final_state != nullptr) *final_state = state;
  return sink.joined();
}

std::string run(const char* format, int items, FormatState* final_state = nullptr) {
  FormatProgram program = rt::compile_format(format, -1);
  return run_program(program, items, final_state);
}

FormatProgram raw_program(const std::vector<uint8_t>& bytes) {
  FormatProgram program;
  uint8_t* at = program.reserve(static_cast<int32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
  program.commit(static_cast<int32_t>(bytes.size()));
  return program;
}

struct SequenceCase {
  const char* name;
  const char* format;
  int items;
  const char* expected;
};

std::ostream& operator<<(std::ostream& os, const SequenceCase& c) { return os << c.name; }

class ControlSequence : public ::testing::TestWithParam<SequenceCase> {};

// Each program runs three statements: the later ones meet data elements
// that the interpreter decoded before and kept with the program.
TEST_P(ControlSequence, Matches) {
  const SequenceCase& c = GetParam();
  const FormatProgram program = rt::compile_format(c.format, -1);
  for (int statement = 1; statement <= 3; ++statement) {
    EXPECT_EQ(run_program(program, c.items), c.expected)
        << c.format << " with " << c.items << " items, statement " << statement;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ControlSequence,
    ::testing::Values(
        // Each reversion ends the record: three items, three records.
        SequenceCase{"A5RevertsTwice", "(A5)", 3, "A5 | / | A5 | / | A5 | stop:end"},
        SequenceCase{"RepeatCount", "(3I4)", 3, "I4.1 | I4.1 | I4.1 | stop:end"},
        SequenceCase{"WrittenOutThrice", "(I4,I4,I4)", 3, "I4.1 | I4.1 | I4.1 | stop:end"},
        SequenceCase{"RepeatCountThenReversion", "(2I4)", 3, "I4.1 | I4.1 | / | I4.1 | stop:I4.1"},
        SequenceCase{"GroupTwiceThenRecordEnd", "(2(I3,1X),/)", 2, "I3.1 | TR1 | I3.1 | TR1 | / | stop:end"},
        SequenceCase{"GroupedFormatReverts", "(2(I3,1X),/)", 3,
                     "I3.1 | TR1 | I3.1 | TR1 | / | / | I3.1 | TR1 | stop:I3.1"},
        // Reversion goes to the last first-level group and runs it with its count.
        SequenceCase{"RevertIntoCountedGroup", "(A1,2(I2,I3))", 9,
                     "A1 | I2.1 | I3.1 | I2.1 | I3.1 | / | I2.1 | I3.1 | I2.1 | I3.1 | stop:end"},
        SequenceCase{"RevertToLastOfTwoGroups", "((A1),(I2),'x')", 3,
                     "A1 | I2.1 | lit:x | / | I2.1 | lit:x | stop:end"},
        SequenceCase{"GroupWithoutCountOnce", "(2('a'),('b'))", 0, "lit:a | lit:a | lit:b | stop:end"},
        SequenceCase{"ColonStopsWithoutItems", "(I2,:,' x')", 1, "I2.1 | stop::"},
        SequenceCase{"ColonPassedWithItems", "(I2,:,' x')", 2, "I2.1 | lit: x | / | I2.1 | stop::"},
        // The end of the statement performs what follows the last item.
        SequenceCase{"TrailingLiteralsAndSlash", "(I2,' a',/,' b',I3)", 1, "I2.1 | lit: a | / | lit: b | stop:I3.1"},
        SequenceCase{"OnlyLiterals", "('ab''c',\"d\",2Hef)", 0, "lit:ab'c | lit:d | lit:ef | stop:end"},
        SequenceCase{"NoItemsStopsAtFirstData", "(I2,'x')", 0, "stop:I2.1"},
        SequenceCase{"SlashCount", "(I1,3/)", 1, "I1.1 | / | / | / | stop:end"},
        SequenceCase{"Positioning", "(T5,TL2,TR3,2X,X,I1)", 1, "T5 | TL2 | TR3 | TR2 | TR1 | I1.1 | stop:end"},
        // No data descriptor for the item: the caller raises its type error.
        SequenceCase{"NothingToRevertTo", "('x')", 1, "lit:x | none"},
        SequenceCase{"OnlyLiteralInRevertedGroup", "(I2,('x'))", 2, "I2.1 | lit:x | none"},
        // A reverted part without data descriptors would end records for ever.
        SequenceCase{"RevertedPartWithoutData", "(I2,(/))", 2, "I2.1 | / | / | / | none"},
        SequenceCase{"FormatWithoutData", "('a',/)", 1, "lit:a | / | none"},
        SequenceCase{"BinaryReverts", "(B8)", 2, "B8.1 | / | B8.1 | stop:end"},
        SequenceCase{"Variants", "(ES15.7,EN9.2E3,G10.3D3,E9.2D2,O,Q,2Z4.2)", 8,
                     "ES15.7 | EN9.2E3 | GD10.3E3 | ED9.2 | O0.1 | Q0.1 | Z4.2 | Z4.2 | stop:end"}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST(FormatInterpreter, ScaleAndSignHoldToTheEndOfTheStatement) {
  FormatProgram program = rt::compile_format("(-2P,SP,F6.2,SS,F6.2,1PE9.2)", -1);
  FormatState state;
  RecordingSink sink;
  state.current.scale = 7;  // left over from an earlier statement
  state.current.plus_sign = 1;
  rt::begin_format(state, program, false);
  EXPECT_EQ(state.current.scale, 0);
  EXPECT_EQ(state.current.plus_sign, 0);

  struct Expected {
    uint8_t form;
    int32_t scale;
    uint8_t plus_sign;
  };
  for (const Expected& e : {Expected{rt::kFormF, -2, 1}, Expected{rt::kFormF, -2, 0}, Expected{rt::kFormE, 1, 0}}) {
    rt::next_data_descriptor(state, sink, true);
    EXPECT_EQ(state.current.form, e.form);
    EXPECT_EQ(state.current.scale, e.scale);
    EXPECT_EQ(state.current.plus_sign, e.plus_sign);
  }
  EXPECT_TRUE(sink.log.empty());
}

TEST(FormatInterpreter, BlankModeStartsFromTheUnitAndFollowsBNAndBZ) {
  FormatProgram program = rt::compile_format("(I2,BN,I2,BZ)", -1);
  FormatState state;
  RecordingSink sink;
  rt::begin_format(state, program, true);
  rt::next_data_descriptor(state, sink, true);
  EXPECT_TRUE(state.blank_zero);
  rt::next_data_descriptor(state, sink, true);
  EXPECT_FALSE(state.blank_zero);
  rt::next_data_descriptor(state, sink, false);
  EXPECT_TRUE(state.blank_zero);
}

TEST(FormatInterpreter, DollarCountsOnlyAfterTheLastItem) {
  struct Case {
    const char* format;
    int items;
    bool no_record_end;
  };
  for (const Case& c : {Case{"(' Unesite broj: ',$)", 0, true}, Case{"(I2,$)", 1, true}, Case{"($,I2)", 1, false},
                        Case{"(I2,:,$)", 1, false}}) {
    FormatState state;
    run(c.format, c.items, &state);
    EXPECT_EQ(state.no_record_end, c.no_record_end) << c.format;
  }
}

TEST(FormatInterpreter, UnknownErrorNumberIsIgnored) {
  // I2, then an error element with 985, which no table row names.
  FormatProgram program = raw_program({0x48, 0x02, 0x1F, 0xD9, 0x03});
  EXPECT_EQ(run_program(program, 1), "I2.1 | stop:end");
  EXPECT_EQ(run_program(program, 2), "I2.1 | none");
}

// Programs come only from the compiler, but whatever bytes one holds the
// interpreter stays inside them (the sanitizer build checks the reads).
TEST(FormatInterpreter, TruncatedProgramsAreReadWithinBounds) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* expected;
  };
  const Case cases[] = {
      {"Empty", {}, "none"},
      {"MissingOperand", {0x48}, "I0.1 | none"},
      {"TruncatedEscape", {0x48, 0x7F, 0x10, 0x00}, "I0.1 | none"},
      {"LiteralLongerThanProgram", {0x22, 0x05, 'a'}, "lit:a | none"},
      {"TruncatedDistance", {0x46, 0x01, 0x1E, 0x05}, "A1 | none"},
      {"DistanceBeforeStart", {0x46, 0x01, 0x1E, 0x09, 0x00}, "A1 | none"},
      {"StrayGroupEnd", {0x1A, 0x46, 0x01, 0x1E, 0x03, 0x00}, "A1 | / | A1"},
      {"UnusedOpcode", {0x04, 0x46, 0x01}, "A1 | none"},
  };
  for (const Case& c : cases) {
    FormatProgram program = raw_program(c.bytes);
    EXPECT_EQ(run_program(program, 2).substr(0, std::strlen(c.expected)), c.expected) << c.name;
  }
}

// G takes its form from the item; width and digits stay as written.
TEST(ResolveForItem, GByItemType) {
  struct Case {
    ItemType type;
    uint8_t form;
  };
  const Case cases[] = {
      {ItemType::Int1, rt::kFormI},     {ItemType::Int2, rt::kFormI},      {ItemType::Int4, rt::kFormI},
      {ItemType::Log1, rt::kFormL},     {ItemType::Log2, rt::kFormL},      {ItemType::Log4, rt::kFormL},
      {ItemType::Char, rt::kFormA},     {ItemType::Real4, rt::kFormG},     {ItemType::Real8, rt::kFormG},
      {ItemType::Complex8, rt::kFormG}, {ItemType::Complex16, rt::kFormG},
  };
  for (const Case& c : cases) {
    EditDescriptor d;
    d.form = rt::kFormG;
    d.width = 10;
    d.digits = 3;
    rt::resolve_for_item(d, c.type);
    EXPECT_EQ(d.form, c.form) << static_cast<int>(c.type);
    EXPECT_EQ(d.derived, 1);
    EXPECT_EQ(d.width, 10);
    EXPECT_EQ(d.digits, 3);
  }
}

TEST(ResolveForItem, RepeatedGIsChosenAnewAndOtherFormsStay) {
  FormatProgram program = rt::compile_format("(3G10.3D3,F6.2)", -1);
  FormatState state;
  RecordingSink sink;
  rt::begin_format(state, program, false);
  const ItemType items[] = {ItemType::Int4, ItemType::Real8, ItemType::Char};
  const uint8_t forms[] = {rt::kFormI, rt::kFormG, rt::kFormA};
  for (int i = 0; i < 3; ++i) {
    rt::next_data_descriptor(state, sink, true);
    rt::resolve_for_item(state.current, items[i]);
    EXPECT_EQ(state.current.form, forms[i]) << i;
    EXPECT_EQ(state.current.form_variant, rt::kVariantGD);
    EXPECT_EQ(state.current.width, 10);
    EXPECT_EQ(state.current.digits, 3);
  }
  // F meets an integer item unchanged: the editor raises the type error.
  rt::next_data_descriptor(state, sink, true);
  rt::resolve_for_item(state.current, ItemType::Int4);
  EXPECT_EQ(state.current.form, rt::kFormF);
  EXPECT_EQ(state.current.derived, 0);
}

TEST(FormatErrorCode, TableOfPlantedNumbers) {
  const std::pair<uint16_t, int32_t> rows[] = {
      {970, 6970}, {971, 6971}, {972, 6972}, {980, 6980}, {981, 6981}, {982, 6982}, {983, 6983},
      {984, 6984}, {986, 6986}, {987, 6987}, {988, 6988}, {989, 6989}, {990, 6990}, {991, 6991},
      {992, 6992}, {996, 6990}, {997, 6990}, {998, 6990}, {985, 0},    {0, 0},      {999, 0},
  };
  for (const auto& [number, code] : rows) EXPECT_EQ(rt::format_error_code(number), code) << number;
}

// Raised errors, with the statement handling them so the raise abandons the
// statement instead of ending the process.
class RaisedErrors : public ::testing::Test {
 protected:
  void TearDown() override { rt::clear_statement_flags(); }

  // The status the statement gets, or 0 when nothing was raised; the log of
  // what was performed before is kept in `log`.
  int32_t status_of(const FormatProgram& program, int items) {
    rt::RecoveryPoint recovery;
    rt::g_errors.error_handling_requested = true;
    FormatState state;
    RecordingSink sink;
    rt::begin_format(state, program, false);
    int32_t status = 0;
    try {
      for (int i = 0; i < items; ++i) {
        rt::next_data_descriptor(state, sink, true);
        sink.log.push_back(describe(state.current));
      }
      rt::next_data_descriptor(state, sink, false);
    } catch (const rt::StatementAbandoned& abandoned) {
      status = abandoned.status;
    }
    log = sink.joined();
    return status;
  }

  int32_t status_of(const char* format, int items) {
    FormatProgram program = rt::compile_format(format, -1);
    return status_of(program, items);
  }

  std::string log;
};

TEST_F(RaisedErrors, EachPlantedErrorRaisesItsCode) {
  struct Case {
    const char* format;
    int32_t code;
  };
  const Case cases[] = {
      {"I5", 6981},     {"(I5.6)", 6990},  {"(O2.3)", 6990},        {"(B2.3)", 6990},
      {"(Z2.3)", 6990}, {"(ES5.6)", 6971}, {"(ES9.2E0)", 6972},     {"(L)", 6980},
      {"(T0)", 6982},   {"(2:)", 6983},    {"(P)", 6984},           {"(F9)", 6987},
      {"('abc", 6988},  {"(#)", 6989},     {"(I9999999999)", 6991}, {"((((((((((((((((((I1))))))))))))))))))", 6986},
  };
  for (const Case& c : cases) EXPECT_EQ(status_of(c.format, 1), c.code) << c.format;
}

TEST_F(RaisedErrors, RaisedOnlyWhenReached) {
  // The colon stops the statement before the error.
  EXPECT_EQ(status_of("(I2,:,I5.6)", 1), 0);
  EXPECT_EQ(log, "I2.1");
  // With a second item the interpreter gets there.
  EXPECT_EQ(status_of("(I2,:,I5.6)", 2), 6990);
  EXPECT_EQ(log, "I2.1");
  // Without the colon, performing the trailing descriptors reaches it;
  // the literal before it is performed first.
  EXPECT_EQ(status_of("(I2,'x',I5.6)", 1), 6990);
  EXPECT_EQ(log, "I2.1 | lit:x");
}

// ^ compiles, but no statement can supply the value: reaching one is 6980.
TEST_F(RaisedErrors, SuppliedValueCannotBeHad) {
  EXPECT_EQ(status_of("(A^)", 1), 6980);
  EXPECT_EQ(status_of("(^I3)", 1), 6980);
  EXPECT_EQ(status_of("(I1,^X)", 1), 6980);
  EXPECT_EQ(status_of("(I1,^/)", 1), 6980);
  // A data descriptor after the last item is not used, so its value is not needed.
  EXPECT_EQ(status_of("(I1,A^)", 1), 0);
  // A large negative scale factor is a scale factor, not a supplied value.
  EXPECT_EQ(status_of("(-500P,F9.2)", 1), 0);
}

TEST_F(RaisedErrors, GroupStackNeverOverflows) {
  FormatProgram program = raw_program(std::vector<uint8_t>(17, 0x0E));
  EXPECT_EQ(status_of(program, 1), 6986);
}

TEST(FormatInterpreterDeathTest, UnhandledFormatErrorEndsTheProcess) {
  EXPECT_EXIT(run("(I5.6)", 1), ::testing::ExitedWithCode(1), "run-time error F6990");
}

}  // namespace
