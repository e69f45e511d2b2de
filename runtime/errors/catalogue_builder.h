// Builds the compact catalogue tables from the readable texts at compile
// time, so the binary holds only the compact tables.
//
// Each text is cut into words at blanks; a trailing "," is split off as a
// word of its own (it is attached again without a blank on expansion). Every
// distinct word is stored once. A message whose trailing run of items equals
// what an earlier message already stores from some index onwards ends with a
// jump to that index instead of repeating it: the longest such tail is used,
// which covers the families of "... out of range", "... not consistent with
// OPEN options" and "illegal ... value".
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "errors/catalogue.h"
#include "errors/catalogue_encoding.h"
#include "errors/catalogue_texts.h"

namespace rt {

// Working capacities of the builder; the final tables are cut to size.
// Plain arrays and hashed look-ups keep the constant evaluation well inside
// the compiler's default operation limit.
constexpr int32_t kBuildWordBytes = 4096;
constexpr int32_t kBuildWordCount = 1024;
constexpr int32_t kWordHashSlots = 2048;  // a power of two, above twice the word count
constexpr int32_t kBuildSequence = 4096;
constexpr int32_t kMaxItemsPerMessage = 32;
// Chains of sequence positions by item: word offsets, then the placeholders.
constexpr int32_t kItemKeys = kBuildWordBytes + 3;

struct CatalogueBuild {
  uint8_t words[kBuildWordBytes] = {};
  int32_t word_bytes = 0;
  int32_t word_offsets[kBuildWordCount] = {};
  int32_t word_lengths[kBuildWordCount] = {};
  int32_t word_count = 0;
  int32_t word_slots[kWordHashSlots] = {};  // word number + 1, 0 when free

  uint16_t sequence[kBuildSequence] = {};
  int32_t sequence_length = 0;
  // Items read from each index up to the end of its message, jumps followed.
  int32_t tail_length[kBuildSequence] = {};
  // The positions holding each item, newest first (-1 ends a chain).
  int32_t first_position[kItemKeys] = {};
  int32_t next_position[kBuildSequence] = {};

  int32_t codes[kCatalogueSize] = {};

  constexpr CatalogueBuild() {
    for (int32_t& head : first_position) head = -1;
  }

  constexpr bool word_equals(int32_t w, std::string_view word) const {
    if (word_lengths[w] != static_cast<int32_t>(word.size())) return false;
    if ((words[word_offsets[w]] & ~kWordStart) != static_cast<uint8_t>(word[0])) return false;
    for (int32_t i = 1; i < word_lengths[w]; ++i)
      if (words[word_offsets[w] + i] != static_cast<uint8_t>(word[i])) return false;
    return true;
  }

  // The offset of a word, stored on first use.
  constexpr uint16_t word_item(std::string_view word) {
    uint32_t hash = 2166136261u;
    for (char ch : word) hash = (hash ^ static_cast<uint8_t>(ch)) * 16777619u;
    int32_t slot = static_cast<int32_t>(hash & (kWordHashSlots - 1));
    for (; word_slots[slot] != 0; slot = (slot + 1) & (kWordHashSlots - 1))
      if (word_equals(word_slots[slot] - 1, word)) return static_cast<uint16_t>(word_offsets[word_slots[slot] - 1]);

    if (word_count == kBuildWordCount || word_bytes + static_cast<int32_t>(word.size()) > kBuildWordBytes)
      throw "catalogue builder: word list capacity exceeded";
    for (char ch : word)
      if (static_cast<uint8_t>(ch) >= kWordStart || ch == '%')
        throw "catalogue builder: a text has a non-ASCII byte or a stray %";
    word_slots[slot] = word_count + 1;
    word_offsets[word_count] = word_bytes;
    word_lengths[word_count] = static_cast<int32_t>(word.size());
    ++word_count;
    for (size_t i = 0; i < word.size(); ++i)
      words[word_bytes + i] = static_cast<uint8_t>(static_cast<uint8_t>(word[i]) | (i == 0 ? kWordStart : 0));
    uint16_t offset = static_cast<uint16_t>(word_bytes);
    word_bytes += static_cast<int32_t>(word.size());
    return offset;
  }

  static constexpr int32_t item_key(uint16_t item) {
    switch (item) {
      case kStringPlaceholder:
        return kBuildWordBytes;
      case kIntPlaceholder:
        return kBuildWordBytes + 1;
      case kCharPlaceholder:
        return kBuildWordBytes + 2;
      default:
        return item;
    }
  }

