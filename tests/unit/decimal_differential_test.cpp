// Decimal text to double and float, compared with std::from_chars.
//
// Deterministic pseudo-random texts of every shape the scanner takes: 1 to
// 25 digits with the point anywhere, leading zeros, blanks and signs, E, e,
// D, d and bare-sign exponents across the whole range and far beyond, scale
// factors and implied digits; texts just off and exactly on the halfway
// points between doubles and between floats, subnormals, and the edges of
// overflow and underflow; and texts with something left over. Each text is
// converted by decimal_to_binary and, for a single-precision item, by
// parse_real; the reference is std::from_chars of the same number written
// plainly as "digits e exponent", with the status rules applied to it. Values
// and statuses must agree bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

#include "errors/error_state.h"
#include "errors/raise.h"
#include "input/number_parse.h"

namespace {

using rt::RealStatus;

// Exact midpoints between doubles need 54 significant bits.
static_assert(std::numeric_limits<long double>::digits >= 64);

constexpr int32_t kErrorRealOverflow = 6102;
constexpr int32_t kErrorInvalidReal = 6103;
constexpr int32_t kErrorSingleOverflow = 6104;
constexpr int64_t kExponentSaturation = 5201;
constexpr double kSinglePrecisionLimit = std::bit_cast<double>(uint64_t{0x47EFFFFFE0000001});

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {  // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }
  int64_t between(int64_t low, int64_t high) { return low + static_cast<int64_t>(next() % (high - low + 1)); }
  bool chance(int percent) { return between(1, 100) <= percent; }

 private:
  uint64_t state_;
};

// A text and what it means: the mantissa digits as written (leading zeros
// included) and the decimal exponent of the last of them once the written
// exponent (saturated), the scale adjustment and the implied digits apply.
struct Case {
  std::string text;
  int32_t scale_adjust = 0;
  int32_t implied_digits = 0;
  bool valid = true;
  bool negative = false;
  std::string digits;
  int64_t exponent = 0;
};

// Appends an optional run of leading blanks and a sign.
void write_prefix(Random& random, Case& c) {
  static const char kBlanks[] = {' ', '\t', '\r', '\n'};
  for (int64_t n = random.chance(30) ? random.between(1, 3) : 0; n > 0; --n) c.text += kBlanks[random.between(0, 3)];
  const int64_t sign = random.between(0, 3);
  c.negative = sign == 0;
  if (sign == 0) c.text += '-';
  if (sign == 1) c.text += '+';
}

// Writes digits x 10^exponent (of the last digit) after the prefix: the point
// anywhere or nowhere, the exponent in any of its forms or, when it comes to
// zero, sometimes left out.
void write_number(Random& random, const std::string& digits, int64_t exponent, Case& c) {
  write_prefix(random, c);
  const auto n = static_cast<int64_t>(digits.size());
  const bool point = random.chance(75);
  const int64_t integer_digits = point ? random.between(0, n) : n;
  c.text += digits.substr(0, integer_digits);
  if (point) c.text += '.' + digits.substr(integer_digits);
  const int64_t written = exponent + (n - integer_digits);
  c.digits = digits;
  c.exponent = exponent;
  if (written == 0 && random.chance(30)) return;
  static const char* const kLetters[] = {"E", "e", "D", "d", ""};
  const char* letter = kLetters[random.between(0, 4)];
  c.text += letter;
  if (written < 0) {
    c.text += '-';
  } else if (*letter == '\0' || random.chance(50)) {
    c.text += '+';  // a bare-sign exponent needs its sign
  }
  c.text += std::string(random.chance(10) ? random.between(1, 3) : 0, '0');
  c.text += std::to_string(written < 0 ? -written : written);
}

std::string random_digits(Random& random, int64_t count) {
  std::string digits;
  for (int64_t i = 0; i < count; ++i) digits += static_cast<char>('0' + random.between(0, 9));
  return digits;
}

// Any shape: 1 to 25 digits (leading zeros at times), the point anywhere,
// any exponent form and size, and now and then a scale adjustment or
// implied digits.
Case free_form(Random& random) {
  Case c;
  write_prefix(random, c);
  std::string digits = random.chance(15) ? std::string(random.between(1, 30), '0') : "";
  digits += random_digits(random, random.between(1, 25));
  if (random.chance(3)) digits = std::string(random.between(1, 12), '0');  // a zero
  const auto n = static_cast<int64_t>(digits.size());
  const bool point = random.chance(70);
  const int64_t integer_digits = point ? random.between(0, n) : n;
  c.text += digits.substr(0, integer_digits);
  if (point) c.text += '.' + digits.substr(integer_digits);

  if (random.chance(15)) {
    c.scale_adjust = static_cast<int32_t>(random.chance(90) ? random.between(-9, 9) : random.between(-6000, 6000));
    c.implied_digits = static_cast<int32_t>(random.chance(90) ? random.between(0, 9) : random.between(0, 6000));
  }
  int64_t in_effect = c.scale_adjust;  // the scale counts only without an exponent
  if (random.chance(75)) {
    static const char* const kLetters[] = {"E", "e", "D", "d", ""};
    const char* letter = kLetters[random.between(0, 4)];
    const int64_t range = random.between(1, 100);
    int64_t magnitude = range <= 70   ? random.between(0, 350)
                        : range <= 90 ? random.between(0, 5400)
                                      : static_cast<int64_t>(random.next() % 100000000000000000);
    const int64_t sign = random.between(0, 2);  // none, "+" or "-"
    c.text += letter;
    if (sign == 1 || (sign == 0 && *letter == '\0')) c.text += '+';
    if (sign == 2) c.text += '-';
    c.text += std::string(random.chance(10) ? random.between(1, 3) : 0, '0') + std::to_string(magnitude);
    magnitude = std::min(magnitude, kExponentSaturation);
    in_effect = sign == 2 ? -magnitude : magnitude;
  }
  c.digits = digits;
  c.exponent = in_effect - (point ? 0 : c.implied_digits) - (n - integer_digits);
  return c;
}

// The digits and exponent (of the last digit) of a scientific text such as
// "1.25e+07" (which std::to_chars does not terminate).
void split_scientific(const char* first, const char* last, std::string& digits, int64_t& exponent) {
  digits.clear();
  const char* p = first;
  for (; p < last && *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  ASSERT_LT(p, last);
  if (*++p == '+') ++p;
  ASSERT_EQ(std::from_chars(p, last, exponent).ptr, last);
  exponent -= static_cast<int64_t>(digits.size() - 1);
}

// A positive double from random bits: any exponent, subnormals included,
// and now and then one of the edges.
double random_double(Random& random) {
  if (random.chance(2)) {
    static const double kEdges[] = {
        DBL_MAX, std::nextafter(DBL_MAX, 0.0), 0.0, 0x1p-1074, DBL_MIN, std::nextafter(DBL_MIN, 0.0), 0x1p-1022 * 0.5};
    return kEdges[random.between(0, 6)];
  }
  const uint64_t field = random.chance(5) ? 0 : random.between(1, 2046);
  return std::bit_cast<double>((field << 52) | (random.next() >> 12));
}

float random_float(Random& random) {
  if (random.chance(2)) {
    static const float kEdges[] = {FLT_MAX, std::nextafter(FLT_MAX, 0.0f), 0.0f, 0x1p-149f, FLT_MIN};
    return kEdges[random.between(0, 4)];
  }
  const uint32_t field = random.chance(5) ? 0 : static_cast<uint32_t>(random.between(1, 254));
  return std::bit_cast<float>((field << 23) | static_cast<uint32_t>(random.next() >> 41));
}

// The midpoint between a double and the next one up (2^1024 above DBL_MAX),
// exact in long double.
long double double_midpoint(double d) {
  const long double next = d == DBL_MAX ? std::ldexp(1.0L, 1024) : std::nextafter(d, INFINITY);
  return (d + next) / 2;
}

double float_midpoint(float f) {
  const double next = f == FLT_MAX ? 0x1p128 : std::nextafter(f, INFINITY);
  return (f + next) / 2;
}

// A text of `mid` to `precision` digits after the first, in one of the
// shapes write_number chooses.
template <typename T>
Case written_to_precision(Random& random, T mid, int precision) {
  char buffer[64];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, mid, std::chars_format::scientific, precision).ptr;
  std::string digits;
  int64_t exponent = 0;
  split_scientific(buffer, end, digits, exponent);
  Case c;
  write_number(random, digits, exponent, c);
  return c;
}

// Within a few units of the 15th to 25th digit of a halfway point between
// two doubles: the digits decide on which side it lies.
Case near_double_midpoint(Random& random) {
  const long double mid = double_midpoint(random_double(random));
  return written_to_precision(random, mid, static_cast<int>(random.between(14, 24)));
}

// The same near the halfway points between floats: the double rounding guard.
Case near_float_midpoint(Random& random) {
  const double mid = float_midpoint(random_float(random));
  return written_to_precision(random, mid, static_cast<int>(random.between(7, 24)));
}

// A halfway point written out exactly: a tie, which rounds to even. Doubles
// from 2^40 to 2^80 and floats from 2^-8 to 2^60 keep the text short.
Case exact_midpoint(Random& random) {
  char buffer[200];
  const char* end = nullptr;
  if (random.chance(50)) {
    const double d = std::ldexp(1.0 + static_cast<double>(random.next() >> 12) * 0x1p-52, random.between(40, 80));
    end = std::to_chars(buffer, buffer + sizeof buffer, double_midpoint(d), std::chars_format::scientific, 60).ptr;
  } else {
    const float f = std::ldexp(1.0f + static_cast<float>(random.next() >> 41) * 0x1p-23f, random.between(-8, 60));
    end = std::to_chars(buffer, buffer + sizeof buffer, float_midpoint(f), std::chars_format::scientific, 60).ptr;
  }
  std::string digits;
  int64_t exponent = 0;
  split_scientific(buffer, end, digits, exponent);
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  Case c;
  write_number(random, digits, exponent, c);
  return c;
}

// A valid text with something after it that no number may end with, or a
// byte inside it that no number holds: the bytes on either side of the
// digits, blanks, letters, a NUL and bytes above 127 among them.
Case left_over(Random& random) {
  static const std::string kTails[] = {" ", "x", "e", "E+", "d-", "+", "-", ":", "/", "e5e", ".5."};
  static const std::string kInside[] = {":", "/", "x", ",", std::string(1, '\0'), "\xBA", "\xFF", "\x80"};
  Case c = random.chance(50) ? free_form(random) : near_double_midpoint(random);
  if (random.chance(50)) {
    c.text += kTails[random.between(0, 10)];
  } else {
    c.text.insert(random.between(0, static_cast<int64_t>(c.text.size()) - 1), kInside[random.between(0, 7)]);
  }
  c.valid = false;
  return c;
}

Case random_case(Random& random) {
  const int64_t shape = random.between(1, 100);
  if (shape <= 40) return free_form(random);
  if (shape <= 65) return near_double_midpoint(random);
  if (shape <= 85) return near_float_midpoint(random);
  if (shape <= 93) return exact_midpoint(random);
  return left_over(random);
}

// ---- The reference ---------------------------------------------------------

struct Result {
  RealStatus status = RealStatus::Ok;
  double value = 0;
  int32_t single_code = 0;  // what parse_real raises for a single-precision item
  float single = 0;
};

Result zero(bool negative) {
  Result r;
  r.value = negative ? -0.0 : 0.0;
  r.single = negative ? -0.0f : 0.0f;
  return r;
}

Result overflow() {
  Result r;
  r.status = RealStatus::Overflow;
  r.single_code = kErrorRealOverflow;
  return r;
}

Result expected(const Case& c) {
  if (!c.valid) {
    Result r;
    r.status = RealStatus::Invalid;
    r.single_code = kErrorInvalidReal;
    return r;
  }
  const size_t first = c.digits.find_first_not_of('0');
  if (first == std::string::npos) return zero(c.negative);
  const auto significant = static_cast<int64_t>(c.digits.size() - first);
  const int64_t leading = c.exponent + significant - 1;  // the decimal exponent of the first digit
  if (leading >= 5201) return overflow();
  if (leading < -5200) return zero(c.negative);
  const std::string plain = c.digits.substr(first) + "e" + std::to_string(c.exponent);
  Result r;
  if (std::from_chars(plain.data(), plain.data() + plain.size(), r.value).ec == std::errc::result_out_of_range) {
    if (leading > 0) return overflow();
    r.value = 0;
  }
  if (std::from_chars(plain.data(), plain.data() + plain.size(), r.single).ec == std::errc::result_out_of_range) {
    r.single = 0;  // within the single-precision limit only underflow is out of range
  }
  if (r.value > kSinglePrecisionLimit) r.single_code = kErrorSingleOverflow;
  if (c.negative) {
    r.value = -r.value;
    r.single = -r.single;
  }
  return r;
}

// ---- The conversions -------------------------------------------------------

// parse_real for an item of the given type; the code it raises, or 0.
template <typename T>
int32_t parse_item(const char* text, int32_t length, const Case& c, rt::ItemType type, T& value) {
  rt::EditDescriptor descriptor;
  descriptor.form = rt::kFormF;
  descriptor.digits = c.implied_digits;
  descriptor.scale = -c.scale_adjust;
  rt::g_errors.statement_kind = rt::StatementKind::Read;
  rt::g_errors.error_handling_requested = true;
  rt::RecoveryPoint point;
  int32_t code = 0;
  try {
    rt::parse_real(text, length, descriptor, type, &value);
  } catch (const rt::StatementAbandoned& abandoned) {
    code = abandoned.status;
  }
  rt::clear_statement_flags();
  return code;
}

class Comparer {
 public:
  void check(const Case& c) {
    ++checked_;
    // A block of exactly the text's length: a read past its end shows under
    // AddressSanitizer.
    const auto length = static_cast<int32_t>(c.text.size());
    const std::unique_ptr<char[]> text(new char[c.text.size() + 1]);
    std::memcpy(text.get(), c.text.data(), c.text.size());
    const Result want = expected(c);
    double value = 0.25;
    const RealStatus status = rt::decimal_to_binary(text.get(), length, c.scale_adjust, c.implied_digits, value);
    float single = 0.25f;
    const int32_t code = parse_item(text.get(), length, c, rt::ItemType::Real4, single);
    // A double item takes the same value and raises what the status says.
    double item = 0.25;
    const int32_t item_code = parse_item(text.get(), length, c, rt::ItemType::Real8, item);
    const int32_t want_item_code = want.status == RealStatus::Invalid    ? kErrorInvalidReal
                                   : want.status == RealStatus::Overflow ? kErrorRealOverflow
                                                                         : 0;
    const bool double_ok =
        status == want.status && item_code == want_item_code &&
        (status != RealStatus::Ok || (std::bit_cast<uint64_t>(value) == std::bit_cast<uint64_t>(want.value) &&
                                      std::bit_cast<uint64_t>(item) == std::bit_cast<uint64_t>(want.value)));
    const bool single_ok = code == want.single_code &&
                           (code != 0 || std::bit_cast<uint32_t>(single) == std::bit_cast<uint32_t>(want.single));
    if (status == RealStatus::Overflow) ++overflows_;
    if (status == RealStatus::Invalid) ++invalid_;
    if (status == RealStatus::Ok && value != 0 && std::fabs(value) < DBL_MIN) ++subnormals_;
    if (double_ok && single_ok) return;
    if (++mismatches_ <= 20) {
      char line[400];
      std::snprintf(line, sizeof line,
                    "\"%s\" scale %d implied %d: status %d value %a item %a single code %d %a; want %d %a %d %a\n",
                    c.text.c_str(), c.scale_adjust, c.implied_digits, static_cast<int>(status), value, item, code,
                    single, static_cast<int>(want.status), want.value, want.single_code, want.single);
      report_ += line;
    }
  }
  int64_t checked() const { return checked_; }
  int64_t mismatches() const { return mismatches_; }
  int64_t overflows() const { return overflows_; }
  int64_t invalid() const { return invalid_; }
  int64_t subnormals() const { return subnormals_; }
  const std::string& report() const { return report_; }

