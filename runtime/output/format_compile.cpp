// The format compiler: format text to the byte program of format_program.h.
//
// The compiler never fails. The first syntax error is planted as an error
// element and compilation stops there, so the statement runs normally up to
// that point and the interpreter raises the error only if it gets there.
#include <cstring>

#include "output/edit_descriptor.h"
#include "output/format_bytes.h"
#include "output/format_classes.h"
#include "output/format_program.h"

namespace rt {
namespace {

// Only the first 16 digits of a number count; later ones are read and
// dropped (a 64-bit accumulator then never overflows).
constexpr int kSignificantDigits = 16;

// Opcode, variant, repeat count and three further operands, all escaped.
constexpr int32_t kMaxElementBytes = 1 + 1 + 4 * 5;

struct Number {
  bool present = false;
  bool supplied = false;  // a ^: the value comes with the statement
  int32_t value = 0;
};

// One element before encoding.
struct Element {
  uint8_t opcode;
  int16_t variant = -1;
  bool has_count = false;
  int32_t count = 0;
  int32_t operands[3] = {};
  int operand_count = 0;

  explicit Element(uint8_t op) : opcode(op) {}
  Element(uint8_t op, const Number& repeat) : opcode(op), has_count(repeat.present), count(repeat.value) {}
  void add(int32_t value) { operands[operand_count++] = value; }
};

constexpr bool is_letter(int c, char upper) { return c == upper || c == upper + ('a' - 'A'); }

class FormatCompiler {
 public:
  FormatCompiler(const unsigned char* text, int32_t length, FormatProgram& out)
      : text_(text), length_(length), out_(out) {}

  void run() {
    if (peek() != '(') {
      plant_error(kFormatErrorNoLeftParen);
      return;
    }
    ++pos_;
    while (!done_) {
      if (int error = element()) {
        plant_error(static_cast<uint16_t>(error));
        return;
      }
    }
  }

 private:
  // The next character that is not a blank or tab (-1 at the end of the
  // text); blanks are ignored everywhere outside literals.
  int peek() {
    while (pos_ < length_ && format_char_class(text_[pos_]) == kClassBlank) ++pos_;
    return pos_ < length_ ? text_[pos_] : -1;
  }

  // Reads an unsigned number (blanks inside it ignored) or, where allowed,
  // a ^. Returns 0 or a format error; `number.present` tells whether there
  // was one.
  int scan_number(Number& number, bool allow_supplied) {
    number = Number{};
    int c = peek();
    if (c == '^') {
      if (!allow_supplied) return 0;
      ++pos_;
      int64_t value = static_cast<int64_t>(kFirstSuppliedValue) - supplied_count_++;
      number.value = value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
      number.present = number.supplied = true;
      return 0;
    }
    int64_t value = 0;
    int digits = 0;
    while (c >= '0' && c <= '9') {
      if (digits < kSignificantDigits) value = value * 10 + (c - '0');
      ++digits;
      ++pos_;
      c = peek();
    }
    if (digits == 0) return 0;
    if (value > INT32_MAX) return kFormatErrorNumberRange;
    number.present = true;
    number.value = static_cast<int32_t>(value);
    return 0;
  }

  int required_number(Number& number, bool allow_supplied) {
    if (int error = scan_number(number, allow_supplied)) return error;
    return number.present ? 0 : kFormatErrorNumberMissing;
  }

  // w.d, both required.
  int width_and_digits(Element& e) {
    Number w, d;
    if (int error = required_number(w, true)) return error;
    if (peek() != '.') return kFormatErrorPeriodMissing;
    ++pos_;
    if (int error = required_number(d, false)) return error;
    e.add(w.value);
    e.add(d.value);
    last_width_ = w;
    return 0;
  }

