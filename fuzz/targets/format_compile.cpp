// The format compiler alone: arbitrary bytes of exact length are compiled,
// and the program is walked by the interpreter against a recording sink for
// a number of items of the types the first byte chooses. Planted format
// errors come back as statuses through a recovery point.
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/item.h"
#include "errors/error_state.h"
#include "errors/raise.h"
#include "harness.h"
#include "output/format_interpreter.h"
#include "output/format_program.h"

namespace {

constexpr rt::ItemType kTypes[] = {rt::ItemType::Int4,  rt::ItemType::Real8,    rt::ItemType::Char,
                                   rt::ItemType::Log4,  rt::ItemType::Complex8, rt::ItemType::Int1,
                                   rt::ItemType::Real4, rt::ItemType::Complex16};

// Thrown by the sink when a walk has done enough: "(999999999(/))" asks for
// that many records, which is the format's meaning, not a fault.
struct WorkDone {};
constexpr int64_t kWorkBudget = 200000;

// Counts what the interpreter asks of the record layer and touches every
// literal byte, so a literal that runs past the program shows.
class RecordingSink final : public rt::FormatSink {
 public:
  uint64_t literal_sum = 0;
  int64_t actions = 0;

  void format_literal(const char* text, int32_t count) override {
    if (count < 0) fuzz::fail("a literal of negative length");
    for (int32_t i = 0; i < count; ++i) literal_sum += static_cast<unsigned char>(text[i]);
    spend();
  }
  void format_end_record() override { spend(); }
  void format_position(uint8_t form, int32_t) override {
    if (form != rt::kFormT && form != rt::kFormTL && form != rt::kFormTR) fuzz::fail("an unknown positioning");
    spend();
  }

 private:
  void spend() {
    if (++actions > kWorkBudget) throw WorkDone{};
  }
};

// Walks the program for `items` items and then the end of the statement.
// Returns the status a planted error raised, or 0.
int32_t walk(const rt::FormatProgram& program, int items, uint8_t type_bits) {
  rt::clear_statement_flags();
  rt::g_errors.statement_kind = rt::StatementKind::Write;
  rt::g_errors.error_handling_requested = true;
  rt::RecoveryPoint point;
  try {
    rt::FormatState state;
    RecordingSink sink;
    rt::begin_format(state, program, (type_bits & 1) != 0);
    for (int i = 0; i < items; ++i) {
      rt::next_data_descriptor(state, sink, true);
      if (state.current.form == rt::kFormEnd) return 0;
      const rt::ItemType type = kTypes[(type_bits + i) % (sizeof kTypes / sizeof kTypes[0])];
      rt::resolve_for_item(state.current, type);
      if (state.position < 0 || state.position > program.size()) fuzz::fail("the interpreter left the program");
    }
    rt::next_data_descriptor(state, sink, false);
  } catch (const rt::StatementAbandoned& abandoned) {
    return abandoned.status;
  } catch (const WorkDone&) {
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialize("format_compile");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = data[0];
  const size_t length = size - 1;
  std::unique_ptr<char[]> text(new char[length]);
  if (length > 0) std::memcpy(text.get(), data + 1, length);
  {
    fuzz::TrapWindow traps;
    try {
      const rt::FormatProgram program = rt::compile_format(text.get(), static_cast<int32_t>(length));
      // Compiling is a pure function of the text.
      const rt::FormatProgram again = rt::compile_format(text.get(), static_cast<int32_t>(length));
      if (again.size() != program.size() || std::memcmp(again.data(), program.data(), program.size()) != 0) {
        fuzz::fail("two compilations of one text differ");
      }
      // A group of a huge count around descriptors that do not reach the
      // sink (BN, SP, kP) spins without spending the budget: skipped.
      if (fuzz::format_repeats_bounded(std::string(text.get(), length), 1000000)) {
        walk(program, control & 0x3F, control >> 3);
        walk(program, 0, 0);
      }
    } catch (const fuzz::ReportEscape&) {
      fuzz::fail("the format machinery printed a report under a handling statement");
    }
  }
  fuzz::reset_library_state();
  return 0;
}
