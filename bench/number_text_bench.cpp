// Real-to-text cost against std::to_chars of the same values: single-precision
// values in the list-directed layout and doubles under ES15.7, each beside
// to_chars in its shortest form and with the same number of digits.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "output/number_text.h"

namespace {

constexpr size_t kValueCount = 4096;

// A fixed mix: magnitudes from 1e-8 to 1e8 of either sign, with some small
// integers, halves and zeros among them, as program output tends to have.
const std::vector<double>& doubles() {
  // Seed 7 fixes the mix. Slot i % 16 == 0 holds an integer from 0 to 999, slot 1 a half from 0 to
  // 99.5 and slot 2 a zero. The other 13 slots in 16 hold magnitudes log-uniform between 1e-8 and
  // 1e8. The sign draw comes after the value draw, so zeros can be -0.0, and changing how many
  // draws any case takes shifts every later value.
  static const std::vector<double> values = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> decade(-8.0, 8.0);
    std::vector<double> v;
    v.reserve(kValueCount);
    for (size_t i = 0; i < kValueCount; ++i) {
      double x;
      switch (i % 16) {
        case 0:
          x = static_cast<double>(rng() % 1000);
          break;
        case 1:
          x = static_cast<double>(rng() % 200) / 2;
          break;
        case 2:
          x = 0.0;
          break;
        default:
          x = std::pow(10.0, decade(rng));
          break;
      }
      v.push_back(rng() & 1 ? -x : x);
    }
    return v;
  }();
  return values;
}

// These are the doubles rounded to float in the same order, so the float and double runs see
// matching values. Every magnitude fits in float's range.
const std::vector<float>& singles() {
  static const std::vector<float> values = [] {
    std::vector<float> v;
    for (double x : doubles()) v.push_back(static_cast<float>(x));
    return v;
  }();
  return values;
}

template <typename Value, typename Convert>
void run(benchmark::State& state, const std::vector<Value>& values, Convert convert) {
  // One value is converted per iteration, cycling through all 4096 values, so items equal
  // iterations.
  char out[rt::kNumberScratchSize];
  size_t i = 0;
  for (auto _ : state) {
    // DoNotOptimize on the returned end pointer and ClobberMemory on the buffer keep the
    // conversion and its stores from being removed.
    benchmark::DoNotOptimize(convert(values[i], out));
    benchmark::ClobberMemory();
    i = (i + 1) % values.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FormatReal_ListReal4(benchmark::State& state) {
  run(state, singles(), [](float v, char* out) { return rt::format_real(v, rt::kListReal4, out); });
}
void BM_ToChars_Float_Shortest(benchmark::State& state) {
  run(state, singles(), [](float v, char* out) { return std::to_chars(out, out + 64, v).ptr; });
}
void BM_ToChars_Float_Scientific6(benchmark::State& state) {
  run(state, singles(),
      [](float v, char* out) { return std::to_chars(out, out + 64, v, std::chars_format::scientific, 6).ptr; });
}

rt::EditDescriptor es15_7() {
  // The ES15.7 descriptor is set by hand: a field 15 wide with 7 digits after the point.
  rt::EditDescriptor spec;
  spec.form = rt::kFormExtended;
  spec.form_variant = rt::kVariantES;
  spec.width = 15;
  spec.digits = 7;
  return spec;
}

void BM_FormatReal_ES15_7(benchmark::State& state) {
  const rt::EditDescriptor spec = es15_7();
  run(state, doubles(), [&](double v, char* out) { return rt::format_real(v, false, spec, out); });
}
void BM_ToChars_Double_Shortest(benchmark::State& state) {
  run(state, doubles(), [](double v, char* out) { return std::to_chars(out, out + 64, v).ptr; });
}
void BM_ToChars_Double_Scientific7(benchmark::State& state) {
  run(state, doubles(),
      [](double v, char* out) { return std::to_chars(out, out + 64, v, std::chars_format::scientific, 7).ptr; });
}

BENCHMARK(BM_FormatReal_ListReal4);
BENCHMARK(BM_ToChars_Float_Shortest);
BENCHMARK(BM_ToChars_Float_Scientific6);
BENCHMARK(BM_FormatReal_ES15_7);
BENCHMARK(BM_ToChars_Double_Shortest);
BENCHMARK(BM_ToChars_Double_Scientific7);

}  // namespace
