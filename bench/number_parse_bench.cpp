// Real input conversion against std::from_chars of the same texts.
//
// Three deterministic mixes: shortest texts of random doubles (up to 17
// digits), shortest texts of random floats (up to 9 digits), and short typed
// values such as a user enters at the console. Each benchmark converts every
// text of its mix once per iteration; compare the time per item.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "input/number_parse.h"

namespace {

// Every text of a mix sits back to back in one string, with no separator or terminator, so a text
// is reached only through its offset and length. Text i runs from starts[i] up to starts[i+1];
// with kTexts texts there are kTexts + 1 offsets.
struct TextMix {
  std::string bytes;
  std::vector<int32_t> starts;  // one more than the texts: the end of the last
  int32_t count() const { return static_cast<int32_t>(starts.size()) - 1; }
  const char* text(int32_t i) const { return bytes.data() + starts[i]; }
  int32_t length(int32_t i) const { return starts[i + 1] - starts[i]; }
};

constexpr int32_t kTexts = 4096;

// One step of a 64-bit linear congruential generator, wrapping modulo 2^64 through unsigned
// arithmetic. The shift drops the 11 low bits, whose periods are short in such a generator, so
// every result is below 2^53.
uint64_t next_random(uint64_t& state) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return state >> 11;
}

template <typename Make>
TextMix make_mix(Make make) {
  TextMix mix;
  // The fixed seed makes each mix identical on every run, so times stay comparable from one build
  // to the next.
  uint64_t state = 20240611;
  char buffer[64];
  for (int32_t i = 0; i < kTexts; ++i) {
    // The offset is recorded before the text is appended, and the push after the loop adds the end
    // of the last text.
    mix.starts.push_back(static_cast<int32_t>(mix.bytes.size()));
    // The maker writes one text into the 64-byte buffer from its start and returns the pointer
    // just past it.
    char* end = make(state, buffer, buffer + sizeof buffer);
    mix.bytes.append(buffer, end);
  }
  mix.starts.push_back(static_cast<int32_t>(mix.bytes.size()));
  return mix;
}

// Random significands with decimal exponents between -30 and 30.
const TextMix& double_mix() {
  static const TextMix mix = make_mix([](uint64_t& state, char* first, char* last) {
    // The 53 low bits scaled by 2^-53 give a significand in [0, 1) with full double resolution; a
    // zero draw gives the text "0" or "-0". The exponent takes 61 values, -30 to 30. Plain
    // to_chars writes the shortest text that reads back to the same double.
    const double significand = static_cast<double>(next_random(state) & ((uint64_t{1} << 53) - 1)) * 0x1p-53;
    const int exponent = static_cast<int>(next_random(state) % 61) - 30;
    double value = significand * std::pow(10.0, exponent);
    if (next_random(state) & 1) value = -value;
    return std::to_chars(first, last, value).ptr;
  });
  return mix;
}

const TextMix& float_mix() {
  static const TextMix mix = make_mix([](uint64_t& state, char* first, char* last) {
    // The same scheme at float precision: 24 bits scaled by 2^-24, with exponents from -10 to 10.
    // The power of ten is rounded to float before the product.
    const float significand = static_cast<float>(next_random(state) & ((1u << 24) - 1)) * 0x1p-24f;
    const int exponent = static_cast<int>(next_random(state) % 21) - 10;
    float value = significand * static_cast<float>(std::pow(10.0, exponent));
    if (next_random(state) & 1) value = -value;
    return std::to_chars(first, last, value).ptr;
  });
  return mix;
}

