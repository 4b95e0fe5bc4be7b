// SPDX-License-Identifier: GPL-3.0-or-later
// A frame step with a full table (build the view, replace the report, rewrite the
// 2000-row export from the window's export cache) against the floor of merely
// writing the same bytes to the same files, side by side in one run, on disk and
// in a RAM-backed folder. The step without a cache, which formats the whole table
// again, runs too, for comparison.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "core/atomic_file.h"
#include "core/records.h"
#include "present/frame_view.h"
#include "present/output_files.h"
#include "ratio_reporter.h"

namespace {

class NoDisplay : public teska::FrameDisplay {
 public:
  void PutSystView(const teska::FrameView&) override {}
  void PutMemsView(const teska::FrameView&) override {}
};

// Where the files go: a folder on disk beside the build, or one in RAM.
enum Medium { Disk = 0, Ram = 1 };

std::filesystem::path BenchDir(Medium medium) {
  static const std::string name = "teska-bench-show-" + std::to_string(std::random_device{}());
  static const std::array<std::filesystem::path, 2> dirs = [] {
    const std::filesystem::path ram = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::array<std::filesystem::path, 2> made = {std::filesystem::current_path() / name, ram / name};
    for (const auto& dir : made) std::filesystem::create_directories(dir);
    return made;
  }();
  return dirs[static_cast<std::size_t>(medium)];
}

double Count(int raw) {
  return static_cast<double>(static_cast<float>(raw));
}

// 2000 SYST frames of a healthy pass, one a minute.
teska::LoadState FullLoad(Medium medium) {
  teska::LoadState load;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> temperature(0x1400, 0x1C00);
  std::uniform_int_distribution<int> light(0, 4095);
  std::uniform_int_distribution<int> voltage(0x0A00, 0x0D00);
  for (int n = 0; n < teska::RecordCapacity; ++n) {
    teska::TelemetryRecord* record = load.SystRecords.Append();
    record->Value = {725.0 + 60 * n, n % 250 + 0.0, n % 250 + 1.0, 60, 1};
    for (int i = 5; i <= 15; i += 2) record->Value[i] = Count(temperature(random)) / 256;
    for (int i = 6; i <= 16; i += 2) record->Value[i] = Count(light(random));
    record->Value[18] = Count(voltage(random)) / 2 / 2047 * 25;
    record->Value[19] = Count(0x0800) / 2 / 2047 * 5;
    record->Value[20] = Count(0x0100 + n % 64) / 2 / 2047 * 0.5 * 1000;
    record->Present.set();  // every value carried, as in a pass without damage
    record->RawText = "SYST " + std::to_string(725 + 60 * n) +
                      " 2 14 60 1 1A40 01F4 1980 0200 1900 0000 1880 "
                      "0000 1800 0000 FF00 0000 0 0C00 0800 0100";
  }
  load.LogPath = (BenchDir(medium) / "beacon.txt").string();
  load.ReportPath = (BenchDir(medium) / "beacon.info").string();
  return load;
}

constexpr long long ShownFrame = 1000;
const teska::NumberStyle PlainStyle{"."};

Medium MediumOf(const benchmark::State& state) {
  return static_cast<Medium>(state.range(0));
}

// A frame step as the window makes it: the export comes from the cache.
void BM_FrameStep(benchmark::State& state) {
  teska::LoadState load = FullLoad(MediumOf(state));
  teska::ExportCache cache;
  NoDisplay display;
  long long frame = ShownFrame;
  for (auto _ : state) {
    frame = frame == ShownFrame ? ShownFrame + 1 : ShownFrame;
    const teska::ShowOutcome outcome = teska::ShowSystFrame(load, cache, display, frame, PlainStyle);
    if (!outcome.Failures.empty()) state.SkipWithError(outcome.Failures.front().Message().c_str());
  }
}

// The same step formatting the whole table again, as it did before the cache.
void BM_FrameStepWithoutCache(benchmark::State& state) {
  teska::LoadState load = FullLoad(MediumOf(state));
  NoDisplay display;
  for (auto _ : state) {
    const teska::ShowOutcome outcome = teska::ShowSystFrame(load, display, ShownFrame, PlainStyle);
    if (!outcome.Failures.empty()) state.SkipWithError(outcome.Failures.front().Message().c_str());
  }
}

// The floor: the same report and export bytes, made beforehand, written the same way.
void BM_WriteSameBytesFloor(benchmark::State& state) {
  teska::LoadState load = FullLoad(MediumOf(state));
  const std::string report = teska::FrameReportText(load, teska::BuildSystView(load, ShownFrame, PlainStyle));
  const std::string csv = teska::SystCsvText(load, PlainStyle);
  const std::string csvPath = teska::DerivePath(load.LogPath, "_syst.csv");
  for (auto _ : state) {
    if (auto failure = teska::ReplaceFileAtomically(load.ReportPath, report, load.LogIdentity))
      state.SkipWithError(failure->Message().c_str());
    if (auto failure = teska::ReplaceFileAtomically(csvPath, csv, load.LogIdentity))
      state.SkipWithError(failure->Message().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (report.size() + csv.size())));
}

void OnBothMedia(benchmark::internal::Benchmark* bench) {
  bench->ArgName("ram")->Arg(Disk)->Arg(Ram)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
}

BENCHMARK(BM_WriteSameBytesFloor)->Apply(OnBothMedia);
BENCHMARK(BM_FrameStep)->Apply(OnBothMedia);
BENCHMARK(BM_FrameStepWithoutCache)->Apply(OnBothMedia);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  teska::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // On disk, the writes wait for fsync, whose time varies with everything else the
  // disk does; the CPU times compare the work of the two.
  for (const char* medium : {"ram:0", "ram:1"}) {
    const auto real = [&](const char* name) { return reporter.RealTime(std::string(name) + "/" + medium); };
    const auto cpu = [&](const char* name) { return reporter.CpuTimes[std::string(name) + "/" + medium]; };
    const double floor = real("BM_WriteSameBytesFloor");
    const double step = real("BM_FrameStep");
    const double uncached = real("BM_FrameStepWithoutCache");
    if (floor > 0 && step > 0) {
      std::printf(
          "\n%s: frame step of a 2000-frame table %.0f us, writing the same bytes %.0f us, ratio %.2f "
          "(goal <= 1.5), %s, CPU time ratio %.2f; without the cache %.0f us, ratio %.2f, CPU time ratio "
          "%.2f\n",
          medium[4] == '0' ? "Disk" : "RAM", step, floor, step / floor,
          teska::bench::Verdict(step / floor, 1.5), cpu("BM_FrameStep") / cpu("BM_WriteSameBytesFloor"),
          uncached, uncached / floor, cpu("BM_FrameStepWithoutCache") / cpu("BM_WriteSameBytesFloor"));
    }
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(BenchDir(Disk));
  std::filesystem::remove_all(BenchDir(Ram));
}
