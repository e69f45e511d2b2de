/*
 * Reads Z, B and O fields into the raw bits of an item, and stores the Q count. read_digits_field
 * picks the radix from the descriptor and reads the field through read_numeric_field. It checks
 * every digit and the needed bit count before touching the item, then zeroes the item and ORs in
 * each digit's bits from the least significant end. A character item gets its bytes reversed, most
 * significant first.
 */
#include "input/radix_input.h"

#include <cstring>

#include "errors/raise.h"
#include "input/field_cursor.h"
#include "input/field_readers.h"
#include "input/formatted_input.h"
#include "input/list_input.h"
#include "input/number_parse.h"
#include "units/unit_table.h"

namespace rt {

namespace {

constexpr int32_t kOverflow = 6100;

struct Radix {
  int32_t bits_per_digit;
  int32_t bad_character;  // the error for a character that is not a digit
};

constexpr Radix kHexadecimal{4, 6510};
constexpr Radix kBinary{1, 6801};
constexpr Radix kOctal{3, 6802};

int32_t digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 lies beyond every radix's digit range of at most 16 values, so the range check rejects it.
  return 99;
}

// Byte i of the value (0 the least significant) lives at this offset.
int32_t byte_offset(int32_t i, int32_t size, bool text_order) { return text_order ? size - 1 - i : i; }

}  // namespace

void read_digits_field(const EditDescriptor& descriptor, bool blank_as_zero, ItemType type, void* address,
                       int32_t size) {
  const Radix radix = descriptor.form == kFormZ              ? kHexadecimal
                      : descriptor.form_variant == kVariantB ? kBinary
                                                             : kOctal;
  int32_t width = descriptor.width;
  // An absent width covers the whole item: 4 bytes in octal give (32 + 2) / 3 = 11 digits.
  if (width <= 0) width = (size * 8 + radix.bits_per_digit - 1) / radix.bits_per_digit;
  const FieldText text = read_numeric_field({width, FieldClass::Digits, blank_as_zero, false});
  count_for_size(*current_unit(), text.taken);
  const char* digits = text.text;

  // Check every digit before anything is stored.
  for (int32_t i = 0; i < text.length; ++i) {
    if (digit_value(digits[i]) >= (1 << radix.bits_per_digit)) raise_statement_error(radix.bad_character);
  }
  // This comes after the digit check, so a bad character is reported ahead of an overlong field.
  if (text.too_long) raise_statement_error(kOverflow);
  int64_t bit_count = 0;  // significant bits of the value
  for (int32_t i = 0; i < text.length; ++i) {
    const int32_t v = digit_value(digits[i]);
    // Leading zero digits add nothing; the first nonzero digit adds its highest set bit plus one,
    // and each later digit adds its full width: hex "1FF" needs 1 + 4 + 4 = 9 bits.
    if (bit_count == 0) {
      for (int32_t b = radix.bits_per_digit - 1; b >= 0; --b) {
        if ((v >> b) & 1) {
          bit_count = b + 1;
          break;
        }
      }
    } else {
      bit_count += radix.bits_per_digit;
    }
  }
  if (bit_count > static_cast<int64_t>(size) * 8) raise_statement_error(kOverflow);

  auto* bytes = static_cast<unsigned char*>(address);
  const bool text_order = type == ItemType::Char;
  std::memset(bytes, 0, static_cast<size_t>(size));
  int64_t bit = 0;  // bit position of the digit's lowest bit, from the value's least significant end
  // Walks from the last digit and stops at bit_count, so the leading zero digits are never
  // visited.
  for (int32_t i = text.length - 1; i >= 0 && bit < bit_count; --i, bit += radix.bits_per_digit) {
    const int32_t v = digit_value(digits[i]);
    for (int32_t b = 0; b < radix.bits_per_digit; ++b) {
      if (((v >> b) & 1) == 0) continue;
      const int64_t at = bit + b;
      bytes[byte_offset(static_cast<int32_t>(at / 8), size, text_order)] |= static_cast<unsigned char>(1u << (at % 8));
    }
  }
}

void read_characters_left(ItemType type, void* address) {
  if (!is_integer(type)) raise_descriptor_mismatch(type);
  store_integer(characters_left_in_record(), type, address);
}

}  // namespace rt
