// teska-decode as a whole process on a large receiver log (three files written) against
// `wc -l` on the same file, and teska-decode's peak memory for two log sizes.
//
//   bench_decode [--benchmark_...]      (TESKA_BENCH_LOG_MB sets the large log's size, default 100)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ratio_reporter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::size_t LargeLogMegabytes() {
  const char* env = std::getenv("TESKA_BENCH_LOG_MB");
  return env != nullptr ? std::strtoul(env, nullptr, 10) : 100;
}

// A private folder for the logs and the decoder's files, removed when the program ends.
const fs::path& Folder() {
  struct TempFolder {
    fs::path Path;
    TempFolder() {
      std::string pattern = (fs::temp_directory_path() / "teska-bench-decode-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) std::abort();
      Path = pattern;
    }
    ~TempFolder() {
      std::error_code ec;
      fs::remove_all(Path, ec);
    }
  };
  static const TempFolder folder;
  return folder.Path;
}

// The shipped sample pass, repeated until the log holds megabytes MiB: a receiver that
// ran for days, with far more frames than the tables keep.
std::string LogOf(std::size_t megabytes) {
  const fs::path path = Folder() / ("pass-" + std::to_string(megabytes) + "mib.txt");
  if (fs::exists(path)) return path.string();
  std::ifstream sample(TESKA_SOURCE_DIR "/examples/sample_pass.txt", std::ios::binary);
  const std::string pass{std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>()};
  if (pass.empty()) std::abort();
  std::ofstream out(path, std::ios::binary);
  for (std::size_t written = 0; written < (megabytes << 20); written += pass.size()) out << pass;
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

std::vector<std::string> DecodeCommand(const std::string& log) {
  return {TESKA_DECODE_PROGRAM, "--output-dir", Folder().string(), log};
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

void BM_WcLines(benchmark::State& state) {
  const std::string log = LogOf(LargeLogMegabytes());
  Measure(state, {"wc", "-l", log}, log);
}

void BM_TeskaDecode(benchmark::State& state) {
  const std::string log = LogOf(LargeLogMegabytes());
  Measure(state, DecodeCommand(log), log);
}

// Peak memory for a log of state.range(0) MiB: flat when it does not grow with the log.
void BM_TeskaDecodeBySize(benchmark::State& state) {
  const std::string log = LogOf(static_cast<std::size_t>(state.range(0)));
  Measure(state, DecodeCommand(log), log);
}

BENCHMARK(BM_WcLines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_TeskaDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_TeskaDecodeBySize)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  teska::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double wc = reporter.RealTime("BM_WcLines");
  const double decode = reporter.RealTime("BM_TeskaDecode");
  if (wc > 0 && decode > 0) {
    std::printf("\n%zu MiB log: teska-decode %.1f ms, wc -l %.1f ms, ratio %.2f (goal <= 2)\n",
                LargeLogMegabytes(), decode, wc, decode / wc);
  }
  benchmark::Shutdown();
}