  // O, B and Z: optional w, then optional .m with m not above w.
  int optional_width_and_minimum(Element& e, int too_many_digits) {
    Number w;
    if (int error = scan_number(w, true)) return error;
    if (!w.present) return 0;
    e.add(w.value);
    if (peek() != '.') return 0;
    ++pos_;
    Number m;
    if (int error = required_number(m, false)) return error;
    if (!w.supplied && m.value > w.value) return too_many_digits;
    e.add(m.value);
    return 0;
  }

  // Ew.d and Gw.d, optionally with Ee or De; EN and ES (also written GN,
  // GS) with an optional Ee.
  int exponent_form(Element& e, FormatCharClass letter) {
    int c = peek();
    if (is_letter(c, 'N') || is_letter(c, 'S')) {
      ++pos_;
      e.opcode = kFormExtended;
      e.variant = is_letter(c, 'N') ? kVariantEN : kVariantES;
      if (int error = width_and_digits(e)) return error;
      if (!last_width_.supplied && e.operands[1] > e.operands[0]) return kFormatErrorEsDigits;
      if (!is_letter(peek(), 'E')) return 0;
      ++pos_;
      Number exponent;
      if (int error = required_number(exponent, false)) return error;
      if (exponent.value == 0) return kFormatErrorZeroExponent;
      e.add(exponent.value);
      return 0;
    }
    if (int error = width_and_digits(e)) return error;
    c = peek();
    if (!is_letter(c, 'E') && !is_letter(c, 'D')) return 0;
    ++pos_;
    Number exponent;
    if (int error = required_number(exponent, false)) return error;
    e.add(exponent.value);
    if (is_letter(c, 'D')) {
      e.opcode = kFormExtended;
      e.variant = letter == kClassE ? kVariantED : kVariantGD;
    }
    return 0;
  }

