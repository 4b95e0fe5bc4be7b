// SPDX-License-Identifier: GPL-3.0-or-later
// What limits cost. Over the frames of a 100 MiB log (receiver noise with a frame every ten
// lines, and the sample pass repeated, almost all frames): decoding every frame of it from
// memory, the limits checked over the same decoded frames, and both in one pass, each with
// the example limits, with all 40 channels limited (every value in limits) and with all 40
// out of limits on every frame (every value takes the alarm's slow road). The goal: the
// limits cost at most 5% of the decoding.
//
// And the mission's series: 1,000,000 frames of each of the 40 channels through the
// excursion finder, as quiet telemetry with a few short excursions and as a channel
// flapping in and out on every frame. The goal: within 1 s.
//
//   bench_limits [--benchmark_...]       (TESKA_BENCH_LOG_MB sets the log size, default 100)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/frame_lines.h"
#include "core/limits/excursions.h"
#include "core/limits/limits_file.h"
#include "core/parser.h"
#include "ratio_reporter.h"
#include "receiver_log.h"

namespace {

using teska::FrameKind;
using teska::TelemetryRecord;
using namespace teska::limits;

constexpr std::size_t PieceBytes = 1 << 20;  // how a reader hands on a log

std::size_t LogMegabytes() {
  const char* env = std::getenv("TESKA_BENCH_LOG_MB");
  return env != nullptr ? std::strtoul(env, nullptr, 10) : 100;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

enum LogKind { Noise, Dense };
const char* const LogNames[] = {"noise", "dense"};

std::string MakeLog(LogKind kind) {
  const std::size_t bytes = LogMegabytes() << 20;
  if (kind == Dense) {
    const std::string pass = ReadWhole(TESKA_SOURCE_DIR "/examples/sample_pass.txt");
    if (pass.empty()) std::abort();
    std::string log;
    log.reserve(bytes + pass.size());
    while (log.size() < bytes) log += pass;
    return log;
  }
  const std::string path =
      (std::filesystem::temp_directory_path() / ("teska-bench-limits-" + std::to_string(::getpid()) + ".txt"))
          .string();
  teska::bench::WriteReceiverLog(path, bytes);
  std::string log = ReadWhole(path);
  std::filesystem::remove(path);
  return log;
}

const std::string& Log(LogKind kind) {
  static std::string logs[2];
  if (logs[kind].empty()) logs[kind] = MakeLog(kind);
  return logs[kind];
}

enum LimitsKind { Example, AllIn, AllOut };
const char* const LimitsNames[] = {"example", "all40_in", "all40_out"};

LimitSet EveryChannel(Range warning, Range critical) {
  LimitSet limits;
  for (int channel = 0; channel < teska::ChannelCount; ++channel) {
    if (CanHaveLimits(channel)) limits.Set(channel, ChannelLimits{warning, critical, {2, 2}});
  }
  return limits;
}

const LimitSet& Limits(LimitsKind kind) {
  static const LimitSet example = [] {
    LimitsReading reading = ReadLimitsFile(TESKA_SOURCE_DIR "/examples/limits_example.toml");
    if (!reading.Read()) std::abort();
    return reading.Limits;
  }();
  // Wide enough for every value of the logs.
  static const LimitSet allIn = EveryChannel({-1e5, 1e5, false, false}, {-1e6, 1e6, false, true});
  // Every value below the warning range, on every frame.
  static const LimitSet allOut = EveryChannel({1e9, std::nullopt, false, false}, {-1e6, 1e12, false, false});
  return kind == Example ? example : kind == AllIn ? allIn : allOut;
}

// Decodes every frame of the lines it is given, as the archive's import does, and hands
// each to the finder when there is one.
class DecodingSink final : public teska::FrameLineSink {
 public:
  DecodingSink(ExcursionFinder* finder, std::vector<std::pair<FrameKind, TelemetryRecord>>* keep)
      : finder_(finder), keep_(keep) {}

  void Take(const teska::FrameLine& line) override {
    teska::UpperCaseAscii(line.Text);
    const std::string_view text(line.Text.data(), line.Text.size());
    if (line.HasSyst) Decode(FrameKind::Syst, text);
    if (line.HasMems) Decode(FrameKind::Mems, text);
  }

  std::int64_t Frames() const { return frames_[0] + frames_[1]; }

 private:
  void Decode(FrameKind kind, std::string_view text) {
    teska::DecodeFrame(kind, text, record_);
    const std::int64_t index = ++frames_[kind == FrameKind::Syst ? 0 : 1];
    if (finder_) finder_->Feed(kind, record_, index);
    if (keep_) {
      keep_->emplace_back(kind, record_);
      keep_->back().second.RawText = std::string();  // the values only, as a table of values holds them
    }
  }

  ExcursionFinder* finder_;
  std::vector<std::pair<FrameKind, TelemetryRecord>>* keep_;
  TelemetryRecord record_;  // reused, so that its text keeps its memory
  std::int64_t frames_[2] = {0, 0};
};

// Every frame of log through sink, in the pieces a reader hands on.
void DecodeLog(const std::string& log, DecodingSink& sink) {
  teska::FrameLineReader reader(sink, {});
  for (std::size_t at = 0; at < log.size(); at += PieceBytes) {
    reader.Feed(std::string_view(log).substr(at, PieceBytes));
  }
  reader.Finish();
}

const std::vector<std::pair<FrameKind, TelemetryRecord>>& DecodedFrames(LogKind kind) {
  static std::vector<std::pair<FrameKind, TelemetryRecord>> frames[2];
  if (frames[kind].empty()) {
    DecodingSink sink(nullptr, &frames[kind]);
    DecodeLog(Log(kind), sink);
  }
  return frames[kind];
}

void BM_Decode(benchmark::State& state) {
  const auto kind = static_cast<LogKind>(state.range(0));
  const std::string& log = Log(kind);
  std::int64_t frames = 0;
  for (auto _ : state) {
    DecodingSink sink(nullptr, nullptr);
    DecodeLog(log, sink);
    frames = sink.Frames();
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}

// The limits alone, over as many frames as the log holds, each just decoded as a decoder
// hands it on: the log's frames are decoded before, and fed from a window of them small
// enough to stay in the cache, round and round, so that what is timed is the limits and
// not the memory the decoded frames would fill.
constexpr std::size_t WindowFrames = 4096;

void BM_Limits(benchmark::State& state) {
  const auto& frames = DecodedFrames(static_cast<LogKind>(state.range(0)));
  const LimitSet& limits = Limits(static_cast<LimitsKind>(state.range(1)));
  const std::size_t window = std::min(WindowFrames, frames.size());
  std::size_t excursions = 0;
  for (auto _ : state) {
    ExcursionFinder finder(limits);
    std::int64_t index[2] = {0, 0};
    for (std::size_t n = 0, w = 0; n < frames.size(); ++n, w = w + 1 == window ? 0 : w + 1) {
      const auto& [kind, record] = frames[w];
      finder.Feed(kind, record, ++index[kind == FrameKind::Syst ? 0 : 1]);
    }
    excursions = finder.TakeClosed().size() + finder.Ongoing().size();
  }
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["excursions"] = static_cast<double>(excursions);
}

// Decoding with the limits checked on each frame as it comes: the road a decoder takes.
void BM_DecodeWithLimits(benchmark::State& state) {
  const std::string& log = Log(static_cast<LogKind>(state.range(0)));
  const LimitSet& limits = Limits(static_cast<LimitsKind>(state.range(1)));
  for (auto _ : state) {
    ExcursionFinder finder(limits);
    DecodingSink sink(&finder, nullptr);
    DecodeLog(log, sink);
    benchmark::DoNotOptimize(finder.Highest());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}

constexpr std::size_t SeriesFrames = 1'000'000;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

enum SeriesKind { Quiet, Flapping };
const char* const SeriesNames[] = {"quiet", "flapping"};

// One series per limited channel, values around 0 within -1..1; quiet ones leave it for 20
// frames every 50,000 and miss a value every 997th frame, flapping ones are out every
// other frame.
const std::vector<std::vector<double>>& Series(SeriesKind kind) {
  static std::vector<std::vector<double>> series[2];
  if (!series[kind].empty()) return series[kind];
  std::mt19937 random(29 + kind);
  std::uniform_real_distribution<double> calm(-0.9, 0.9);
  for (int channel = 0; channel < 40; ++channel) {
    std::vector<double> values(SeriesFrames);
    for (std::size_t i = 0; i < SeriesFrames; ++i) {
      const bool out = kind == Flapping ? i % 2 == 1 : (i + 1000 * channel) % 50'000 < 20;
      values[i] = i % 997 == 0 ? NaN : out ? 1.5 + calm(random) : calm(random);
    }
    series[kind].push_back(std::move(values));
  }
  return series[kind];
}

void BM_SeriesExcursions(benchmark::State& state) {
  const auto& series = Series(static_cast<SeriesKind>(state.range(0)));
  const LimitSet limits = EveryChannel({-1.0, 1.0, false, false}, {-2.0, 2.0, false, false});
  std::vector<int> channels;
  for (int channel = 0; channel < teska::ChannelCount; ++channel) {
    if (CanHaveLimits(channel)) channels.push_back(channel);
  }
  std::size_t excursions = 0;
  for (auto _ : state) {
    ExcursionFinder finder(limits);
    for (std::size_t k = 0; k < channels.size(); ++k) finder.FeedSeries(channels[k], series[k], 0);
    std::vector<Excursion> found = finder.TakeClosed();
    SortByFirstFrame(found);
    excursions = found.size();
  }
  state.counters["values"] = static_cast<double>(SeriesFrames * channels.size());
  state.counters["excursions"] = static_cast<double>(excursions);
}

BENCHMARK(BM_Decode)->ArgName("log")->Arg(Noise)->Arg(Dense)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Limits)
    ->ArgNames({"log", "limits"})
    ->ArgsProduct({{Noise, Dense}, {Example, AllIn, AllOut}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_DecodeWithLimits)
    ->ArgNames({"log", "limits"})
    ->ArgsProduct({{Noise, Dense}, {Example, AllIn, AllOut}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_SeriesExcursions)->ArgName("series")->Arg(Quiet)->Arg(Flapping)->Unit(benchmark::kMillisecond);

// CPU time of a benchmark, 0 when it did not run: on a machine others share, the time this
// single thread worked says more than the time that passed.
double CpuTime(const teska::bench::RatioReporter& reporter, const std::string& name) {
  const auto found = reporter.CpuTimes.find(name);
  return found == reporter.CpuTimes.end() ? 0.0 : found->second;
}

void PrintFigures(const teska::bench::RatioReporter& reporter) {
  std::printf("\n%zu MiB log, limits against decoding the same frames, CPU time (goal <= 5%%):\n",
              LogMegabytes());
  for (const int log : {Noise, Dense}) {
    const std::string logArg = "log:" + std::to_string(log);
    const double decode = CpuTime(reporter, "BM_Decode/" + logArg);
    if (decode <= 0) continue;
    for (const int limits : {Example, AllIn, AllOut}) {
      const std::string args = logArg + "/limits:" + std::to_string(limits);
      const double alone = CpuTime(reporter, "BM_Limits/" + args);
      const double both = CpuTime(reporter, "BM_DecodeWithLimits/" + args);
      std::printf(
          "  %-5s %-9s decode %7.1f ms, limits alone %6.1f ms (%4.1f%%), in one pass %7.1f ms (%+4.1f%%)\n",
          LogNames[log], LimitsNames[limits], decode, alone, 100 * alone / decode, both,
          100 * (both - decode) / decode);
    }
  }
  std::printf(
      "\n1,000,000 frames x 40 channels of series through the excursion finder, CPU time (goal <= 1000 "
      "ms):\n");
  for (const int series : {Quiet, Flapping}) {
    const double time = CpuTime(reporter, "BM_SeriesExcursions/series:" + std::to_string(series));
    if (time > 0) std::printf("  %-8s %7.1f ms\n", SeriesNames[series], time);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  teska::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintFigures(reporter);
  benchmark::Shutdown();
}
