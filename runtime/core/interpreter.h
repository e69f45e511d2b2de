// The statement interpreter: decodes a statement descriptor, selects and
// prepares the unit and runs the engine of the statement's form.
#pragma once
#include <cstdint>

#include "core/descriptor.h"
#include "core/item.h"
#include "units/unit.h"

namespace rt {

struct FormatProgram;

// An engine takes the start flag: true begins the statement, false resumes it.
using Engine = void (*)(bool start);

constexpr int32_t kNoRecordNumber = INT32_MIN;

struct InterpreterState {
  DescriptorCursor cursor;
  UnitEntry* unit = nullptr;
  Engine engine = nullptr;
  const FormatProgram* format = nullptr;
  int32_t record_number = kNoRecordNumber;
  int32_t* size_variable = nullptr;
};

extern constinit InterpreterState g_interp;

// What the engine finds at the descriptor cursor.
enum class DescriptorEntry { Item, Pause, End };

// Decodes the item entry whose tag byte has just been read: advances the
// cursor past the entry and fills `item`. Inline: every item takes it.
inline void decode_item(uint8_t tag, ItemRef& item) {
  DescriptorCursor& cursor = g_interp.cursor;
  item.type = static_cast<ItemType>((tag >> 2) & 0x0F);
  item.count = 1;
  if (item.type == ItemType::Char) {
    item.address = cursor.address();
    uint8_t length_byte = cursor.u8();
    item.element_size = (length_byte >> 4) == 4 ? cursor.get<int16_t>() : cursor.get<int32_t>();
    if (item.element_size < 0) item.element_size = 0;
  } else {
    if ((tag & kTagInline) != 0) {
      item.address = const_cast<uint8_t*>(cursor.position());
      cursor.skip(inline_value_size(item.type));
    } else {
      item.address = cursor.address();
    }
    item.element_size = element_size(item.type);
  }
  if ((tag & kTagCount) != 0) {
    int32_t count = cursor.u8();
    if (count > 0) item.count = count;
  }
}

// Reads the next marker or item entry; for an item fills `item`. Inline:
// the engines call it for every entry.
inline DescriptorEntry next_entry(ItemRef& item) {
  const uint8_t tag = g_interp.cursor.u8();
  if (tag == kMarkerEnd) return DescriptorEntry::End;
  if (tag == kMarkerPause) return DescriptorEntry::Pause;
  decode_item(tag, item);
  return DescriptorEntry::Item;
}

// The loop every engine runs: each item entry goes to on_item, the end
// marker to on_end; at the pause marker it returns, and the engine keeps its
// state for the call that resumes the statement.
template <typename OnItem, typename OnEnd>
inline void run_entries(OnItem on_item, OnEnd on_end) {
  ItemRef item;
  for (;;) {
    switch (next_entry(item)) {
      case DescriptorEntry::Item:
        on_item(item);
        break;
      case DescriptorEntry::Pause:
        return;
      case DescriptorEntry::End:
        on_end();
        return;
    }
  }
}

// The interpreter entry points used by the statement calls; each returns the
// statement status.
int32_t run_write(const uint8_t* descriptor);
int32_t start_read(const uint8_t* descriptor);
int32_t resume_read(const uint8_t* descriptor, int32_t statement_status);

}  // namespace rt
