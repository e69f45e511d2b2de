// The format interpreter, shared by formatted output and formatted input.
//
// It walks a FormatProgram, performs the control descriptors it meets
// (through the statement's FormatSink) and stops at the next data edit
// descriptor, which it leaves in FormatState::current for the item editor.
#pragma once
#include <cstdint>

#include "core/fast_paths.h"
#include "core/item.h"
#include "output/edit_descriptor.h"
#include "output/format_program.h"

namespace rt {

// What a formatted statement's record layer does for the control
// descriptors. The two directions differ only here.
class FormatSink {
 public:
  // A literal: output appends the text; input raises 6509.
  virtual void format_literal(const char* text, int32_t count) = 0;
  // "/" (once per count) and the record end before a reversion.
  virtual void format_end_record() = 0;
  // kFormT, kFormTL or kFormTR with its column count (nX arrives as TR n).
  virtual void format_position(uint8_t form, int32_t n) = 0;

 protected:
  ~FormatSink() = default;
};

struct FormatGroup {
  int32_t start;      // program position just after the group's "("
  int32_t remaining;  // passes still to run, the current one included
};

// The interpreter's state for one statement. The program must stay where it
// is (not be moved) while the statement runs.
struct FormatState {
  const FormatProgram* program = nullptr;
  int32_t position = 0;
  int32_t group_top = -1;  // index of the innermost open group; -1: none
  FormatGroup groups[kMaxFormatGroupDepth] = {};
  EditDescriptor current;
  bool blank_zero = false;     // BZ in force (input)
  bool no_record_end = false;  // "$" met after the last item
  // A data descriptor was handed out since the statement began or the
  // format last reverted; reverting without one would loop for ever.
  bool data_since_reversion = false;
};

// Statement start: position 0, no group open, scale 0, plus sign clear,
// repeat 0, and the unit's default blank mode.
inline void begin_format(FormatState& state, const FormatProgram& program, bool blank_zero_default) {
  // A group's entry is written when the group opens and read only while it
  // is open, so the group stack is left as it is.
  state.program = &program;
  state.position = 0;
  state.group_top = -1;
  state.current = EditDescriptor{};
  state.blank_zero = blank_zero_default;
  state.no_record_end = false;
  state.data_since_reversion = false;
}

// The descriptor of a newly met element, before its operands: the defaults
// of w, d and e, no repeat count, not derived. The scale factor and the sign
// mode carry over.
inline void start_element(EditDescriptor& d, uint8_t form, uint8_t variant) {
  d.form = form;
  d.form_variant = variant;
  d.repeat = 0;
  d.width = 0;
  d.digits = 1;
  d.exponent_digits = 2;
  d.derived = 0;
}

// The walk through the program's elements, for next_data_descriptor.
void walk_format(FormatState& state, FormatSink& sink, bool items_remain);

// Advances to the descriptor for the next item, performing every control
// descriptor on the way. On return:
//  - items_remain true: state.current is the data descriptor to apply, or
//    its form is kFormEnd when the format offers none for the item (the
//    caller raises its type error);
//  - items_remain false (end of the statement): the trailing literals, "/"
//    and positioning have been performed, up to the next data descriptor, a
//    colon or the end of the format.
// A planted format error is raised here, when it is reached.
//
// Every item takes this step, so its commonest cases are inline: a repeated
// data descriptor applying again, a statement's end meeting the end element
// right after its last data descriptor (nothing to perform), and a data
// element that the program keeps decoded from an earlier walk. The last two
// are fast routes beside walk_format.
inline void next_data_descriptor(FormatState& state, FormatSink& sink, bool items_remain) {
  EditDescriptor& d = state.current;
  if (d.repeat > 1) {
    --d.repeat;
    return;
  }
  if (kFastPaths && !items_remain && state.position >= 0 && state.position < state.program->size() &&
      (state.program->data()[state.position] & kOpcodeMask) == kFormEnd) {
    start_element(d, kFormEnd, kVariantNone);
    return;
  }
  // A data element decoded before: the same descriptor, without the walk.
  if (kFastPaths && items_remain) {
    if (const DecodedDataElement* e = state.program->decoded_at(state.position)) {
      start_element(d, e->form, e->variant);
      d.repeat = e->repeat;
      d.width = e->width;
      d.digits = e->digits;
      d.exponent_digits = e->exponent_digits;
      state.position = e->next;
      state.data_since_reversion = true;
      return;
    }
  }
  walk_format(state, sink, items_remain);
}

// Chooses the form of a G descriptor for the item: G for real and complex,
// I for integers, L for logicals, A for characters (width and digits stay,
// so Gw.d edits an integer as Iw.d). Sets `derived`, so that a repeated G
// is chosen anew for each item. Other descriptors are left alone.
void resolve_general_form(EditDescriptor& descriptor, ItemType type);
inline void resolve_for_item(EditDescriptor& descriptor, ItemType type) {
  if (descriptor.form == kFormG || descriptor.derived != 0) resolve_general_form(descriptor, type);
}

// The run-time error raised for a planted format error number, or 0 for a
// number that is ignored.
int32_t format_error_code(uint16_t format_error);

}  // namespace rt
