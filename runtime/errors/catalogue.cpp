// The catalogue tables and the expansion of an entry into a message buffer.
#include "errors/catalogue.h"

#include <array>

#include "errors/catalogue_builder.h"
#include "errors/catalogue_encoding.h"

namespace rt {

namespace {

// The build runs only in constant evaluation (once to size the tables, once
// to fill them), so nothing but the compact tables reaches the binary.
struct TableSizes {
  int32_t word_bytes;
  int32_t sequence_length;
};

consteval TableSizes measure_tables() {
  CatalogueBuild build = build_catalogue();
  return {build.word_bytes, build.sequence_length};
}

constexpr TableSizes kSizes = measure_tables();

struct CatalogueTables {
  std::array<uint8_t, kSizes.word_bytes> words;
  std::array<uint16_t, kSizes.sequence_length> sequence;
  std::array<int32_t, kCatalogueSize> codes;
};

consteval CatalogueTables make_tables() {
  CatalogueBuild build = build_catalogue();
  CatalogueTables tables{};
  for (int32_t i = 0; i < kSizes.word_bytes; ++i) tables.words[i] = build.words[i];
  for (int32_t i = 0; i < kSizes.sequence_length; ++i) tables.sequence[i] = build.sequence[i];
  for (int32_t i = 0; i < kCatalogueSize; ++i) tables.codes[i] = build.codes[i];
  return tables;
}

constexpr CatalogueTables kTables = make_tables();
constexpr CompactCatalogue kCatalogue{kTables.words.data(),   kSizes.word_bytes,    kTables.sequence.data(),
                                      kSizes.sequence_length, kTables.codes.data(), kCatalogueSize};

static_assert(expands_to_texts(kCatalogue), "a catalogue entry does not expand to its text");

// A bounded message buffer: keeps room for the terminating NUL and drops
// whatever does not fit, so no argument can push a write past the end.
struct MessageBuffer {
  char* data;     // null when there is no room even for the NUL
  int32_t limit;  // characters that fit before the NUL
  int32_t length = 0;

  MessageBuffer(char* out, int32_t capacity)
      : data(capacity > 0 ? out : nullptr), limit(data != nullptr ? capacity - 1 : 0) {}

  void put(char ch) {
    if (length < limit) data[length++] = ch;
  }
  void put_text(const char* text) {
    if (text == nullptr) return;
    for (; *text != '\0' && length < limit; ++text) data[length++] = *text;
  }
  void put_int(int32_t value) {
    // The magnitude is taken in unsigned arithmetic so -2147483648 prints.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char digits[10];
    int32_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) put('-');
    while (count > 0) put(digits[--count]);
  }
  int32_t finish() {
    if (data != nullptr) data[length] = '\0';
    return length;
  }
};

// Writes the template itself: placeholders as %d %s %c.
struct TemplateSink {
  MessageBuffer& out;
  void put(char ch) { out.put(ch); }
  void placeholder(uint16_t item) {
    out.put('%');
    out.put(placeholder_letter(item));
  }
};

// Fills the placeholders in order from the raise's arguments.
struct ArgumentSink {
  MessageBuffer& out;
  const MessageArg* next;
  const MessageArg* end;
  void put(char ch) { out.put(ch); }
  void placeholder(uint16_t item) {
    if (next == end) {
      out.put('%');
      out.put(placeholder_letter(item));
      return;
    }
    const MessageArg& arg = *next++;
    switch (arg.kind) {
      case MessageArg::Kind::Int:
        out.put_int(arg.number);
        break;
      case MessageArg::Kind::Str:
        out.put_text(arg.text);
        break;
      case MessageArg::Kind::Chr:
        out.put(static_cast<char>(arg.number));
        break;
    }
  }
};

}  // namespace

const CompactCatalogue& compact_catalogue() { return kCatalogue; }

int32_t catalogue_index(int32_t code) {
  for (int32_t i = 0; i < kCatalogueSize; ++i)
    if (kTables.codes[i] + kCodeBase == code) return i;
  return -1;
}

int32_t catalogue_code(int32_t index) {
  if (index < 0 || index >= kCatalogueSize) return -1;
  return kTables.codes[index] + kCodeBase;
}

int32_t expand_message(int32_t index, char* out, int32_t capacity) {
  MessageBuffer buffer(out, capacity);
  TemplateSink sink{buffer};
  walk_entry(kCatalogue, index, sink);
  return buffer.finish();
}

int32_t format_catalogue_message(int32_t code, std::initializer_list<MessageArg> args, char* out, int32_t capacity) {
  MessageBuffer buffer(out, capacity);
  ArgumentSink sink{buffer, args.begin(), args.end()};
  walk_entry(kCatalogue, catalogue_index(code), sink);
  return buffer.finish();
}

}  // namespace rt
