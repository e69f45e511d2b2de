// The current edit descriptor of a unit and the decimal decomposition of a
// real value: the numeric contract between the format interpreter and the
// number conversions.
#pragma once
#include <cstdint>

namespace rt {

// Form codes are the opcodes of a compiled format; 0 is the list-directed form.
enum FormCode : uint8_t {
  kFormList = 0,
  kFormLiteral = 2,
  kFormScale = 3,
  kFormA = 6,
  kFormL = 7,
  kFormI = 8,
  kFormD = 9,
  kFormE = 10,
  kFormF = 11,
  kFormG = 12,
  kFormZ = 13,
  kFormGroup = 14,
  kFormExtended = 15,  // ES, EN, B, O, Q and the D-letter variants of E and G
  kFormSlash = 18,
  kFormColon = 19,
  kFormSignPlus = 21,
  kFormSignDefault = 22,
  kFormBlankNull = 23,
  kFormBlankZero = 24,
  kFormDollar = 25,
  kFormGroupEnd = 26,
  kFormT = 27,
  kFormTL = 28,
  kFormTR = 29,
  kFormEnd = 30,
  kFormError = 31,
};

// Variants of form 15 (255 for the other forms).
enum FormVariant : uint8_t {
  kVariantES = 1,
  kVariantEN = 2,
  kVariantB = 3,
  kVariantO = 4,
  kVariantQ = 5,
  kVariantED = 6,  // Ew.dDe: exponent letter D
  kVariantGD = 7,  // Gw.dDe: exponent letter D
  kVariantNone = 255,
};

struct EditDescriptor {
  int32_t repeat = 0;
  int32_t width = 0;
  int32_t digits = 1;           // d, or m for I, O, B and Z
  int32_t exponent_digits = 2;  // e
  int32_t scale = 0;            // k, the scale factor in force
  uint8_t plus_sign = 0;
  uint8_t form = kFormList;
  uint8_t form_variant = kVariantNone;
  uint8_t derived = 0;  // a G whose form is chosen per item
};

}  // namespace rt