 private:
  int64_t checked_ = 0;
  int64_t mismatches_ = 0;
  int64_t overflows_ = 0;
  int64_t invalid_ = 0;
  int64_t subnormals_ = 0;
  std::string report_;
};

void run(uint64_t seed, int64_t count, Comparer& comparer) {
  Random random(seed);
  for (int64_t i = 0; i < count; ++i) comparer.check(random_case(random));
}

TEST(DecimalDifferential, TextsMatchFromChars) {
  Comparer comparer;
  run(20240611, 300000, comparer);
  EXPECT_EQ(comparer.mismatches(), 0) << comparer.report();
  // Every outcome is reached often.
  EXPECT_GT(comparer.overflows(), 3000);
  EXPECT_GT(comparer.invalid(), 10000);
  EXPECT_GT(comparer.subnormals(), 3000);
}

// The long run: DECIMAL_DIFFERENTIAL_COUNT texts (20 million when unset).
TEST(DecimalDifferential, DISABLED_LongRun) {
  int64_t count = 20000000;
  if (const char* text = std::getenv("DECIMAL_DIFFERENTIAL_COUNT")) count = std::atoll(text);
  Comparer comparer;
  run(static_cast<uint64_t>(count), count, comparer);
  std::printf("checked %lld texts, %lld mismatches\n", static_cast<long long>(comparer.checked()),
              static_cast<long long>(comparer.mismatches()));
  EXPECT_EQ(comparer.mismatches(), 0) << comparer.report();
}

}  // namespace
