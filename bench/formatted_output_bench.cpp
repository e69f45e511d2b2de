// A whole formatted WRITE of one double per statement to a file, under
// "(ES15.7)" and "(F12.4)", against std::to_chars of the same values into a
// buffer: the cost of the statement machinery, the format and the record
// around the conversion itself.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "runtime.h"

namespace {

constexpr int32_t kUnit = 10;
constexpr size_t kValueCount = 4096;
// The file is rewound now and then so that it stays small.
constexpr int kStatementsPerRewind = 1 << 16;

const std::vector<double>& values() {
  static const std::vector<double> v = [] {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> decade(-4.0, 6.0);
    std::vector<double> out;
    for (size_t i = 0; i < kValueCount; ++i) {
      double x = std::pow(10.0, decade(rng));
      out.push_back(rng() & 1 ? -x : x);
    }
    return out;
  }();
  return v;
}

// Connects the unit to a scratch file once for the whole run.
void connect_unit() {
  static bool connected = false;
  if (connected) return;
  static std::string path = [] {
    char dir[] = "/tmp/formatted_output_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    return std::string(dir) + "/out.dat";
  }();
  if (open_statement(kUnit, path.data(), static_cast<int32_t>(path.size()), "REPLACE", 7, nullptr, 0, nullptr, 0,
                     nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr,
                     nullptr, 0, nullptr, 0, nullptr, 0, 0) != 0) {
    std::abort();
  }
  std::atexit([] {
    std::remove(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
  });
  connected = true;
}

void write_statements(benchmark::State& state, const char* format) {
  connect_unit();
  const std::vector<double>& v = values();
  size_t i = 0;
  int since_rewind = 0;
  for (auto _ : state) {
    io_begin_write(kUnit, format, -1, nullptr, 0, 0);
    io_write_real8(v[i]);
    io_end_write();
    i = (i + 1) % v.size();
    if (++since_rewind == kStatementsPerRewind) {
      state.PauseTiming();
      rewind_statement(kUnit, 0);
      since_rewind = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_WriteES15_7(benchmark::State& state) { write_statements(state, "(ES15.7)"); }
void BM_WriteF12_4(benchmark::State& state) { write_statements(state, "(F12.4)"); }

// The conversions alone, as the standard library does them.
void BM_ToCharsScientific7(benchmark::State& state) {
  const std::vector<double>& v = values();
  char buffer[64];
  size_t i = 0;
  for (auto _ : state) {
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v[i], std::chars_format::scientific, 7);
    benchmark::DoNotOptimize(result.ptr);
    benchmark::ClobberMemory();
    i = (i + 1) % v.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ToCharsFixed4(benchmark::State& state) {
  const std::vector<double>& v = values();
  char buffer[64];
  size_t i = 0;
  for (auto _ : state) {
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v[i], std::chars_format::fixed, 4);
    benchmark::DoNotOptimize(result.ptr);
    benchmark::ClobberMemory();
    i = (i + 1) % v.size();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_WriteES15_7);
BENCHMARK(BM_ToCharsScientific7);
BENCHMARK(BM_WriteF12_4);
BENCHMARK(BM_ToCharsFixed4);

}  // namespace