  // One descriptor with its repeat count and operands, and the comma that
  // may follow it. Returns 0 or the format error to plant.
  int element() {
    int c = peek();
    if (c < 0) return kFormatErrorUnexpectedEnd;

    Number count;
    if (c == '+' || c == '-') {
      // A sign belongs to a scale factor only: sign, count, P.
      ++pos_;
      if (int error = scan_number(count, false)) return error;
      if (!count.present) return kFormatErrorNotPositive;
      if (c == '-') count.value = -count.value;
      if (!is_letter(peek(), 'P')) return kFormatErrorNotPositive;
    } else if ((c >= '0' && c <= '9') || c == '^') {
      if (int error = scan_number(count, true)) return error;
    }

    c = peek();
    if (c < 0) return kFormatErrorUnexpectedEnd;
    const FormatCharClass cls = format_char_class(static_cast<unsigned char>(c));
    if (cls == kClassInvalid) return kFormatErrorBadCharacter;
    // B may be the repeatable binary descriptor; BN and BZ are checked below.
    if (count.present && ((cls >= kClassColon && cls != kClassB) || cls == kClassQ)) {
      return kFormatErrorRepeatNotAllowed;
    }
    ++pos_;

    bool comma_may_follow = true;
    switch (cls) {
      case kClassX: {
        // nX is stored as TR n; X alone moves one column.
        Element e(kFormTR);
        e.add(count.present ? count.value : 1);
        write(e);
        break;
      }
      case kClassH: {
        if (!count.present || count.supplied) return kFormatErrorCountMissing;
        if (count.value > length_ - pos_) return kFormatErrorUnexpectedEnd;
        write_literal(text_ + pos_, count.value, -1);
        pos_ += count.value;
        break;
      }
      case kClassP: {
        if (!count.present || count.supplied) return kFormatErrorCountMissing;
        write(Element(kFormScale, count));
        break;
      }
      case kClassO:
      case kClassZ: {
        Element e(kFormZ, count);
        if (cls == kClassO) {
          e.opcode = kFormExtended;
          e.variant = kVariantO;
        }
        if (int error = optional_width_and_minimum(e, cls == kClassO ? kFormatErrorODigits : kFormatErrorZDigits)) {
          return error;
        }
        write(e);
        break;
      }
      case kClassQ: {
        Element e(kFormExtended);
        e.variant = kVariantQ;
        write(e);
        break;
      }
      case kClassA:
      case kClassL: {
        Element e(cls == kClassA ? kFormA : kFormL, count);
        Number w;
        if (int error = cls == kClassA ? scan_number(w, true) : required_number(w, true)) return error;
        if (w.present) e.add(w.value);
        write(e);
        break;
      }
      case kClassI: {
        Element e(kFormI, count);
        Number w;
        if (int error = required_number(w, true)) return error;
        e.add(w.value);
        if (peek() == '.') {
          ++pos_;
          Number m;
          if (int error = required_number(m, false)) return error;
          if (!w.supplied && m.value > w.value) return kFormatErrorIDigits;
          e.add(m.value);
        }
        write(e);
        break;
      }
      case kClassD:
      case kClassF: {
        Element e(cls == kClassD ? kFormD : kFormF, count);
        if (int error = width_and_digits(e)) return error;
        write(e);
        break;
      }
      case kClassE:
      case kClassG: {
        Element e(cls == kClassE ? kFormE : kFormG, count);
        if (int error = exponent_form(e, cls)) return error;
        write(e);
        break;
      }
      case kClassGroupStart: {
        if (depth_ == kMaxFormatGroupDepth) return kFormatErrorNesting;
        ++depth_;
        if (depth_ == 1) {
          // The last first-level group is where the format reverts to.
          reversion_point_ = out_.size();
          descriptor_follows_reversion_ = false;
        }
        write(Element(kFormGroup, count), depth_ > 1);
        comma_may_follow = false;
        break;
      }
      case kClassSlash:
        write(Element(kFormSlash, count));
        break;
      case kClassColon:
        write(Element(kFormColon), false);
        break;
      case kClassS: {
        c = peek();
        uint8_t opcode = kFormSignDefault;
        if (is_letter(c, 'S')) {
          ++pos_;
        } else if (is_letter(c, 'P')) {
          ++pos_;
          opcode = kFormSignPlus;
        }
        write(Element(opcode), false);
        break;
      }
      case kClassB: {
        c = peek();
        if (is_letter(c, 'N') || is_letter(c, 'Z')) {
          if (count.present) return kFormatErrorRepeatNotAllowed;
          ++pos_;
          write(Element(is_letter(c, 'N') ? kFormBlankNull : kFormBlankZero), false);
          break;
        }
        Element e(kFormExtended, count);
        e.variant = kVariantB;
        if (int error = optional_width_and_minimum(e, kFormatErrorBDigits)) return error;
        // Binary B is a data descriptor like O and Z, so a reverted part that
        // holds one must revert (its letter shares class 24 with BN and BZ).
        write(e, true);
        break;
      }
      case kClassDollar:
        write(Element(kFormDollar), false);
        break;
      case kClassGroupEnd:
        if (depth_ > 0) {
          --depth_;
          write(Element(kFormGroupEnd), false);
          break;
        }
        write_end();
        done_ = true;
        return 0;
      case kClassT: {
        c = peek();
        uint8_t opcode = kFormT;
        if (is_letter(c, 'L')) {
          ++pos_;
          opcode = kFormTL;
        } else if (is_letter(c, 'R')) {
          ++pos_;
          opcode = kFormTR;
        }
        Number n;
        if (int error = required_number(n, false)) return error;
        if (n.value == 0) return kFormatErrorNotPositive;
        if (opcode != kFormTR) out_.mark_moves_left();
        Element e(opcode);
        e.add(n.value);
        write(e, false);
        break;
      }
      case kClassApostrophe:
      case kClassQuote:
        if (int error = quoted_literal(static_cast<unsigned char>(c))) return error;
        break;
      default:
        // N, R, a period, a stray sign or a comma where a descriptor must stand.
        return kFormatErrorBadCharacter;
    }
    if (comma_may_follow && peek() == ',') ++pos_;
    return 0;
  }

