// Integer and real values to text: the F, E, D, G, EN, ES and list-directed
// layouts of the digits that decompose_real produces.
//
// Layout arithmetic is done in 64 bits: the scale factor and the digit counts
// come from the format text and may be anywhere in the 32-bit range, so an
// exponent plus a scale factor must not overflow. The length of every text is
// worked out before a character is written, and a text longer than the
// scratch area is reported as an overflow instead of being written.
#include "output/number_text.h"

#include <cstring>

namespace rt {
namespace {

int32_t decimal_length(uint64_t magnitude) {
  int32_t n = 0;
  for (; magnitude != 0; magnitude /= 10) ++n;
  return n;
}

// Length of the integer text: sign, the zeros that bring the digits up to
// min_digits, the digits (none for zero).
int64_t integer_length(int64_t value, int64_t min_digits, bool plus_sign) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int64_t digits = decimal_length(magnitude);
  bool sign = value < 0 || (plus_sign && (digits > 0 || min_digits > 0));
  return (sign ? 1 : 0) + (min_digits > digits ? min_digits : digits);
}

// Writes what integer_length measured; the caller has checked that it fits.
char* write_integer(int64_t value, int64_t min_digits, bool plus_sign, char* out) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int32_t digits = decimal_length(magnitude);
  if (value < 0)
    *out++ = '-';
  else if (plus_sign && (digits > 0 || min_digits > 0))
    *out++ = '+';
  if (min_digits > digits) {
    std::memset(out, '0', static_cast<size_t>(min_digits - digits));
    out += min_digits - digits;
  }
  for (int32_t i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  return out + digits;
}

enum class Layout { List, Fixed, General, Exponent, Scientific, Engineering };

Layout layout_of(const EditDescriptor& spec) {
  switch (spec.form) {
    case kFormList: return Layout::List;
    case kFormF: return Layout::Fixed;
    case kFormG: return Layout::General;
    case kFormExtended:
      if (spec.form_variant == kVariantES) return Layout::Scientific;
      if (spec.form_variant == kVariantEN) return Layout::Engineering;
      if (spec.form_variant == kVariantGD) return Layout::General;
      return Layout::Exponent;  // Ew.dDe, and Q, which edits as E on output
    default: return Layout::Exponent;  // D and E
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
  if (minus)
    *p++ = '-';
  else if (plus)
    *p++ = '+';
  if (lead == 0 && total == 0) *p++ = '0';
  if (lead > 0) put_digits(lead);
  *p++ = '.';
  if (lead < 0) {
    std::memset(p, '0', static_cast<size_t>(-lead));
    p += -lead;
  }
  put_digits(after_point);

  if (exponent_form) {
    if (with_letter) *p++ = letter_d ? 'D' : 'E';
    p = write_integer(exponent, exponent_min, true, p);
  } else if (layout == Layout::General && e + 2 > 0) {
    std::memset(p, ' ', static_cast<size_t>(e + 2));
    p += e + 2;
  }
  return static_cast<int32_t>(p - out);
}

}  // namespace rt
