// Integer input: decimal or radix-prefixed text to a 32-bit value, and the
// store into an integer item of 1, 2 or 4 bytes.
#include <array>
#include <cstdint>
#include <cstring>

#include "errors/raise.h"
#include "input/number_parse.h"

namespace rt {
namespace {

constexpr int32_t kErrorIntegerOverflow = 6100;
constexpr int32_t kErrorInvalidInteger = 6101;
constexpr int32_t kErrorSecondRadix = 6302;
constexpr int32_t kErrorBadRadix = 6303;

constexpr char kCtrlZ = 26;
constexpr uint32_t kDecimalLimit = 214748364;  // (2^31 - 1) / 10: the next digit may still fit

// For each radix, the largest value that may be multiplied by it without
// leaving 32 unsigned bits; radix 10 keeps to the signed range instead.
constexpr std::array<uint32_t, 37> kRadixLimits = [] {
  std::array<uint32_t, 37> limits{};
  for (uint32_t radix = 2; radix <= 36; ++radix) limits[radix] = UINT32_MAX / radix;
  limits[10] = kDecimalLimit;
  return limits;
}();

int32_t digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// The digits after "radix#". Radix 10 stays within the signed range; the
// other radixes may fill all 32 bits, so "16#FFFFFFFF" is the pattern of -1.
IntegerStatus parse_radix_digits(const char* p, const char* end, uint32_t radix, uint32_t& value) {
  uint32_t result = 0;
  const uint32_t limit = kRadixLimits[radix];
  for (; p < end; ++p) {
    if (*p == '#') return IntegerStatus::SecondRadix;
    const int32_t digit = digit_value(*p);
    if (digit < 0 || static_cast<uint32_t>(digit) >= radix) return IntegerStatus::BadCharacter;
    if (result > limit) return IntegerStatus::Overflow;
    const uint32_t next = result * radix + static_cast<uint32_t>(digit);
    if (radix == 10 ? next > static_cast<uint32_t>(INT32_MAX) : next < result) return IntegerStatus::Overflow;
    result = next;
  }
  value = result;
  return IntegerStatus::Ok;
}

}  // namespace

IntegerStatus parse_integer(const char* text, int32_t length, int32_t& value) {
  if (length < 0) length = 0;
  // A NUL ends the text wherever it stands.
  if (length > 0) {
    if (const void* nul = std::memchr(text, '\0', static_cast<size_t>(length))) {
      length = static_cast<int32_t>(static_cast<const char*>(nul) - text);
    }
  }
  // The digit loop cannot reach the most negative value; take it whole.
  static constexpr char kMostNegative[] = "-2147483648";
  if (length == 11 && std::memcmp(text, kMostNegative, 11) == 0) {
    value = INT32_MIN;
    return IntegerStatus::Ok;
  }

  const char* p = text;
  const char* const end = text + length;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  uint32_t magnitude = 0;
  for (; p < end; ++p) {
    const char c = *p;
    if (c == kCtrlZ) break;
    if (c >= '0' && c <= '9') {
      if (magnitude > kDecimalLimit) return IntegerStatus::Overflow;
      magnitude = magnitude * 10 + static_cast<uint32_t>(c - '0');
      if (magnitude > static_cast<uint32_t>(INT32_MAX)) return IntegerStatus::Overflow;
      continue;
    }
    if (c == '#') {
      // What came before is the radix; nothing or 0 means 16.
      const uint32_t radix = magnitude == 0 ? 16 : magnitude;
      if (radix < 2 || radix > 36) return IntegerStatus::BadRadix;
      const IntegerStatus status = parse_radix_digits(p + 1, end, radix, magnitude);
      if (status != IntegerStatus::Ok) return status;
      break;
    }
    return IntegerStatus::BadCharacter;
  }
  // Modular: a full 32-bit radix pattern keeps its bits.
  value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
  return IntegerStatus::Ok;
}

int32_t parse_integer_or_raise(const char* text, int32_t length) {
  int32_t value = 0;
  switch (parse_integer(text, length, value)) {
    case IntegerStatus::Ok:
      return value;
    case IntegerStatus::Overflow:
      raise_statement_error(kErrorIntegerOverflow);
    case IntegerStatus::SecondRadix:
      raise_statement_error(kErrorSecondRadix);
    case IntegerStatus::BadRadix:
      raise_statement_error(kErrorBadRadix);
    case IntegerStatus::BadCharacter:
      break;
  }
  raise_statement_error(kErrorInvalidInteger);
}

void store_integer(int32_t value, ItemType type, void* address) {
  switch (type) {
    case ItemType::Int1: {
      if (value < INT8_MIN || value > INT8_MAX) raise_statement_error(kErrorIntegerOverflow);
      const int8_t narrow = static_cast<int8_t>(value);
      std::memcpy(address, &narrow, sizeof narrow);
      return;
    }
    case ItemType::Int2: {
      if (value < INT16_MIN || value > INT16_MAX) raise_statement_error(kErrorIntegerOverflow);
      const int16_t narrow = static_cast<int16_t>(value);
      std::memcpy(address, &narrow, sizeof narrow);
      return;
    }
    case ItemType::Int4:
      std::memcpy(address, &value, sizeof value);
      return;
    default:
      return;
  }
}

}  // namespace rt