  // A literal delimited by ' or ", a doubled delimiter standing for one.
  int quoted_literal(unsigned char delimiter) {
    int32_t stored = 0;
    int32_t i = pos_;
    for (;;) {
      if (i >= length_) return kFormatErrorUnexpectedEnd;
      if (text_[i] == delimiter) {
        if (i + 1 < length_ && text_[i + 1] == delimiter) {
          i += 2;
          ++stored;
          continue;
        }
        break;
      }
      ++i;
      ++stored;
    }
    write_literal(text_ + pos_, stored, delimiter);
    pos_ = i + 1;
    return 0;
  }

  // `delimiter` -1: the characters are taken as they are (nH).
  void write_literal(const unsigned char* chars, int32_t count, int delimiter) {
    uint8_t* at = out_.reserve(int64_t{1} + 5 + count);
    uint8_t* p = at;
    *p++ = kFormLiteral | kOpcodeHasCount;
    p += store_operand(p, count);
    if (delimiter < 0) {
      if (count > 0) std::memcpy(p, chars, static_cast<size_t>(count));
      p += count;
    } else {
      for (int32_t i = 0; i < count; ++i) {
        *p++ = *chars;
        chars += *chars == delimiter ? 2 : 1;
      }
    }
    out_.commit(static_cast<int32_t>(p - at));
    descriptor_follows_reversion_ |= delimiter < 0;  // nH is class 2, quotes are not
  }

  // `counts_for_reversion`: the descriptor is one whose presence after the
  // reversion point makes reversion worthwhile (classes below 19).
  void write(const Element& e, bool counts_for_reversion = true) {
    uint8_t* at = out_.reserve(kMaxElementBytes);
    uint8_t* p = at;
    *p++ =
        static_cast<uint8_t>(e.opcode | (e.has_count ? kOpcodeHasCount : 0) | (e.operand_count << kOperandCountShift));
    if (e.variant >= 0) *p++ = static_cast<uint8_t>(e.variant);
    if (e.has_count) p += store_operand(p, e.count);
    for (int i = 0; i < e.operand_count; ++i) p += store_operand(p, e.operands[i]);
    out_.commit(static_cast<int32_t>(p - at));
    descriptor_follows_reversion_ |= counts_for_reversion;
  }

  // The end element: the distance from the reversion point to the byte
  // after the opcode, or 0 when nothing there is worth reverting to.
  void write_end() {
    uint8_t* at = out_.reserve(1 + 2 + 4);
    const int32_t after_opcode = out_.size() + 1;
    const int32_t distance = descriptor_follows_reversion_ ? after_opcode - reversion_point_ : 0;
    at[0] = kFormEnd;
    if (distance < kDistanceEscape) {
      le::store16(at + 1, static_cast<uint16_t>(distance));
      out_.commit(3);
    } else {
      le::store16(at + 1, kDistanceEscape);
      le::store32(at + 3, static_cast<uint32_t>(distance));
      out_.commit(7);
    }
  }

  void plant_error(uint16_t number) {
    uint8_t* at = out_.reserve(3);
    at[0] = kFormError;
    le::store16(at + 1, number);
    out_.commit(3);
  }

  const unsigned char* text_;
  int32_t length_;
  int32_t pos_ = 0;
  FormatProgram& out_;
  int depth_ = 0;
  bool done_ = false;
  int32_t reversion_point_ = 0;
  bool descriptor_follows_reversion_ = false;
  int64_t supplied_count_ = 0;
  Number last_width_;
};

}  // namespace

FormatProgram compile_format(const char* text, int32_t length) {
  FormatProgram program;
  if (text == nullptr) {
    length = 0;
  } else if (length < 0) {
    size_t n = std::strlen(text);
    length = n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
  }
  FormatCompiler(reinterpret_cast<const unsigned char*>(text), length, program).run();
  return program;
}

}  // namespace rt
