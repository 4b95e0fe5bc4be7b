// SPDX-License-Identifier: GPL-3.0-or-later
// Runs of the real teska-decode ended by a signal at a random moment, and what they left
// on disk: every output must be the old whole file or the new whole file, and no
// temporary file may stay after a run that could clean up (SIGTERM, SIGINT) or after the
// next run that completes. Shared by the test suite (a few MiB) and kill_decode_runs,
// run on demand (100 MiB).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace teska::testing {

// What a series of interrupted runs left.
struct InterruptionTally {
  int Runs = 0;
  int FinishedFirst = 0;                  // the run ended before the signal came (exit 0)
  int EndedCleanly = 0;                   // exit 128 + signal from the program's handler
  int EndedBeforeMain = 0;                // the signal's own default action, before the handler was in place
  int Killed = 0;                         // SIGKILL
  int WrongEnd = 0;                       // any other exit status or signal
  int OutputsOld = 0;                     // files the run left as they were
  int OutputsNew = 0;                     // files the run replaced whole
  int OutputsTorn = 0;                    // files that are neither: a failure
  int EndedBetweenFiles = 0;              // runs that left some files new and some old: ended while writing
  int RunsLeavingTemporaries = 0;         // more temporary files beside the outputs than before the run
  int TemporariesLeftByCleanEnds = 0;     // of those, by a run not killed with SIGKILL: a failure
  int TemporariesAfterCompletedRuns = 0;  // left after a run that finished (and so swept): a failure
};

inline std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline int TemporaryFilesIn(const std::filesystem::path& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    count += name.size() == 12 && name.starts_with(".tsk") ? 1 : 0;
  }
  return count;
}

// Two logs whose three files differ (sizes and last frames), decoded by turns into one folder.
class InterruptedDecode {
 public:
  static constexpr const char* Names[] = {"pass.info", "pass_syst.csv", "pass_mems.csv"};

  // logs: the two logs, both named pass.txt in folders of their own; out: the output folder.
  InterruptedDecode(std::string program, std::vector<std::string> logs, std::filesystem::path out)
      : program_(std::move(program)), logs_(std::move(logs)), out_(std::move(out)) {}

  // Decodes each log once, undisturbed, and keeps its files as the new files to expect;
  // returns the longest run's time.
  std::chrono::microseconds LearnOutputs() {
    std::chrono::microseconds longest{0};
    for (std::size_t i = 0; i < logs_.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      const int status = Wait(Start(i));
      const auto took =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
      longest = std::max(longest, took);
      expected_.emplace_back();
      for (const char* name : Names) expected_.back().push_back(FileBytes(out_ / name));
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) expected_.back().assign(3, "<failed>");
    }
    return longest;
  }

  // runs runs, each decoding the other log than the one before and ended by signal after a
  // random time of up to window.
  void Interrupt(int signal, int runs, std::chrono::microseconds window, std::mt19937& random,
                 InterruptionTally& tally) {
    std::uniform_int_distribution<long> delay(0, window.count());
    for (int run = 0; run < runs; ++run) {
      const std::size_t log = next_++ % logs_.size();
      std::vector<std::string> before;
      for (const char* name : Names) before.push_back(FileBytes(out_ / name));
      const int temporariesBefore = TemporaryFilesIn(out_);
      const pid_t child = Start(log);
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
      ::kill(child, signal);
      const int status = Wait(child);
      Tally(tally, signal, status, log, before, temporariesBefore);
    }
  }

  // One undisturbed run: afterwards no temporary file may be left.
  bool CompletesAndLeavesNoTemporaryFile() {
    const int status = Wait(Start(next_++ % logs_.size()));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && TemporaryFilesIn(out_) == 0;
  }

 private:
  pid_t Start(std::size_t log) {
    const pid_t child = ::fork();
    if (child == 0) {
      // Not through stdio, whose buffers hold the parent's unwritten output.
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, STDOUT_FILENO);
      ::dup2(quiet, STDERR_FILENO);
      const std::string outDir = out_.string();
      const char* argv[] = {"teska-decode", "--frame",          "last", "--output-dir",
                            outDir.c_str(), logs_[log].c_str(), nullptr};
      ::execv(program_.c_str(), const_cast<char* const*>(argv));
      ::_exit(127);
    }
    return child;
  }

  static int Wait(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  }

  void Tally(InterruptionTally& tally, int signal, int status, std::size_t log,
             const std::vector<std::string>& before, int temporariesBefore) const {
    ++tally.Runs;
    const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal && signal != SIGKILL;
    const bool beforeMain = WIFSIGNALED(status) && WTERMSIG(status) == signal && signal != SIGKILL;
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && signal == SIGKILL;
    tally.FinishedFirst += finished ? 1 : 0;
    tally.EndedCleanly += clean ? 1 : 0;
    tally.EndedBeforeMain += beforeMain ? 1 : 0;
    tally.Killed += killed ? 1 : 0;
    tally.WrongEnd += finished || clean || beforeMain || killed ? 0 : 1;
    int replaced = 0;
    for (std::size_t i = 0; i < std::size(Names); ++i) {
      const std::string now = FileBytes(out_ / Names[i]);
      if (now == before[i]) {
        ++tally.OutputsOld;
      } else if (now == expected_[log][i]) {
        ++tally.OutputsNew;
        ++replaced;
      } else {
        ++tally.OutputsTorn;
      }
    }
    tally.EndedBetweenFiles += replaced > 0 && replaced < static_cast<int>(std::size(Names)) ? 1 : 0;
    const int temporaries = TemporaryFilesIn(out_);
    if (temporaries > temporariesBefore) {
      ++tally.RunsLeavingTemporaries;
      if (!killed) ++tally.TemporariesLeftByCleanEnds;
    }
    if (finished && temporaries > 0) ++tally.TemporariesAfterCompletedRuns;
  }

  std::string program_;
  std::vector<std::string> logs_;
  std::filesystem::path out_;
  std::vector<std::vector<std::string>> expected_;
  std::size_t next_ = 0;
};

}  // namespace teska::testing
