// The compact form of the message catalogue and the walk that expands one
// entry from it. The walk is constexpr so the builder can check every entry
// at compile time with the same code the library runs.
//
// Three read-only tables:
// - words: every distinct word once, concatenated; a word's first byte has
//   its high bit set, so a word ends where the next marked byte begins.
// - sequence: 16-bit items. 0x8000 ends an entry; 0x9nnn continues with the
//   items from index nnn (a tail shared with an earlier message) and also
//   ends the entry; 0xA000, 0xC000, 0xD000 are the placeholders %s, %d, %c;
//   any other value is the byte offset of a word. Entry k begins right after
//   the k-th end marker.
// - codes: one per entry, the code minus 6000.
#pragma once
#include <cstdint>

namespace rt {

constexpr uint16_t kEntryEnd = 0x8000;
constexpr uint16_t kTailTag = 0x9000;
constexpr uint16_t kTagMask = 0xF000;
constexpr uint16_t kTailIndexMask = 0x0FFF;
constexpr uint16_t kStringPlaceholder = 0xA000;
constexpr uint16_t kIntPlaceholder = 0xC000;
constexpr uint16_t kCharPlaceholder = 0xD000;
constexpr uint8_t kWordStart = 0x80;
constexpr int32_t kCodeBase = 6000;

struct CompactCatalogue {
  const uint8_t* words;
  int32_t word_bytes;
  const uint16_t* sequence;
  int32_t sequence_length;
  const int32_t* codes;  // code - 6000, one per entry
  int32_t entry_count;
};

// The library's tables (defined with the compile-time builder).
const CompactCatalogue& compact_catalogue();

constexpr bool is_entry_end(uint16_t item) { return item == kEntryEnd || (item & kTagMask) == kTailTag; }

constexpr bool is_placeholder(uint16_t item) {
  return item == kStringPlaceholder || item == kIntPlaceholder || item == kCharPlaceholder;
}

// The conversion letter of a placeholder item: 's', 'd' or 'c'.
constexpr char placeholder_letter(uint16_t item) {
  return item == kStringPlaceholder ? 's' : item == kIntPlaceholder ? 'd' : 'c';
}

// Index of the first sequence item of entry `index`, or -1 when the table
// has fewer entries.
constexpr int32_t entry_start(const CompactCatalogue& c, int32_t index) {
  if (index < 0) return -1;
  int32_t pos = 0;
  for (int32_t ends = 0; ends < index; ++pos) {
    if (pos >= c.sequence_length) return -1;
    if (is_entry_end(c.sequence[pos])) ++ends;
  }
  return pos < c.sequence_length ? pos : -1;
}

// Expands entry `index` into sink: sink.put(char) for each character of the
// text, sink.placeholder(item) for each %s/%d/%c. Items are joined with one
// blank, except that a word beginning with "," or a blank is attached to the
// item before it; nothing follows the last item. Returns false for an index
// outside the table.
template <typename Sink>
constexpr bool walk_entry(const CompactCatalogue& c, int32_t index, Sink& sink) {
  int32_t pos = entry_start(c, index);
  if (pos < 0) return false;
  bool first = true;
  for (;;) {
    uint16_t item = c.sequence[pos];
    if (item == kEntryEnd) return true;
    if ((item & kTagMask) == kTailTag) {
      pos = item & kTailIndexMask;
      continue;
    }
    ++pos;
    if (is_placeholder(item)) {
      if (!first) sink.put(' ');
      sink.placeholder(item);
    } else {
      char lead = static_cast<char>(c.words[item] & ~kWordStart);
      if (!first && lead != ',' && lead != ' ') sink.put(' ');
      sink.put(lead);
      for (int32_t i = item + 1; i < c.word_bytes && (c.words[i] & kWordStart) == 0; ++i)
        sink.put(static_cast<char>(c.words[i]));
    }
    first = false;
  }
}

}  // namespace rt
