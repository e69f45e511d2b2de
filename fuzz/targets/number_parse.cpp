// Text-to-number conversion on arbitrary texts of exact length: the text is
// copied into a heap block of exactly its size, so a read past either end
// shows. The first byte chooses the routine and item type; for the real
// field conversions the next bytes give the form, the scale factor and the
// implied digits. Raises come back as statuses through a recovery point.
#include <cstdint>
#include <cstring>
#include <memory>

#include "errors/error_state.h"
#include "errors/raise.h"
#include "harness.h"
#include "input/number_parse.h"

namespace {

using rt::EditDescriptor;
using rt::ItemType;

constexpr ItemType kIntegerTypes[] = {ItemType::Int1, ItemType::Int2, ItemType::Int4};
constexpr ItemType kRealTypes[] = {ItemType::Real4, ItemType::Real8, ItemType::Complex8, ItemType::Complex16};
constexpr ItemType kLogicalTypes[] = {ItemType::Log1, ItemType::Log2, ItemType::Log4, ItemType::Int4};

struct Form {
  uint8_t form;
  uint8_t variant;
};
// The real field forms, and two that a real item may not be read under.
constexpr Form kForms[] = {
    {rt::kFormF, rt::kVariantNone},      {rt::kFormE, rt::kVariantNone},      {rt::kFormD, rt::kVariantNone},
    {rt::kFormG, rt::kVariantNone},      {rt::kFormExtended, rt::kVariantES}, {rt::kFormExtended, rt::kVariantEN},
    {rt::kFormExtended, rt::kVariantED}, {rt::kFormG, rt::kVariantGD},        {rt::kFormI, rt::kVariantNone},
    {rt::kFormExtended, rt::kVariantB},
};

// A factor or digit count: usually small, sometimes any 32-bit value (a
// format may give any of them).
int32_t small_or_any(fuzz::ByteReader& in) {
  uint8_t choice = in.u8();
  if ((choice & 0x80) == 0) return static_cast<int8_t>(choice << 1) / 2;
  return in.i32();
}

// Runs body as a READ that handles its errors; the code raised, or 0.
template <typename Body>
int32_t raised_code(Body body) {
  rt::clear_statement_flags();
  rt::g_errors.statement_kind = rt::StatementKind::Read;
  rt::g_errors.error_handling_requested = true;
  rt::RecoveryPoint point;
  try {
    body();
  } catch (const rt::StatementAbandoned& abandoned) {
    return abandoned.status;
  }
  return 0;
}

int32_t integer_code(rt::IntegerStatus status) {
  switch (status) {
    case rt::IntegerStatus::Ok:
      return 0;
    case rt::IntegerStatus::Overflow:
      return 6100;
    case rt::IntegerStatus::SecondRadix:
      return 6302;
    case rt::IntegerStatus::BadRadix:
      return 6303;
    case rt::IntegerStatus::BadCharacter:
      return 6101;
  }
  return -1;
}

constexpr uint8_t kUntouched = 0xA5;

bool untouched(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != kUntouched) return false;
  }
  return true;
}

void run(fuzz::ByteReader& in, uint8_t selector) {
  const uint8_t routine = selector % 4;
  const uint8_t which = selector / 4;
  EditDescriptor descriptor;
  if (routine == 2) {
    const Form& form = kForms[in.u8() % (sizeof kForms / sizeof kForms[0])];
    descriptor.form = form.form;
    descriptor.form_variant = form.variant;
    descriptor.scale = small_or_any(in);
    descriptor.digits = small_or_any(in);
  }
  const int32_t scale_adjust = routine == 3 ? small_or_any(in) : 0;
  const int32_t implied = routine == 3 ? small_or_any(in) : 0;

  const size_t length = in.remaining();
  std::unique_ptr<char[]> text(new char[length]);
  in.bytes(text.get(), length);
  const auto n = static_cast<int32_t>(length);

  alignas(16) uint8_t item[16];
  std::memset(item, kUntouched, sizeof item);

  switch (routine) {
    case 0: {
      // The pure parse, the raising parse and the store agree.
      int32_t value = 0x5A5A5A5A;
      const rt::IntegerStatus status = rt::parse_integer(text.get(), n, value);
      if (status != rt::IntegerStatus::Ok && value != 0x5A5A5A5A) fuzz::fail("parse_integer wrote on failure");
      int32_t raised_value = 0;
      const int32_t code = raised_code([&] { raised_value = rt::parse_integer_or_raise(text.get(), n); });
      if (code != integer_code(status)) fuzz::fail("parse_integer_or_raise raised another code");
      if (code == 0 && raised_value != value) fuzz::fail("parse_integer_or_raise gave another value");
      if (code == 0) {
        const ItemType type = kIntegerTypes[which % 3];
        if (raised_code([&] { rt::store_integer(value, type, item); }) != 0 && !untouched(item, sizeof item)) {
          fuzz::fail("store_integer stored and raised");
        }
      }
      break;
    }
    case 1: {
      const ItemType type = kLogicalTypes[which % 4];
      if (raised_code([&] { rt::parse_logical(text.get(), n, type, item); }) != 0 && !untouched(item, sizeof item)) {
        fuzz::fail("parse_logical stored and raised");
      }
      break;
    }
    case 2: {
      const ItemType type = kRealTypes[which % 4];
      if (raised_code([&] { rt::parse_real(text.get(), n, descriptor, type, item); }) != 0 &&
          !untouched(item, sizeof item)) {
        fuzz::fail("parse_real stored and raised");
      }
      break;
    }
    case 3: {
      double value = 0.25;
      const rt::RealStatus status = rt::decimal_to_binary(text.get(), n, scale_adjust, implied, value);
      if (status != rt::RealStatus::Ok && value != 0.25) fuzz::fail("decimal_to_binary wrote on failure");
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::initialize("number_parse");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ByteReader in(data, size);
  const uint8_t selector = in.u8();
  {
    fuzz::TrapWindow traps;
    try {
      run(in, selector);
    } catch (const fuzz::ReportEscape&) {
      // Every raise here is handled; a report means one was not.
      fuzz::fail("a conversion printed a report under a handling statement");
    }
  }
  fuzz::reset_library_state();
  return 0;
}
