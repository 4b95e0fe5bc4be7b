// SPDX-License-Identifier: GPL-3.0-or-later
// Console output of a benchmark run that also keeps each benchmark's mean times,
// so that a program can print how two of them compare.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace teska::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, so that saved figures stay plain text.
  RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With repetitions, the median stands for the benchmark.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      // "BM_Name", or "BM_Name/arg:1" for a benchmark run with arguments.
      const std::string& args = run.run_name.args;
      const std::string name = run.run_name.function_name + (args.empty() ? "" : "/" + args);
      if (run.run_type == Run::RT_Iteration) RepeatedRealTimes[name].push_back(run.GetAdjustedRealTime());
      if (run.run_type == Run::RT_Iteration && run.repetitions > 1) continue;
      RealTimes[name] = run.GetAdjustedRealTime();
      CpuTimes[name] = run.GetAdjustedCPUTime();
      for (const auto& [counter, value] : run.counters) Counters[name][counter] = value.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Real time of the benchmark of that name, 0 when it did not run.
  double RealTime(const std::string& name) const {
    const auto found = RealTimes.find(name);
    return found == RealTimes.end() ? 0.0 : found->second;
  }

  // Real time of each repetition of the benchmark of that name, in the order they ran.
  const std::vector<double>& Repetitions(const std::string& name) const {
    static const std::vector<double> none;
    const auto found = RepeatedRealTimes.find(name);
    return found == RepeatedRealTimes.end() ? none : found->second;
  }

  std::map<std::string, double> RealTimes;
  std::map<std::string, std::vector<double>> RepeatedRealTimes;
  std::map<std::string, std::map<std::string, double>> Counters;  // each benchmark's counters
  std::map<std::string, double> CpuTimes;
};

// What a run's figure says of its goal, for the summary lines.
inline const char* Verdict(double figure, double goal) {
  return figure <= goal ? "held" : "missed";
}

}  // namespace teska::bench