  // Whether reading from `pos` (following jumps) yields exactly `items`
  // and then ends.
  constexpr bool stores_tail(int32_t pos, const uint16_t* items, int32_t count) const {
    for (int32_t i = 0;; ++pos) {
      uint16_t item = sequence[pos];
      if ((item & kTagMask) == kTailTag) {
        pos = (item & kTailIndexMask) - 1;
        continue;
      }
      if (item == kEntryEnd) return i == count;
      if (i == count || item != items[i]) return false;
      ++i;
    }
  }

  constexpr void push(uint16_t item) {
    if (sequence_length == kBuildSequence) throw "catalogue builder: sequence capacity exceeded";
    if (!is_entry_end(item)) {
      next_position[sequence_length] = first_position[item_key(item)];
      first_position[item_key(item)] = sequence_length;
    }
    sequence[sequence_length++] = item;
  }

  // The stored index whose reading yields exactly items[keep..count), or -1.
  constexpr int32_t find_tail(const uint16_t* items, int32_t keep, int32_t count) const {
    for (int32_t pos = first_position[item_key(items[keep])]; pos >= 0; pos = next_position[pos]) {
      if (pos <= kTailIndexMask && tail_length[pos] == count - keep && stores_tail(pos, items + keep, count - keep))
        return pos;
    }
    return -1;
  }

  constexpr void add_message(std::string_view text) {
    uint16_t items[kMaxItemsPerMessage] = {};
    int32_t count = 0;
    while (!text.empty()) {
      size_t blank = text.find(' ');
      std::string_view token = text.substr(0, blank);
      text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
      if (token.empty()) throw "catalogue builder: a text has a leading, trailing or double blank";
      bool comma = token.size() > 1 && token.back() == ',';
      if (comma) token.remove_suffix(1);
      if (count + 2 > kMaxItemsPerMessage) throw "catalogue builder: message too long";
      if (token == "%s")
        items[count++] = kStringPlaceholder;
      else if (token == "%d")
        items[count++] = kIntPlaceholder;
      else if (token == "%c")
        items[count++] = kCharPlaceholder;
      else
        items[count++] = word_item(token);
      if (comma) items[count++] = word_item(",");
    }
    if (count == 0) throw "catalogue builder: empty message";

    // The longest stored tail wins; the items in front of it are stored here.
    int32_t keep = 0;
    int32_t tail = -1;
    while (keep < count && (tail = find_tail(items, keep, count)) < 0) ++keep;

    int32_t first = sequence_length;
    for (int32_t i = 0; i < keep; ++i) push(items[i]);
    push(tail >= 0 ? static_cast<uint16_t>(kTailTag | tail) : kEntryEnd);
    int32_t rest = tail >= 0 ? tail_length[tail] : 0;
    for (int32_t pos = sequence_length - 2; pos >= first; --pos) tail_length[pos] = ++rest;
  }
};

consteval CatalogueBuild build_catalogue() {
  CatalogueBuild build;
  auto texts = catalogue_texts();
  for (int32_t k = 0; k < kCatalogueSize; ++k) {
    for (int32_t j = 0; j < k; ++j)
      if (texts[j].code == texts[k].code) throw "catalogue builder: duplicate code";
    if (texts[k].code < kCodeBase + 96 || texts[k].code > kCodeBase + 999)
      throw "catalogue builder: code outside 6096..6999";
    build.codes[k] = texts[k].code - kCodeBase;
    build.add_message(texts[k].text);
  }
  if (build.word_bytes > kEntryEnd) throw "catalogue builder: word offsets collide with markers";
  return build;
}

// Collects an expansion with its placeholders as %d %s %c, for the check.
struct TemplateCollector {
  std::array<char, 256> text{};
  int32_t length = 0;
  constexpr void put(char ch) {
    if (length == static_cast<int32_t>(text.size())) throw "catalogue check: expansion too long";
    text[length++] = ch;
  }
  constexpr void placeholder(uint16_t item) {
    put('%');
    put(placeholder_letter(item));
  }
};

// True when every entry of c expands to its readable text and has its code.
consteval bool expands_to_texts(const CompactCatalogue& c) {
  auto texts = catalogue_texts();
  if (c.entry_count != kCatalogueSize) return false;
  for (int32_t k = 0; k < kCatalogueSize; ++k) {
    TemplateCollector out;
    if (!walk_entry(c, k, out)) return false;
    if (std::string_view(out.text.data(), out.length) != texts[k].text) return false;
    if (c.codes[k] + kCodeBase != texts[k].code) return false;
  }
  // Nothing may follow the last entry.
  return entry_start(c, kCatalogueSize) == -1;
}

}  // namespace rt
