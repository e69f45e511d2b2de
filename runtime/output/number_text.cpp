// Integer and real values to text: the F, E, D, G, EN, ES and list-directed
// layouts of the digits that decompose_real produces.
//
// Layout arithmetic is done in 64 bits: the scale factor and the digit counts
// come from the format text and may be anywhere in the 32-bit range, so an
// exponent plus a scale factor must not overflow. The length of every text is
// worked out before a character is written, and a text longer than the
// scratch area is reported as an overflow instead of being written.
#include "output/number_text.h"

#include <array>
#include <cstring>

#include "core/fast_paths.h"

namespace rt {
namespace {

// 10^0 to 10^19, every power of ten in 64 bits.
constexpr auto kPowersOfTen = [] {
  std::array<uint64_t, 20> powers{};
  powers[0] = 1;
  for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

// Decimal digits of the magnitude; none for zero. The bit length gives the
// count or one less (1233/4096 is just above log10 2); one comparison
// settles which.
int32_t decimal_length(uint64_t magnitude) {
  if (magnitude == 0) return 0;
  const int32_t bits = 64 - __builtin_clzll(magnitude);
  const int32_t estimate = (bits * 1233) >> 12;
  return estimate + (magnitude >= kPowersOfTen[estimate] ? 1 : 0);
}

uint64_t magnitude_of(int64_t value) {
  return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// Length of the integer text: sign, the zeros that bring the digits up to
// min_digits, the digits (none for zero).
int64_t integer_length(int64_t value, int64_t min_digits, bool plus_sign) {
  int64_t digits = decimal_length(magnitude_of(value));
  bool sign = value < 0 || (plus_sign && (digits > 0 || min_digits > 0));
  return (sign ? 1 : 0) + (min_digits > digits ? min_digits : digits);
}

// Writes the `digits` digits of magnitude ending just before `end`, two at a
// time from the right. Instantiated for 32 bits too, whose divisions are
// cheaper (a fast route): format_integer's values never need 64.
template <typename Unsigned>
void write_digits(Unsigned magnitude, int32_t digits, char* end) {
  while (digits >= 2) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (magnitude % 100), 2);
    magnitude /= 100;
    digits -= 2;
  }
  if (digits == 1) end[-1] = static_cast<char>('0' + magnitude);
}

// Writes what integer_length measured; the caller has checked that it fits.
char* write_integer(int64_t value, int64_t min_digits, bool plus_sign, char* out) {
  const uint64_t magnitude = magnitude_of(value);
  const int32_t digits = decimal_length(magnitude);
  if (value < 0)
    *out++ = '-';
  else if (plus_sign && (digits > 0 || min_digits > 0))
    *out++ = '+';
  // The zeros up to min_digits; an exponent's one or two cost less written
  // here than through a call (a fast route).
  int64_t pad = min_digits - digits;
  if (pad > 8 || (!kFastPaths && pad > 0)) {
    std::memset(out, '0', static_cast<size_t>(pad));
    out += pad;
    pad = 0;
  }
  for (; pad > 0; --pad) *out++ = '0';
  if (kFastPaths && magnitude <= UINT32_MAX)
    write_digits(static_cast<uint32_t>(magnitude), digits, out + digits);
  else
    write_digits(magnitude, digits, out + digits);
  return out + digits;
}

// format_real moves the digits of a text with at most kQuickDigits digits
// on either side of the point in fixed blocks of that size.
constexpr int64_t kQuickDigits = 32;
static_assert(3 + 3 * kQuickDigits <= kNumberScratchSize);

enum class Layout { List, Fixed, General, Exponent, Scientific, Engineering };

Layout layout_of(const EditDescriptor& spec) {
  switch (spec.form) {
    case kFormList:
      return Layout::List;
    case kFormF:
      return Layout::Fixed;
    case kFormG:
      return Layout::General;
    case kFormExtended:
      if (spec.form_variant == kVariantES) return Layout::Scientific;
      if (spec.form_variant == kVariantEN) return Layout::Engineering;
      if (spec.form_variant == kVariantGD) return Layout::General;
      return Layout::Exponent;  // Ew.dDe, and Q, which edits as E on output
    default:
      return Layout::Exponent;  // D and E
  }
}

// Engineering notation: step the exponent down, moving digits before the
// point, until it is a multiple of 3 with at least one digit before the
// point. That leaves 1 to 3 digits there.
void engineering_lead(int64_t& x, int64_t& lead) {
  lead = 0;
  do {
    --x;
    ++lead;
  } while (x % 3 != 0);
}

// A value that is not finite: its marker, then "." up to count characters.
int32_t marker_text(const DecimalDigits& digits, int64_t count, char* out) {
  if (count < 0) count = 0;
  if (count > kNumberScratchSize) return kRealOverflowDigits;
  for (int64_t i = 0; i < count; ++i) out[i] = i < digits.length ? digits.digit_text[i] : '.';
  return static_cast<int32_t>(count);
}

}  // namespace

int32_t format_integer(int32_t value, const EditDescriptor& spec, char* out) {
  const bool plus = spec.plus_sign != 0;
  // The usual case, m of at most one digit (a fast route): at most 11
  // characters, which always fit the scratch area. Only a zero under m 0
  // has no digit.
  if (kFastPaths && spec.digits <= 1) {
    if (value == 0 && spec.digits <= 0) return 0;
    const uint32_t magnitude = static_cast<uint32_t>(magnitude_of(value));
    const bool sign = value < 0 || plus;
    const int32_t digits = magnitude == 0 ? 1 : decimal_length(magnitude);
    const int32_t length = (sign ? 1 : 0) + digits;
    write_decimal_before(magnitude, out + length);
    if (sign) out[0] = value < 0 ? '-' : '+';
    return length;
  }
  if (integer_length(value, spec.digits, plus) > kNumberScratchSize) return kRealOverflowDigits;
  return static_cast<int32_t>(write_integer(value, spec.digits, plus, out) - out);
}

int32_t format_real(double value, bool single_precision, const EditDescriptor& spec, char* out) {
  DecimalDigits digits;
  decompose_real(value, digits);
  if (!digits.finite) return marker_text(digits, spec.form == kFormList ? int64_t{spec.width} - 2 : spec.width, out);

  const int64_t w = spec.width;
  const int64_t e = spec.exponent_digits;
  int64_t d = spec.digits < 0 ? 0 : spec.digits;
  int64_t k = spec.scale;
  Layout layout = layout_of(spec);
  const bool letter_d = spec.form == kFormD || spec.form_variant == kVariantED || spec.form_variant == kVariantGD;

  // The F form shows the value times 10 to the power k.
  int64_t x = digits.exponent;
  if (layout == Layout::Fixed) x += k;

  // G and the list-directed form choose between a fixed and an exponent layout.
  if (layout == Layout::General) {
    if (x < 0 || x > d)
      layout = Layout::Exponent;
    else
      d -= x;
  } else if (layout == Layout::List) {
    if (0 < x && x < w - d - 1) {
      layout = Layout::Fixed;
    } else {
      layout = Layout::Exponent;
      k = 1;
    }
  }

  // lead: digits before the point (negative: zeros after it); total:
  // significant digits to show.
  const bool zero = digits.digit_text[0] == '0' && digits.length == 1;
  int64_t lead = 0, total = 0;
  switch (layout) {
    case Layout::Engineering:
      engineering_lead(x, lead);
      total = d + lead;
      k = 0;
      break;
    case Layout::Scientific:
      lead = 1;
      total = d + 1;
      k = 1;
      break;
    case Layout::Fixed:
    case Layout::General:
      lead = zero ? 0 : x;
      total = zero ? d : x + d;
      break;
    default:
      lead = k;
      total = k > 0 ? d + 1 : d + k;
      break;
  }

  if (lead < -d) {
    // Too small to show a significant digit in the field: all zeros, and a
    // negative value that shows as zero gets no minus sign.
    lead = -d;
    total = 0;
    x = 0;
    digits.sign = ' ';
  } else {
    const int64_t limit = single_precision ? 7 : 16;
    const int32_t before = digits.exponent;
    const int32_t carried = round_digits(digits, static_cast<int32_t>(total < limit ? total : limit));
    x += digits.exponent - before;
    if (carried) {
      switch (layout) {
        case Layout::Fixed:
          ++lead;
          ++total;
          break;
        case Layout::General:
          ++lead;
          break;
        case Layout::Engineering:
          // The value became a power of ten: lay it out again from its new
          // decimal exponent so that 1 to 3 digits stay before the point.
          x += lead;
          engineering_lead(x, lead);
          total = d + lead;
          break;
        default:
          break;  // the raised exponent alone accounts for the carry
      }
    }
  }
  if (total >= kRealOverflowDigits) return kRealOverflowDigits;

  // Measure the whole text before writing any of it.
  const bool minus = digits.sign == '-';
  const bool plus = !minus && spec.plus_sign != 0;
  const int64_t after_point = lead > 0 ? total - lead : total;
  int64_t length = ((minus || plus) ? 1 : 0) + ((lead == 0 && total == 0) ? 1 : 0) + (lead > 0 ? lead : 0) + 1 +
                   (lead < 0 ? -lead : 0) + (after_point > 0 ? after_point : 0);
  const bool exponent_form = layout != Layout::Fixed && layout != Layout::General;
  int64_t exponent = 0, exponent_min = 0;
  bool with_letter = true;
  if (exponent_form) {
    // A zero digit text shows its exponent unscaled.
    exponent = digits.digit_text[0] == '0' ? x : x - k;
    // A three-digit exponent under the default e of 2 takes the letter's place.
    with_letter = !(e == 2 && (exponent > 99 || exponent < -99));
    exponent_min = with_letter ? e : 3;
    const int64_t exponent_length = integer_length(exponent, exponent_min, true);
    if (exponent_length > (with_letter ? e + 1 : e + 2)) return kRealOverflowExponent;
    length += (with_letter ? 1 : 0) + exponent_length;
  } else if (layout == Layout::General) {
    length += e + 2 > 0 ? e + 2 : 0;
  }
  if (length > kNumberScratchSize) return kRealOverflowDigits;

  char* p = out;
  if (minus)
    *p++ = '-';
  else if (plus)
    *p++ = '+';
  if (lead == 0 && total == 0) *p++ = '0';
  if (kFastPaths && total <= kQuickDigits && lead >= -kQuickDigits && lead <= kQuickDigits) {
    // The usual field (a fast route): the digits, padded with "0", are
    // moved in fixed blocks of kQuickDigits bytes, which the compiler turns
    // into a few moves. A block may run past the text (the exponent or the
    // returned length leaves the excess out), never past the scratch area:
    // the last one ends within 3 + 3 * kQuickDigits bytes of out.
    char padded[sizeof digits.digit_text + 2 * kQuickDigits];
    std::memcpy(padded, digits.digit_text, sizeof digits.digit_text);
    std::memset(padded + digits.length, '0', 2 * kQuickDigits);  // every byte below 2 * kQuickDigits set
    const char* next = padded;
    if (lead > 0) {
      std::memcpy(p, next, kQuickDigits);
      p += lead;
      next += lead;
    }
    *p++ = '.';
    if (lead < 0) {
      std::memset(p, '0', kQuickDigits);
      p += -lead;
    }
    if (after_point > 0) {
      std::memcpy(p, next, kQuickDigits);
      p += after_point;
    }
  } else {
    const char* next = digits.digit_text;
    const char* const end = next + digits.length;
    // The next count digits of the text, then "0" once it is exhausted.
    auto put_digits = [&](int64_t count) {
      if (count <= 0) return;
      const int64_t available = end - next;
      const int64_t taken = count < available ? count : available;
      std::memcpy(p, next, static_cast<size_t>(taken));
      next += taken;
      p += taken;
      std::memset(p, '0', static_cast<size_t>(count - taken));
      p += count - taken;
    };
    if (lead > 0) put_digits(lead);
    *p++ = '.';
    if (lead < 0) {
      std::memset(p, '0', static_cast<size_t>(-lead));
      p += -lead;
    }
    put_digits(after_point);
  }

  if (exponent_form) {
    if (with_letter) *p++ = letter_d ? 'D' : 'E';
    const uint64_t magnitude = magnitude_of(exponent);
    if (kFastPaths && magnitude < 1000 && exponent_min >= 1 && exponent_min <= 3) {
      // The usual exponent (a fast route): a sign and one to three digits,
      // zero-padded to exponent_min, as write_integer would write it with a
      // plus sign.
      const uint32_t m = static_cast<uint32_t>(magnitude);
      *p++ = exponent < 0 ? '-' : '+';
      if (m >= 100 || exponent_min == 3) *p++ = static_cast<char>('0' + m / 100);
      if (m >= 10 || exponent_min >= 2) *p++ = static_cast<char>('0' + m / 10 % 10);
      *p++ = static_cast<char>('0' + m % 10);
    } else {
      p = write_integer(exponent, exponent_min, true, p);
    }
  } else if (layout == Layout::General && e + 2 > 0) {
    std::memset(p, ' ', static_cast<size_t>(e + 2));
    p += e + 2;
  }
  return static_cast<int32_t>(p - out);
}

}  // namespace rt
