// SPDX-License-Identifier: GPL-3.0-or-later
// teska-decode as a whole process on a large receiver log (three files written) against
// `wc -l` on the same file, side by side in one run: for a log of typical receiver noise
// and a dense one (the shipped sample pass repeated, almost all frames), each with the log
// and the decoder's files in a RAM-backed folder and in a folder on disk, where the syncs
// of the atomic writer wait for the disk. Also teska-decode's peak memory for two log sizes.
//
//   bench_decode [--benchmark_...]
//   TESKA_BENCH_LOG_MB      the large logs' size in MiB (default 100)
//   TESKA_BENCH_RAM_DIR     the RAM-backed folder (default /dev/shm)
//   TESKA_BENCH_DISK_DIR    the folder on disk (default /var/tmp)
//   TESKA_BENCH_DECODER     another teska-decode to measure (default: the one built here)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "receiver_log.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Setting(const char* name, const char* fallback) {
  const char* env = std::getenv(name);
  return env != nullptr && *env != '\0' ? env : fallback;
}

std::size_t LargeLogMegabytes() {
  return std::strtoul(Setting("TESKA_BENCH_LOG_MB", "100").c_str(), nullptr, 10);
}

// A private folder inside parent for the logs and the decoder's files, removed when the
// program ends.
class TempFolder {
 public:
  explicit TempFolder(const std::string& parent) {
    std::string pattern = (fs::path(parent) / "teska-bench-decode-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror(pattern.c_str());
      std::exit(1);
    }
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

struct Place {
  const char* Name;  // in benchmark names: ram or disk
  const char* Variable;
  const char* Fallback;
};

constexpr std::array<Place, 2> Places{Place{"ram", "TESKA_BENCH_RAM_DIR", "/dev/shm"},
                                      Place{"disk", "TESKA_BENCH_DISK_DIR", "/var/tmp"}};

const TempFolder& FolderIn(const Place& place) {
  static TempFolder ram(Setting(Places[0].Variable, Places[0].Fallback));
  static TempFolder disk(Setting(Places[1].Variable, Places[1].Fallback));
  return &place == &Places[0] ? ram : disk;
}

bool IsRamBacked(const fs::path& folder) {
  struct statfs info {};
  return ::statfs(folder.c_str(), &info) == 0 && (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC);
}

// The shipped sample pass, repeated: a receiver that ran for days, with far more frames
// than the tables keep, and almost no noise between them.
void WriteDenseLog(const fs::path& path, std::size_t bytes) {
  std::ifstream sample(TESKA_SOURCE_DIR "/examples/sample_pass.txt", std::ios::binary);
  const std::string pass{std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>()};
  if (pass.empty()) std::abort();
  std::ofstream out(path, std::ios::binary);
  for (std::size_t written = 0; written < bytes; written += pass.size()) out << pass;
}

enum class LogKind { Noise, Dense };

std::string LogOf(const Place& place, LogKind kind, std::size_t megabytes) {
  const char* name = kind == LogKind::Noise ? "noise" : "dense";
  const fs::path path =
      FolderIn(place).Path() / (std::string(name) + "-" + std::to_string(megabytes) + "mib.txt");
  if (fs::exists(path)) return path.string();
  if (kind == LogKind::Noise) {
    teska::bench::WriteReceiverLog(path.string(), megabytes << 20);
  } else {
    WriteDenseLog(path, megabytes << 20);
  }
  return path.string();
}

struct Finished {
  double PeakMiB = 0;
  bool Succeeded = false;
};

// Runs the program with its standard output discarded and waits for it.
Finished RunProcess(const std::vector<std::string>& arguments) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  return {static_cast<double>(usage.ru_maxrss) / 1024.0, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// The decoder's files go beside the log, in the same folder.
std::vector<std::string> DecodeCommand(const std::string& log) {
  return {Setting("TESKA_BENCH_DECODER", TESKA_DECODE_PROGRAM), log};
}

void Measure(benchmark::State& state, const std::vector<std::string>& command, const std::string& log) {
  double peak = 0;
  for (auto _ : state) {
    const Finished finished = RunProcess(command);
    if (!finished.Succeeded) state.SkipWithError(("failed: " + command.front()).c_str());
    peak = std::max(peak, finished.PeakMiB);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(log)));
  state.counters["peak_rss_MiB"] = peak;
}

std::string PairName(const char* program, const Place& place, LogKind kind) {
  return std::string(program) + "_" + place.Name + "_" + (kind == LogKind::Noise ? "noise" : "dense");
}

// wc -l and teska-decode on each log in each folder, one after the other.
void RegisterSideBySide() {
  for (const Place& place : Places) {
    for (const LogKind kind : {LogKind::Noise, LogKind::Dense}) {
      benchmark::RegisterBenchmark(PairName("WcLines", place, kind).c_str(),
                                   [&place, kind](benchmark::State& state) {
                                     const std::string log = LogOf(place, kind, LargeLogMegabytes());
                                     Measure(state, {"wc", "-l", log}, log);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(2.0);
      benchmark::RegisterBenchmark(PairName("TeskaDecode", place, kind).c_str(),
                                   [&place, kind](benchmark::State& state) {
                                     const std::string log = LogOf(place, kind, LargeLogMegabytes());
                                     Measure(state, DecodeCommand(log), log);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(2.0);
    }
  }
}

// Peak memory for a dense log of state.range(0) MiB: flat when it does not grow with the log.
void BM_TeskaDecodeBySize(benchmark::State& state) {
  const std::string log = LogOf(Places[0], LogKind::Dense, static_cast<std::size_t>(state.range(0)));
  Measure(state, DecodeCommand(log), log);
}

BENCHMARK(BM_TeskaDecodeBySize)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

constexpr std::size_t FrameLineBytes = 50'000'000;

// A log of one frame line of 50 MB: a frame keyword at its start, so that the whole line is
// the frame's raw text, which the record keeps and the report shows.
std::string FrameLineLog() {
  const fs::path path = FolderIn(Places[0]).Path() / "frame-line-50mb.txt";
  if (fs::exists(path)) return path.string();
  std::ofstream out(path, std::ios::binary);
  const std::string head = "SYST 725 2 14 60 1 1A40 ";
  out << head << std::string(FrameLineBytes - head.size(), 'x');
  return path.string();
}

double FrameLineGoalMiB() {
  return (2.0 * static_cast<double>(FrameLineBytes) + (32 << 20)) / (1 << 20);
}

// The whole process's peak resident memory, the highest of its runs.
void BM_TeskaDecodeFiftyMegabyteFrameLine(benchmark::State& state) {
  const std::string log = FrameLineLog();
  Measure(state, DecodeCommand(log), log);
  state.counters["goal_MiB"] = FrameLineGoalMiB();
}

BENCHMARK(BM_TeskaDecodeFiftyMegabyteFrameLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void PrintRatios(const teska::bench::RatioReporter& reporter) {
  constexpr double Goal = 1.5;
  std::printf("\n%zu MiB logs, teska-decode against wc -l (goal: ratio <= %.1f):\n", LargeLogMegabytes(),
              Goal);
  for (const Place& place : Places) {
    const fs::path& folder = FolderIn(place).Path();
    for (const LogKind kind : {LogKind::Noise, LogKind::Dense}) {
      const double wc = reporter.RealTime(PairName("WcLines", place, kind));
      const double decode = reporter.RealTime(PairName("TeskaDecode", place, kind));
      if (wc <= 0 || decode <= 0) continue;
      std::printf("  %-4s %-5s (%s, %s): teska-decode %6.1f ms, wc -l %5.1f ms, ratio %.2f, %s\n", place.Name,
                  kind == LogKind::Noise ? "noise" : "dense", folder.parent_path().c_str(),
                  IsRamBacked(folder) ? "RAM-backed" : "on disk", decode, wc, decode / wc,
                  teska::bench::Verdict(decode / wc, Goal));
    }
  }
  if (const auto peak = reporter.Counters.find("BM_TeskaDecodeFiftyMegabyteFrameLine");
      peak != reporter.Counters.end() && peak->second.contains("peak_rss_MiB")) {
    const double mib = peak->second.at("peak_rss_MiB");
    std::printf(
        "one 50 MB frame line: teska-decode peaks at %.1f MiB, the highest of 5 runs (goal <= %.1f MiB, "
        "twice the line plus 32 MiB), %s\n",
        mib, FrameLineGoalMiB(), teska::bench::Verdict(mib, FrameLineGoalMiB()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterSideBySide();
  benchmark::Initialize(&argc, argv);
  teska::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
}
