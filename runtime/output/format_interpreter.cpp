// The format interpreter: steps through a compiled format, performs the
// control descriptors and stops at each data descriptor.
#include "output/format_interpreter.h"

#include "errors/raise.h"
#include "output/format_bytes.h"

namespace rt {
namespace {

constexpr int32_t kIntegerExpected = 6980;
constexpr int32_t kNestingLimit = 6986;

struct FormatErrorRow {
  uint16_t format_error;
  int32_t code;
};

// Planted format errors and the run-time errors they raise; the m > w
// errors of O, B and Z share the message of I.
constexpr FormatErrorRow kFormatErrorRows[] = {
    {970, 6970}, {971, 6971}, {972, 6972}, {980, 6980}, {981, 6981}, {982, 6982}, {983, 6983}, {984, 6984}, {986, 6986},
    {987, 6987}, {988, 6988}, {989, 6989}, {990, 6990}, {991, 6991}, {992, 6992}, {996, 6990}, {997, 6990}, {998, 6990},
};

// An operand below -120 stands for a value supplied with the statement.
// The statement interface has no way to pass such values, so reaching one
// can only mean the format needs a number it cannot get.
constexpr bool is_supplied_value(int32_t operand) { return operand < -kOperandSmallLimit; }

constexpr bool is_data_opcode(uint8_t opcode) {
  switch (opcode) {
    case kFormA:
    case kFormL:
    case kFormI:
    case kFormD:
    case kFormE:
    case kFormF:
    case kFormG:
    case kFormZ:
    case kFormExtended:
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t format_error_code(uint16_t format_error) {
  for (const FormatErrorRow& row : kFormatErrorRows) {
    if (row.format_error == format_error) return row.code;
  }
  return 0;
}

void walk_format(FormatState& state, FormatSink& sink, bool items_remain) {
  EditDescriptor& d = state.current;
  ProgramReader in(state.program->data(), state.program->size(), state.position);
  for (;;) {
    const int32_t element_start = in.position();
    if (in.at_end()) {
      // Every program ends in an end or error element; running off the
      // bytes anyway behaves as an end that does not revert.
      state.position = element_start;
      d.form = kFormEnd;
      d.form_variant = kVariantNone;
      d.repeat = 0;
      return;
    }

    const uint8_t op = in.byte();
    const uint8_t opcode = op & kOpcodeMask;
    const uint8_t variant = opcode == kFormExtended ? in.byte() : static_cast<uint8_t>(kVariantNone);
    start_element(d, variant == kVariantGD ? static_cast<uint8_t>(kFormG) : opcode, variant);
    const bool has_count = (op & kOpcodeHasCount) != 0;
    if (has_count) d.repeat = in.operand();
    const int further = op >> kOperandCountShift;
    if (further >= 1) d.width = in.operand();
    if (further >= 2) d.digits = in.operand();
    if (further >= 3) d.exponent_digits = in.operand();
    // The count of P is the scale factor, which may be any negative number.
    // A data descriptor met after the last item is not used, so a value it
    // would need does not matter.
    if (((opcode != kFormScale && is_supplied_value(d.repeat)) || is_supplied_value(d.width)) &&
        (items_remain || !is_data_opcode(opcode))) {
      state.position = element_start;
      raise_statement_error(kIntegerExpected);
    }

    switch (opcode) {
      case kFormLiteral: {
        const char* text = reinterpret_cast<const char*>(in.here());
        const int32_t count = in.skip(d.repeat);
        d.repeat = 0;
        state.position = in.position();
        sink.format_literal(text, count);
        break;
      }
      case kFormScale:
        d.scale = d.repeat;
        d.repeat = 0;
        break;
      case kFormGroup: {
        if (state.group_top + 1 >= kMaxFormatGroupDepth) raise_statement_error(kNestingLimit);
        state.groups[++state.group_top] = FormatGroup{in.position(), has_count ? d.repeat : 1};
        d.repeat = 0;
        break;
      }
      case kFormGroupEnd:
        if (state.group_top >= 0) {
          FormatGroup& group = state.groups[state.group_top];
          if (--group.remaining >= 1) {
            in.seek(group.start);
          } else {
            --state.group_top;
          }
        }
        break;
      case kFormSlash: {
        const int32_t count = has_count ? d.repeat : 1;
        d.repeat = 0;
        state.position = in.position();
        for (int32_t i = 0; i < count; ++i) sink.format_end_record();
        break;
      }
      case kFormColon:
        if (!items_remain) {
          state.position = in.position();
          return;
        }
        break;
      case kFormSignPlus:
        d.plus_sign = 1;
        break;
      case kFormSignDefault:
        d.plus_sign = 0;
        break;
      case kFormBlankNull:
        state.blank_zero = false;
        break;
      case kFormBlankZero:
        state.blank_zero = true;
        break;
      case kFormDollar:
        if (!items_remain) state.no_record_end = true;
        break;
      case kFormT:
      case kFormTL:
      case kFormTR:
        state.position = in.position();
        sink.format_position(opcode, d.width);
        break;
      case kFormEnd: {
        int64_t distance = in.u16();
        if (distance == kDistanceEscape) distance = in.u32();
        const int64_t target = static_cast<int64_t>(element_start) + 1 - distance;
        // Without items there is nothing to revert for. With distance 0 the
        // format has no data descriptor to revert to, and a reverted part
        // that handed out none would only end records for ever: either way
        // the item meets the end element.
        if (!items_remain || distance == 0 || !state.data_since_reversion || target < 0) {
          state.position = element_start;
          return;
        }
        state.position = in.position();
        sink.format_end_record();
        in.seek(static_cast<int32_t>(target));
        state.group_top = -1;
        state.data_since_reversion = false;
        break;
      }
      case kFormError: {
        const int32_t code = format_error_code(in.u16());
        if (code != 0) {
          state.position = element_start;
          raise_statement_error(code);
        }
        break;
      }
      default:
        if (is_data_opcode(opcode)) {
          state.position = in.position();
          if (items_remain) {
            state.data_since_reversion = true;
            state.program->keep_decoded({element_start, state.position, d.repeat, d.width, d.digits, d.exponent_digits,
                                         d.form, d.form_variant});
          }
          return;
        }
        // No other opcode is ever compiled; skip it.
        break;
    }
  }
}

void resolve_general_form(EditDescriptor& descriptor, ItemType type) {
  descriptor.derived = 1;
  if (is_integer(type)) {
    descriptor.form = kFormI;
  } else if (is_logical(type)) {
    descriptor.form = kFormL;
  } else if (type == ItemType::Char) {
    descriptor.form = kFormA;
  } else {
    descriptor.form = kFormG;
  }
}

}  // namespace rt
