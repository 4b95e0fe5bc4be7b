// SPDX-License-Identifier: GPL-3.0-or-later
// Ingest of a large receiver log against the floor of merely counting its lines,
// both reading the same file from the page cache in the same blocks; and the
// memory a log of one 50 MB line costs at peak and keeps after its load.
//
//   bench_ingest [--benchmark_...]       (TESKA_BENCH_LOG_MB sets the log size, default 100)
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/ingest.h"
#include "ratio_reporter.h"
#include "receiver_log.h"

namespace {

constexpr std::size_t BlockSize = 1 << 20;  // the reader's block size

std::string LogPath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / "teska-bench-ingest.txt").string();
  return path;
}

std::size_t LogMegabytes() {
  const char* env = std::getenv("TESKA_BENCH_LOG_MB");
  return env != nullptr ? std::strtoul(env, nullptr, 10) : 100;
}

void EnsureLog() {
  const std::size_t bytes = LogMegabytes() << 20;
  std::error_code ec;
  if (std::filesystem::file_size(LogPath(), ec) < bytes || ec)
    teska::bench::WriteReceiverLog(LogPath(), bytes);
}

// The floor: the same file, the same blocks, memchr for every line end.
std::size_t CountLines(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  std::setvbuf(in.get(), nullptr, _IONBF, 0);
  static std::string block(BlockSize, '\0');
  std::size_t lines = 0;
  while (const std::size_t got = std::fread(block.data(), 1, BlockSize, in.get())) {
    const char* p = block.data();
    const char* end = p + got;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
      ++lines;
      ++p;
    }
  }
  return lines;
}

void BM_CountLinesFloor(benchmark::State& state) {
  EnsureLog();
  for (auto _ : state) benchmark::DoNotOptimize(CountLines(LogPath()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(LogPath())));
}

void BM_LoadLogFile(benchmark::State& state) {
  EnsureLog();
  teska::LoadState load;
  for (auto _ : state) {
    const teska::LoadOutcome outcome = teska::LoadLogFile(load, LogPath());
    if (!outcome.Loaded()) state.SkipWithError(outcome.LogFailure->Message().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(LogPath())));
  state.counters["syst_frames"] = load.SystCount() + static_cast<double>(load.SystRecords.Dropped());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string LongLinePath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / "teska-bench-long-line.txt").string();
  return path;
}

constexpr std::size_t LongLineBytes = 50'000'000;

// A frame keyword at the start of the line, so that the whole line is decoded
// and its record keeps a copy of it: the costliest kind of long line.
void EnsureLongLineLog() {
  std::error_code ec;
  if (std::filesystem::file_size(LongLinePath(), ec) == LongLineBytes && !ec) return;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(LongLinePath().c_str(), "wb"), std::fclose);
  const std::string head = "SYST 725 2 14 60 1 1A40 ";
  std::fwrite(head.data(), 1, head.size(), out.get());
  const std::string filler(1 << 20, 'x');
  for (std::size_t left = LongLineBytes - head.size(); left > 0;) {
    const std::size_t n = std::min(left, filler.size());
    std::fwrite(filler.data(), 1, n, out.get());
    left -= n;
  }
}

// A field of /proc/self/status in bytes, such as "VmRSS:" or "VmHWM:".
double StatusBytes(const char* key) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> status(std::fopen("/proc/self/status", "r"), std::fclose);
  char line[256];
  const std::size_t keyLength = std::strlen(key);
  while (std::fgets(line, sizeof line, status.get()) != nullptr) {
    if (std::strncmp(line, key, keyLength) == 0) return std::strtod(line + keyLength, nullptr) * 1024.0;
  }
  return 0;
}

// Starts a new peak: the kernel's high-water mark of resident memory is reset.
void ResetPeakMemory() {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> refs(std::fopen("/proc/self/clear_refs", "w"), std::fclose);
  if (refs) std::fputs("5", refs.get());
}

void BM_LoadFiftyMegabyteLine(benchmark::State& state) {
  EnsureLongLineLog();
  double peak = 0;
  double kept = 0;
  for (auto _ : state) {
    teska::LoadState load;
    const double before = StatusBytes("VmRSS:");
    ResetPeakMemory();
    const teska::LoadOutcome outcome = teska::LoadLogFile(load, LongLinePath());
    if (!outcome.Loaded()) state.SkipWithError(outcome.LogFailure->Message().c_str());
    peak = std::max(peak, StatusBytes("VmHWM:") - before);
    kept = StatusBytes("VmRSS:") - before;
    benchmark::DoNotOptimize(load.SystRecords(1).RawText.data());
  }
  constexpr double MiB = 1 << 20;
  state.counters["line_MiB"] = static_cast<double>(LongLineBytes) / MiB;
  state.counters["core_peak_MiB"] = peak / MiB;
  state.counters["goal_MiB"] = (2.0 * static_cast<double>(LongLineBytes) + 32 * MiB) / MiB;
  state.counters["kept_after_MiB"] = kept / MiB;  // the record's own copy of the line, nothing more
}

BENCHMARK(BM_CountLinesFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadLogFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadFiftyMegabyteLine)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  teska::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double floor = reporter.RealTime("BM_CountLinesFloor");
  const double ingest = reporter.RealTime("BM_LoadLogFile");
  if (floor > 0 && ingest > 0) {
    constexpr double Goal = 1.15;
    std::printf("\n%zu MiB log: ingest %.1f ms, line count floor %.1f ms, ratio %.2f (goal <= %.2f), %s\n",
                LogMegabytes(), ingest, floor, ingest / floor, Goal,
                teska::bench::Verdict(ingest / floor, Goal));
  }
  benchmark::Shutdown();
  for (const std::string& log : {LogPath(), LongLinePath()}) {
    std::filesystem::remove(log);
    std::filesystem::remove(teska::DerivePath(log, ".info"));  // the banner each load wrote
  }
}
