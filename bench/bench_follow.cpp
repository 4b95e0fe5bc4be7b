// SPDX-License-Identifier: GPL-3.0-or-later
// Following a log while it grows to its full size (appended a piece at a time, each
// piece followed at once) against one File/Open of the final file: following
// should cost about one load over the whole pass, not a full read per update.
//
//   bench_follow [--benchmark_...]   (TESKA_BENCH_LOG_MB sets the final size, default 100)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "core/ingest.h"
#include "core/log_follower.h"
#include "ratio_reporter.h"

namespace {

constexpr std::size_t AppendBytes = 64 << 10;             // what the receiver adds between two updates
constexpr std::size_t PieceBytes = std::size_t{4} << 20;  // the window's piece per event

std::size_t LogMegabytes() {
  const char* env = std::getenv("TESKA_BENCH_LOG_MB");
  return env != nullptr ? std::strtoul(env, nullptr, 10) : 100;
}

std::string Folder() {
  static const std::string dir = [] {
    auto made = std::filesystem::temp_directory_path() /
                ("teska-bench-follow-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(made);
    return made.string();
  }();
  return dir;
}

// A receiver log: noise lines, a SYST frame every 20 lines and a MEMS frame between.
const std::string& FinalLog() {
  static const std::string text = [] {
    std::string log;
    const std::size_t bytes = LogMegabytes() << 20;
    log.reserve(bytes + 256);
    for (unsigned line = 0; log.size() < bytes; ++line) {
      const std::string t = std::to_string(52380 + line);
      if (line % 20 == 0) {
        log += "2026-12-13 09:41 UTC DATA SYST " + t +
               " 40 17 60 0 17B7 0000 1A4B 0A09 1A49 0904 1839 0000 1560 0000 14C9 0000 0 04E0 0A8A 0528\r\n";
      } else if (line % 20 == 10) {
        log += "2026-12-13 09:41 UTC DATA MEMS " + t +
               " 0.57 -1.25 0.11 24.42 24.51 25.15 2.51 2.47 2.54 0.52 -1.25 0.09 24.10 24.60 23.62 2.50 "
               "22.01\r\n";
      } else {
        log += "2026-12-13 09:41 UTC RX 437.525 MHz RSSI -1" + std::to_string(line % 30) +
               ".4 dBm SNR 6.2 dB\r\n";
      }
    }
    return log;
  }();
  return text;
}

void Write(const std::string& path, const char* mode, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
}

void BM_OpenFinalFile(benchmark::State& state) {
  const std::string path = Folder() + "/final.txt";
  Write(path, "wb", FinalLog());
  for (auto _ : state) {
    teska::LoadState load;
    if (!teska::LoadLogFile(load, path).Loaded()) state.SkipWithError("the log could not be read");
    benchmark::DoNotOptimize(load.SystCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FinalLog().size()));
}

// Only the follower's updates are timed; the receiver's appends are not.
void BM_FollowWhileItGrows(benchmark::State& state) {
  const std::string path = Folder() + "/growing.txt";
  const std::string_view text = FinalLog();
  std::int64_t updates = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Write(path, "wb", "");
    teska::LoadState load;
    teska::LogFollower follower(load, path);
    state.ResumeTiming();
    for (std::size_t written = 0; written < text.size();) {
      state.PauseTiming();
      const std::size_t piece = std::min(AppendBytes, text.size() - written);
      Write(path, "ab", text.substr(written, piece));
      written += piece;
      state.ResumeTiming();
      teska::FollowUpdate update;
      do {
        update = follower.Update(PieceBytes);
        ++updates;
      } while (update.MoreToRead);
    }
    benchmark::DoNotOptimize(load.SystCount());
  }
  state.counters["updates"] =
      benchmark::Counter(static_cast<double>(updates) / static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_OpenFinalFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FollowWhileItGrows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  teska::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double open = reporter.RealTime("BM_OpenFinalFile");
  const double follow = reporter.RealTime("BM_FollowWhileItGrows");
  if (open > 0 && follow > 0) {
    constexpr double Goal = 1.2;
    std::printf(
        "\nFollowing a log growing to %zu MB in %zu KiB appends: %.0f ms over the whole pass; one "
        "File/Open of the final file: %.0f ms; ratio %.2f (goal <= %.1f), %s\n",
        LogMegabytes(), AppendBytes >> 10, follow, open, follow / open, Goal,
        teska::bench::Verdict(follow / open, Goal));
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
}