// Integers, money-like values and small exponents, as typed.
const TextMix& typed_mix() {
  static const TextMix mix = make_mix([](uint64_t& state, char* first, char* last) {
    // A single draw feeds every part of the text. The low bits give the whole part, bits from 20
    // choose the shape, bits from 30 give the fraction digits and bits from 40 the exponent. For
    // whole 1234 and a fraction draw of 7, the shapes are "1234", "1234.7", "-.7" and "4.7eE" with
    // E from 0 to 8. A fraction below 10 loses its leading zero, so 1234.07 never appears.
    const uint64_t pick = next_random(state);
    const int64_t whole = static_cast<int64_t>(pick % 10000);
    switch ((pick >> 20) % 4) {
      case 0:
        return std::to_chars(first, last, whole).ptr;
      case 1: {
        char* p = std::to_chars(first, last, whole).ptr;
        *p++ = '.';
        return std::to_chars(p, last, (pick >> 30) % 100).ptr;
      }
      case 2: {
        char* p = first;
        *p++ = '-';
        *p++ = '.';
        return std::to_chars(p, last, (pick >> 30) % 1000).ptr;
      }
      default: {
        char* p = std::to_chars(first, last, whole % 10).ptr;
        *p++ = '.';
        p = std::to_chars(p, last, (pick >> 30) % 10).ptr;
        *p++ = 'e';
        return std::to_chars(p, last, static_cast<int>((pick >> 40) % 9)).ptr;
      }
    }
  });
  return mix;
}

// Each timed iteration converts all 4096 texts once, so items are iterations times the mix size.
// Results and errors are both ignored.
template <typename T>
void run_from_chars(benchmark::State& state, const TextMix& mix) {
  for (auto _ : state) {
    for (int32_t i = 0; i < mix.count(); ++i) {
      T value{};
      std::from_chars(mix.text(i), mix.text(i) + mix.length(i), value);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * mix.count());
}

void run_decimal_to_binary(benchmark::State& state, const TextMix& mix) {
  for (auto _ : state) {
    for (int32_t i = 0; i < mix.count(); ++i) {
      double value = 0;
      // The converted double lands in value; the return value is not checked.
      rt::decimal_to_binary(mix.text(i), mix.length(i), 0, 0, value);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * mix.count());
}

template <typename T>
void run_parse_real(benchmark::State& state, const TextMix& mix) {
  // The item type follows the size of T: 4 bytes gives Real4, and anything else gives Real8.
  const rt::ItemType type = sizeof(T) == 4 ? rt::ItemType::Real4 : rt::ItemType::Real8;
  for (auto _ : state) {
    for (int32_t i = 0; i < mix.count(); ++i) {
      T value{};
      rt::parse_real(mix.text(i), mix.length(i), rt::kListDirectedReal, type, &value);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * mix.count());
}

void BM_Doubles_FromChars(benchmark::State& state) { run_from_chars<double>(state, double_mix()); }
void BM_Doubles_DecimalToBinary(benchmark::State& state) { run_decimal_to_binary(state, double_mix()); }
void BM_Doubles_ParseRealReal8(benchmark::State& state) { run_parse_real<double>(state, double_mix()); }
void BM_Singles_FromCharsFloat(benchmark::State& state) { run_from_chars<float>(state, float_mix()); }
// The float texts are read into doubles here, beside the float reads above, to show what the wider
// target costs.
void BM_Singles_FromCharsDouble(benchmark::State& state) { run_from_chars<double>(state, float_mix()); }
void BM_Singles_DecimalToBinary(benchmark::State& state) { run_decimal_to_binary(state, float_mix()); }
void BM_Singles_ParseRealReal4(benchmark::State& state) { run_parse_real<float>(state, float_mix()); }
void BM_Typed_FromChars(benchmark::State& state) { run_from_chars<double>(state, typed_mix()); }
void BM_Typed_DecimalToBinary(benchmark::State& state) { run_decimal_to_binary(state, typed_mix()); }
// The typed texts go to Real4 here, while the from_chars run reads them into doubles.
void BM_Typed_ParseRealReal4(benchmark::State& state) { run_parse_real<float>(state, typed_mix()); }

BENCHMARK(BM_Doubles_FromChars);
BENCHMARK(BM_Doubles_DecimalToBinary);
BENCHMARK(BM_Doubles_ParseRealReal8);
BENCHMARK(BM_Singles_FromCharsFloat);
BENCHMARK(BM_Singles_FromCharsDouble);
BENCHMARK(BM_Singles_DecimalToBinary);
BENCHMARK(BM_Singles_ParseRealReal4);
BENCHMARK(BM_Typed_FromChars);
BENCHMARK(BM_Typed_DecimalToBinary);
BENCHMARK(BM_Typed_ParseRealReal4);

}  // namespace
