// SPDX-License-Identifier: GPL-3.0-or-later
// The receiver against a KISS server on the loopback address that sends what a busy
// station's decoder sends: a timestamp frame before every data frame (an AX.25 UI frame
// of one line). At 1,000 data frames a second it must keep up, using at most 5% of one
// core for receiving and writing the log; flat out shows how far it is from its limit.
//
//   bench_receiver [--benchmark_...]
//     TESKA_BENCH_SECONDS  how long the paced run lasts (default 10)
//     TESKA_BENCH_DIR      where the logs are written (default: the temp directory)
//
// Counters: cpu_share is the receiver's thread (user and system time) as a share of one
// core over the run; kept_up is 1 when every line was in the log; drain_ms is how long
// after the last frame was sent the last line was in the log.
//
// The same pace against teska-decode --connect as a whole process (built with the command
// line): cpu_share is then everything the process spent while the frames came (its
// receiver, its log writing, its main thread), from /proc; with --archive too, the imports
// every 1,000 lines are in it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "core/receiver/line_decoder.h"
#include "core/receiver/receiver.h"
#include "core/receiver/station_log.h"
#include "support/receiver_test_support.h"
#ifdef TESKA_DECODE_PROGRAM
#include <cstring>

#include "support/program_run.h"
#endif

namespace {

using namespace teska::receiver;
using namespace teska::receiver::testing;
using Clock = std::chrono::steady_clock;

int PacedSeconds() {
  const char* env = std::getenv("TESKA_BENCH_SECONDS");
  return env != nullptr ? std::atoi(env) : 10;
}

std::filesystem::path Folder() {
  static const std::filesystem::path dir = [] {
    const char* env = std::getenv("TESKA_BENCH_DIR");
    const std::filesystem::path base = env != nullptr ? env : std::filesystem::temp_directory_path();
    auto made = base / ("teska-bench-receiver-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(made);
    return made;
  }();
  return dir;
}

// A timestamp frame and the data frame it stamps: a SYST frame every 20th, a MEMS frame
// every 20th between, receiver noise otherwise.
std::string FramePair(unsigned n) {
  std::string line;
  if (n % 20 == 0) {
    line = "DATA SYST " + std::to_string(52380 + n) +
           " 40 17 60 0 17B7 0000 1A4B 0A09 1A49 0904 1839 0000 1560 0000 14C9 0000 0 04E0 0A8A 0528";
  } else if (n % 20 == 10) {
    line = "DATA MEMS " + std::to_string(52380 + n) +
           " 0.57 -1.25 0.11 24.42 24.51 25.15 2.51 2.47 2.54 0.52 -1.25 0.09 24.10 24.60 23.62 2.50 22.01";
  } else {
    line = "RX 437.525 MHz RSSI -1" + std::to_string(n % 30) + ".4 dBm SNR 6.2 dB CRC OK";
  }
  return StampFrame(PassTime + n) + DataFrame(Ax25Ui(line + "\r"));
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// User and system time of the calling thread, or of the whole process.
double CpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// A receiver connected to a fresh server, writing a fresh log.
struct Session {
  LoopbackServer Server;
  std::string LogPath;
  std::unique_ptr<Receiver> Running;

  explicit Session(const std::string& name) : LogPath((Folder() / name).string()) {
    std::filesystem::remove(LogPath);
    const auto address = ReadReceiverAddress("kiss+tcp://127.0.0.1:" + std::to_string(Server.Port()));
    Running = std::make_unique<Receiver>(
        ReceiverSettings{*address.Address, LogPath, "", DefaultRetrySchedule(), {}});
    if (Running->Start() || !Server.Accept()) std::abort();
  }

  std::uint64_t Lines() const { return Running->Status().Counters.Lines; }

  // Waits until count lines are in the log; false after 30 s.
  bool WaitForLines(std::uint64_t count) const {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Lines() < count) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
};

void BM_ReceiverAt1000FramesPerSecond(benchmark::State& state) {
  const unsigned frames = 1000 * static_cast<unsigned>(PacedSeconds());
  for (auto _ : state) {
    Session session("paced.txt");
    const double processBefore = CpuSeconds(RUSAGE_SELF);
    const double mainBefore = CpuSeconds(RUSAGE_THREAD);
    double senderCpu = 0;
    const auto start = Clock::now();
    std::thread sender([&] {
      const double before = CpuSeconds(RUSAGE_THREAD);
      for (unsigned n = 0; n < frames; ++n) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * n));
        if (!session.Server.Send(FramePair(n))) std::abort();
      }
      senderCpu = CpuSeconds(RUSAGE_THREAD) - before;
    });
    sender.join();
    const auto sent = Clock::now();
    const bool keptUp = session.WaitForLines(frames);
    const auto drained = Clock::now();
    const double receiverCpu =
        CpuSeconds(RUSAGE_SELF) - processBefore - senderCpu - (CpuSeconds(RUSAGE_THREAD) - mainBefore);
    const double wall = std::chrono::duration<double>(drained - start).count();
    state.SetIterationTime(wall);
    state.counters["frames"] = frames;
    state.counters["kept_up"] = keptUp && session.Lines() == frames ? 1 : 0;
    state.counters["cpu_share_%"] = 100.0 * receiverCpu / wall;
    state.counters["cpu_us_per_frame"] = 1e6 * receiverCpu / frames;
    state.counters["drain_ms"] = std::chrono::duration<double, std::milli>(drained - sent).count();
  }
}
BENCHMARK(BM_ReceiverAt1000FramesPerSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ReceiverFlatOut(benchmark::State& state) {
  const unsigned frames = 200'000;
  std::string stream;
  for (unsigned n = 0; n < frames; ++n) stream += FramePair(n);
  for (auto _ : state) {
    Session session("flat_out.txt");
    const auto start = Clock::now();
    if (!session.Server.Send(stream) || !session.WaitForLines(frames)) state.SkipWithError("lines were lost");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["frames_per_s"] = benchmark::Counter(
      static_cast<double>(frames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReceiverFlatOut)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

#ifdef TESKA_DECODE_PROGRAM
// User and system time a process has spent so far, in seconds, from /proc.
double ProcessCpuSeconds(pid_t pid) {
  std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (stat == nullptr) return 0;
  char text[1024] = {};
  const std::size_t got = std::fread(text, 1, sizeof text - 1, stat);
  std::fclose(stat);
  // The fields after the command's closing parenthesis: state is the 3rd, utime the 14th.
  const char* at = std::strrchr(text, ')');
  if (got == 0 || at == nullptr) return 0;
  unsigned long user = 0, system = 0;
  if (std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
    return 0;
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The bytes the station log holds after frames frames of FramePair: each line with its
// reception time and CR LF.
std::uint64_t LogBytesAfter(unsigned frames) {
  std::uint64_t bytes = 0;
  const std::size_t stamp = FormatReceptionTime(PassTime).size() + 1;
  for (unsigned n = 0; n < frames; ++n) {
    const std::string pair = FramePair(n);
    // The information field: after the UI frame's control and PID bytes, in the data frame
    // after the timestamp frame's closing FEND (whose time may hold those bytes too).
    const std::size_t start = pair.find("\x03\xF0", pair.find("\xC0\xC0")) + 2;
    const std::size_t end = pair.rfind('\r');
    bytes += stamp + (end - start) + 2;
  }
  return bytes;
}

// teska-decode --connect (with --archive when asked) against a server sending 1,000 frames a second.
void BM_DecodeConnectAt1000FramesPerSecond(benchmark::State& state) {
  const bool archive = state.range(0) != 0;
  const unsigned frames = 1000 * static_cast<unsigned>(PacedSeconds());
  const std::uint64_t expected = LogBytesAfter(frames);
  for (auto _ : state) {
    LoopbackServer server;
    const std::string log = (Folder() / "connect.txt").string();
    const std::string archiveFile = (Folder() / "connect.teska").string();
    std::filesystem::remove(log);
    std::filesystem::remove(archiveFile);
    std::vector<std::string> arguments = {
        "--connect", "kiss+tcp://127.0.0.1:" + std::to_string(server.Port()), "--log", log};
    if (archive) arguments.insert(arguments.end(), {"--archive", archiveFile});
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t child = teska::testing::StartProgram(TESKA_DECODE_PROGRAM, arguments, null, null, null);
    ::close(null);
    if (!server.Accept()) std::abort();
    const double cpuBefore = ProcessCpuSeconds(child);
    const auto start = Clock::now();
    for (unsigned n = 0; n < frames; ++n) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * n));
      if (!server.Send(FramePair(n))) std::abort();
    }
    const auto sent = Clock::now();
    std::error_code error;
    while (std::filesystem::file_size(log, error) < expected &&
           Clock::now() - sent < std::chrono::seconds(30))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto drained = Clock::now();
    const double cpu = ProcessCpuSeconds(child) - cpuBefore;
    const bool keptUp = std::filesystem::file_size(log, error) == expected;
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    const double wall = std::chrono::duration<double>(drained - start).count();
    state.SetIterationTime(wall);
    state.counters["frames"] = frames;
    state.counters["kept_up"] = keptUp ? 1 : 0;
    state.counters["cpu_share_%"] = 100.0 * cpu / wall;
    state.counters["cpu_us_per_frame"] = 1e6 * cpu / frames;
    state.counters["drain_ms"] = std::chrono::duration<double, std::milli>(drained - sent).count();
    state.counters["exit_143"] = teska::testing::ExitCodeOf(status) == 143 ? 1 : 0;
  }
}
BENCHMARK(BM_DecodeConnectAt1000FramesPerSecond)
    ->ArgName("archive")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
#endif

class NullSink : public LineSink {
 public:
  void TakeLine(std::string_view line, UtcMillis time) override {
    benchmark::DoNotOptimize(line.data());
    benchmark::DoNotOptimize(time);
  }
};

// The decoding alone, in memory: frames cut into lines.
void BM_KissDecoding(benchmark::State& state) {
  std::string stream;
  for (unsigned n = 0; n < 10'000; ++n) stream += FramePair(n);
  NullSink sink;
  for (auto _ : state) {
    const auto decoder = MakeLineDecoder(SourceKind::KissTcp);
    for (std::size_t at = 0; at < stream.size(); at += 1500) {
      decoder->Feed(std::string_view(stream).substr(at, 1500), PassTime, sink);
    }
    benchmark::DoNotOptimize(decoder->DataFrames());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10'000);
}
BENCHMARK(BM_KissDecoding);

// One line written to the log: its time, the line, CR LF, one write.
void BM_StationLogAppend(benchmark::State& state) {
  const std::string path = (Folder() / "append.txt").string();
  std::filesystem::remove(path);
  OpenedStationLog opened = OpenStationLog(path);
  if (!opened.Opened()) std::abort();
  const std::string line =
      "DATA SYST 52380 40 17 60 0 17B7 0000 1A4B 0A09 1A49 0904 1839 0000 1560 0000 14C9 0000 0 04E0 0A8A "
      "0528";
  UtcMillis time = PassTime;
  for (auto _ : state) {
    if (opened.Log->Append(line, ++time)) state.SkipWithError("the log could not be written");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_StationLogAppend);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
  return 0;
}
