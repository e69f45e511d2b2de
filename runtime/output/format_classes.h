// Character classes of format text: the compiler looks every character up
// here before deciding what it starts.
#pragma once
#include <array>
#include <cstdint>

namespace rt {

// The numbering matters: the compiler treats every class from kClassColon upward, except B, as one
// that takes no repeat count, so reordering these values changes which descriptors accept a count.
enum FormatCharClass : uint8_t {
  kClassX = 1,
  kClassH = 2,
  kClassP = 3,
  kClassO = 4,
  kClassQ = 5,
  kClassA = 6,
  kClassL = 7,
  kClassI = 8,
  kClassD = 9,
  kClassE = 10,
  kClassF = 11,
  kClassG = 12,
  kClassZ = 13,
  kClassGroupStart = 14,
  kClassSlash = 18,
  kClassColon = 19,
  kClassS = 20,
  kClassN = 23,
  kClassB = 24,
  kClassDollar = 25,
  kClassGroupEnd = 26,
  kClassT = 27,
  kClassPeriod = 32,
  kClassMinus = 34,
  kClassPlus = 35,
  kClassComma = 36,
  kClassApostrophe = 40,
  kClassDigit = 41,
  kClassBlank = 42,
  kClassR = 44,
  kClassQuote = 45,
  kClassInvalid = 46,
  kClassCaret = 47,
};

// One table row: a NUL-terminated list of characters, each of which gets char_class.
struct FormatClassRow {
  const char* chars;
  FormatCharClass char_class;
};

// One row per class; every byte not listed (codes above 127 included) is
// invalid.
inline constexpr FormatClassRow kFormatClassRows[] = {
    {"Xx", kClassX},       {"Hh", kClassH},         {"Pp", kClassP},         {"Oo", kClassO},
    {"Qq", kClassQ},       {"Aa", kClassA},         {"Ll", kClassL},         {"Ii", kClassI},
    {"Dd", kClassD},       {"Ee", kClassE},         {"Ff", kClassF},         {"Gg", kClassG},
    {"Zz", kClassZ},       {"(", kClassGroupStart}, {"/", kClassSlash},      {":", kClassColon},
    {"Ss", kClassS},       {"Nn", kClassN},         {"Bb", kClassB},         {"$\\", kClassDollar},
    {")", kClassGroupEnd}, {"Tt", kClassT},         {".", kClassPeriod},     {"-", kClassMinus},
    {"+", kClassPlus},     {",", kClassComma},      {"'", kClassApostrophe}, {"0123456789", kClassDigit},
    {" \t", kClassBlank},  {"Rr", kClassR},         {"\"", kClassQuote},     {"^", kClassCaret},
};

namespace detail {
// Starts every entry at kClassInvalid, then writes each listed character's class at its byte
// value; for example 'x' (120) gets kClassX. A character listed in two rows would keep the later
// row's class.
constexpr std::array<uint8_t, 256> make_format_class_table() {
  std::array<uint8_t, 256> table{};
  for (auto& entry : table) entry = kClassInvalid;
  for (const FormatClassRow& row : kFormatClassRows) {
    for (const char* c = row.chars; *c != '\0'; ++c) table[static_cast<unsigned char>(*c)] = row.char_class;
  }
  return table;
}
// Built at compile time, so a lookup is one array index with no start-up work.
inline constexpr std::array<uint8_t, 256> kFormatClassTable = make_format_class_table();
}  // namespace detail

// Any unsigned char is in range of the 256 entries; a plain char must be cast first, as the
// compiler does, or negative codes would index out of bounds.
constexpr FormatCharClass format_char_class(unsigned char c) {
  return static_cast<FormatCharClass>(detail::kFormatClassTable[c]);
}

}  // namespace rt
