// SPDX-License-Identifier: GPL-3.0-or-later
// Cost per value of the general and fixed two-decimal forms, on the mix of values
// that a decoded table holds: times, counters, temperatures, light readings,
// voltages, currents and MEMS readings.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "present/format.h"

namespace {

const teska::NumberStyle PlainStyle{"."};

// A reading as the decoder produces it: double arithmetic on a single-precision count.
double Count(int raw) {
  return static_cast<double>(static_cast<float>(raw));
}

std::vector<double> TableValues() {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> temperature(0x1400, 0x1C00);
  std::uniform_int_distribution<int> light(0, 4095);
  std::uniform_int_distribution<int> voltage(0x0A00, 0x0D00);
  std::uniform_int_distribution<int> hundredths(-20000, 20000);
  std::vector<double> values;
  for (int frame = 0; frame < 512; ++frame) {
    values.push_back(725 + 60.0 * frame);                      // time
    values.push_back(frame % 250);                             // command counters
    values.push_back(60);                                      // interval
    values.push_back(Count(temperature(random)) / 256);        // 26.25, 25.5 ...
    values.push_back(Count(0xFF00) / 256);                     // -1.00
    values.push_back(Count(light(random)));                    // 0..4095
    values.push_back(Count(voltage(random)) / 2 / 2047 * 25);  // 18.759..
    values.push_back(Count(0x0100) / 2 / 2047 * 0.5 * 1000);   // 31.265..
    values.push_back(hundredths(random) / 100.0);              // MEMS readings like -0.53
    values.push_back(22.01 + frame * 0.37);
  }
  return values;
}

const std::vector<double>& Values() {
  static const std::vector<double> values = TableValues();
  return values;
}

void BM_FormatGeneral(benchmark::State& state) {
  for (auto _ : state) {
    for (const double v : Values()) benchmark::DoNotOptimize(teska::FormatGeneral(v, PlainStyle));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Values().size()));
}

void BM_FormatFixed2(benchmark::State& state) {
  for (auto _ : state) {
    for (const double v : Values()) benchmark::DoNotOptimize(teska::FormatFixed2(v, PlainStyle));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Values().size()));
}

// The exports' way: appended to one growing text, no string per value.
void BM_AppendFixed2(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (const double v : Values()) {
      teska::AppendFixed2(out, v, PlainStyle);
      out += ';';
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Values().size()));
}

void BM_FormatElapsed(benchmark::State& state) {
  for (auto _ : state) {
    for (int t = 0; t < 512; ++t) benchmark::DoNotOptimize(teska::FormatElapsed(725 + 60.0 * t, PlainStyle));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 512));
}

BENCHMARK(BM_FormatGeneral);
BENCHMARK(BM_FormatFixed2);
BENCHMARK(BM_AppendFixed2);
BENCHMARK(BM_FormatElapsed);

}  // namespace

BENCHMARK_MAIN();
