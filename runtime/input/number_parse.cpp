// Real and logical input: converts a field or value and stores it into the
// item in the item's own width.
#include "input/number_parse.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/fast_paths.h"
#include "errors/raise.h"
#include "input/decimal_to_binary.h"

namespace rt {
namespace {

// Error numbers raised as statement errors; a value inside double range but beyond float range
// gets its own 6104 rather than 6102.
constexpr int32_t kErrorRealOverflow = 6102;
constexpr int32_t kErrorInvalidReal = 6103;
constexpr int32_t kErrorSingleOverflow = 6104;
constexpr int32_t kErrorRealDescriptor = 6206;
constexpr int32_t kErrorLogical = 6507;

template <typename T>
void store_as(T value, void* address) {
  // Copies the bytes, so the address need not be aligned for T.
  std::memcpy(address, &value, sizeof value);
}

// parse_real for every text the one-pass conversion declines. Out of line,
// so that the scanned form costs the usual text nothing.
[[gnu::noinline]] void parse_real_general(const char* text, int32_t length, int32_t scale_adjust,
                                          int32_t implied_digits, ItemType type, void* address) {
  ScannedDecimal number;
  RealStatus status = scan_decimal(text, length, scale_adjust, implied_digits, number);
  double value = 0.0;
  if (status == RealStatus::Ok) status = scanned_to_double(number, value);
  // Both failed statuses are checked before any store, so a failed conversion leaves the item
  // untouched.
  if (status == RealStatus::Invalid) raise_statement_error(kErrorInvalidReal);
  if (status == RealStatus::Overflow) raise_statement_error(kErrorRealOverflow);

  if (is_single_precision(type)) {
    if (std::fabs(value) > kSinglePrecisionLimit) raise_statement_error(kErrorSingleOverflow);
    // The float is made from the scanned decimal as well as the double, so it is the correctly
    // rounded float of the text.
    store_as(scanned_to_float(number, value), address);
  } else if (type == ItemType::Real8 || type == ItemType::Complex16) {
    store_as(value, address);
  }
}

}  // namespace

void parse_real(const char* text, int32_t length, const EditDescriptor& descriptor, ItemType type, void* address) {
  // The form is checked first, so a non-real descriptor raises 6206 whatever the text holds.
  if (!is_real_field_form(descriptor.form, descriptor.form_variant)) raise_statement_error(kErrorRealDescriptor);
  if (kFastPaths && store_usual_real(text, length, descriptor, type, address)) return;
  // The descriptor's digits act as implied digits: under d = 2 the text "125" has no point and
  // reads as 1.25.
  parse_real_general(text, length, real_scale_adjust(descriptor), descriptor.digits, type, address);
}

void parse_logical(const char* text, int32_t length, ItemType type, void* address) {
  // One leading "." is skipped, so ".TRUE." decides on 'T'; an empty text or a lone "." leaves at
  // >= length and raises.
  const int32_t at = length > 0 && text[0] == '.' ? 1 : 0;
  if (at >= length) raise_statement_error(kErrorLogical);
  bool truth = false;
  switch (text[at]) {
    case 'T':
    case 't':
      truth = true;
      break;
    case 'F':
    case 'f':
      truth = false;
      break;
    default:
      raise_statement_error(kErrorLogical);
  }
  switch (type) {
    case ItemType::Log1:
      store_as(static_cast<int8_t>(truth), address);
      return;
    case ItemType::Log2:
      store_as(static_cast<int16_t>(truth), address);
      return;
    case ItemType::Log4:
      store_as(static_cast<int32_t>(truth), address);
      return;
    default:
      return;
  }
}

}  // namespace rt
