// Showing a SYST frame of a full table (build the view, replace the report, rewrite
// the 2000-row export) against the floor of merely writing the same bytes to the
// same files, side by side in one run.
#include <benchmark/benchmark.h>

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

std::filesystem::path BenchDir() {
  static const std::filesystem::path dir = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("teska-bench-show-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return dir;
}

double Count(int raw) {
  return static_cast<double>(static_cast<float>(raw));
}

// 2000 SYST frames of a healthy pass, one a minute.
teska::LoadState FullLoad() {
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
    record->RawText = "SYST " + std::to_string(725 + 60 * n) +
                      " 2 14 60 1 1A40 01F4 1980 0200 1900 0000 1880 "
                      "0000 1800 0000 FF00 0000 0 0C00 0800 0100";
  }
  load.LogPath = (BenchDir() / "beacon.txt").string();
  load.ReportPath = (BenchDir() / "beacon.info").string();
  return load;
}

constexpr long long ShownFrame = 1000;
const teska::NumberStyle PlainStyle{"."};

void BM_ShowSystFrame(benchmark::State& state) {
  teska::LoadState load = FullLoad();
  NoDisplay display;
  for (auto _ : state) {
    const teska::ShowOutcome outcome = teska::ShowSystFrame(load, display, ShownFrame, PlainStyle);
    if (!outcome.Failures.empty()) state.SkipWithError(outcome.Failures.front().Message().c_str());
  }
}

// The floor: the same report and export bytes, made beforehand, written the same way.
void BM_WriteSameBytesFloor(benchmark::State& state) {
  teska::LoadState load = FullLoad();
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

BENCHMARK(BM_WriteSameBytesFloor)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ShowSystFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  teska::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double floor = reporter.RealTime("BM_WriteSameBytesFloor");
  const double show = reporter.RealTime("BM_ShowSystFrame");
  if (floor > 0 && show > 0) {
    std::printf(
        "\nShowSystFrame of a 2000-frame table: %.0f us, writing the same bytes %.0f us, "
        "ratio %.2f (goal <= 3); CPU time %.0f us against %.0f us\n",
        show, floor, show / floor, reporter.CpuTimes["BM_ShowSystFrame"],
        reporter.CpuTimes["BM_WriteSameBytesFloor"]);
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(BenchDir());
}
