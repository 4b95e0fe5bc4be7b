// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/decode_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <utility>

#include "archive/archive_error.h"
#include "archive/import_log.h"
#include "core/atomic_file.h"
#include "core/descriptor.h"
#include "core/ingest.h"
#include "present/frame_session.h"

namespace teska::cli {
namespace {

// The command-line decoder shows nothing; only the files of the shown frames matter.
class NoDisplay : public FrameDisplay {
 public:
  void PutSystView(const FrameView&) override {}
  void PutMemsView(const FrameView&) override {}
};

// Counts the alarms over every frame of a log, as it is read.
class AlarmCount final : public FrameWatcher {
 public:
  explicit AlarmCount(const limits::LimitSet& limits) : finder_(limits) {
    for (int channel = 0; channel < ChannelCount; ++channel) {
      const ChannelInfo& info = FixedChannels()[static_cast<std::size_t>(channel)];
      if (limits.Of(channel) != nullptr)
        wanted_[KindIndex(info.Kind)].set(static_cast<std::size_t>(info.ValueIndex));
    }
  }

  // Only the values with limits: the others change no alarm.
  std::bitset<ValueCount> Wanted(FrameKind kind) const override { return wanted_[KindIndex(kind)]; }

  void Take(FrameKind kind, const TelemetryRecord& record, std::int64_t number) override {
    finder_.Feed(kind, record, number);
    // Taken now and then, so that a log full of excursions keeps no more than its list.
    if (++sinceTaken_ == TakeEvery) KeepClosed();
  }

  LogAlarms Result() {
    KeepClosed();
    for (const limits::Excursion& excursion : finder_.Ongoing()) alarms_.Excursions.push_back(excursion);
    std::stable_sort(alarms_.Excursions.begin(), alarms_.Excursions.end(),
                     [](const limits::Excursion& a, const limits::Excursion& b) {
                       return std::pair(a.Channel, a.First) < std::pair(b.Channel, b.First);
                     });
    alarms_.Highest = finder_.Highest();
    return std::move(alarms_);
  }

 private:
  static constexpr int TakeEvery = 4096;

  void KeepClosed() {
    sinceTaken_ = 0;
    for (const limits::Excursion& excursion : finder_.TakeClosed()) {
      if (alarms_.Excursions.size() < MaxListedExcursions) {
        alarms_.Excursions.push_back(excursion);
      } else {
        ++alarms_.NotListed;
      }
    }
  }

  limits::ExcursionFinder finder_;
  std::array<std::bitset<ValueCount>, 2> wanted_{};
  int sinceTaken_ = 0;
  LogAlarms alarms_;
};

// Moves to the SYST frame the report is to show: frame n, which the log must hold; the
// last frame, where there is one; else frame 1 (none, without SYST frames), where the
// window's scroll bar stands after a load. False when the log does not hold frame n.
bool MoveToChosenFrame(FrameSession& session, const FrameChoice& choice) {
  if (const auto* n = std::get_if<long long>(&choice)) {
    if (!session.HoldsFrame(*n)) return false;
    (void)session.MoveTo(*n);
  } else if (std::holds_alternative<LastFrame>(choice) && session.Count() > 0) {
    (void)session.MoveTo(session.Count());
  }
  return true;
}

// The files a frame shown wrote, each named once, and those it could not write.
void RecordFiles(LogReport& report, const ShowOutcome& outcome) {
  for (const std::string& path : outcome.FilesWritten) {
    if (std::find(report.FilesWritten.begin(), report.FilesWritten.end(), path) == report.FilesWritten.end())
      report.FilesWritten.push_back(path);
  }
  report.Failures.insert(report.Failures.end(), outcome.Failures.begin(), outcome.Failures.end());
}

// Loads the log into state, writing nothing; false (with the failure recorded) when it
// could not be read. It is opened blocking, as a shell's redirection or pipe would read it:
// a named pipe or /dev/fd/N from a process substitution is read like a file.
bool LoadLog(LogReport& report, LoadState& state, const std::string& log, const std::string& outputLog,
             const std::optional<limits::LimitSet>& limits) {
  const bool standardInput = log == StandardInputName;
  const Descriptor opened(standardInput ? -1 : ::open(log.c_str(), O_RDONLY | O_CLOEXEC));
  if (!standardInput && !opened.Valid()) {
    report.Failures.push_back(FailureFromErrno(log, errno));
    return false;
  }
  state.LogPath = outputLog;
  const int fd = standardInput ? STDIN_FILENO : opened.Get();
  std::optional<AlarmCount> alarms;
  if (limits) alarms.emplace(*limits);
  const LoadOutcome outcome =
      alarms ? LoadLogDescriptor(state, fd, outputLog, ReportStart::LeftToCaller, *alarms)
             : LoadLogDescriptor(state, fd, outputLog, ReportStart::LeftToCaller);
  if (!outcome.Loaded()) {
    // Named by what the user gave, not by the output name the load was given.
    report.Failures.push_back({log, outcome.LogFailure->Code});
    return false;
  }
  if (alarms) report.Alarms = alarms->Result();
  return true;
}

// What lies at each file's place must take a replace; every file that cannot is named.
bool OutputsReplaceable(LogReport& report, const LoadState& state, const std::vector<std::string>& outputs) {
  for (const std::string& path : outputs) {
    if (auto failure = CheckReplaceTarget(path, state.LogIdentity))
      report.Failures.push_back(std::move(*failure));
  }
  return report.Failures.empty();
}

void RemoveStaleTemporaryFilesBeside(const std::vector<std::string>& outputs) {
  std::set<std::string> folders;
  for (const std::string& path : outputs) {
    if (const auto folder = TemporaryFolderOf(path)) folders.insert(*folder);
  }
  for (const std::string& folder : folders) RemoveStaleTemporaryFiles(folder);
}

// Without a SYST frame to show, the report is the load's banner, written here once.
void WriteBannerReport(LogReport& report, const LoadState& state) {
  if (auto failure = ReplaceFileAtomically(state.ReportPath, ReportBanner(), state.LogIdentity)) {
    report.Failures.push_back(std::move(*failure));
  } else {
    report.FilesWritten.push_back(state.ReportPath);
  }
}

// Where a file lands: its folder by device and inode, after links, and its name; the
// plain path where the folder cannot be looked at (the write will say why).
std::string LandingPlace(const std::string& path) {
  const std::optional<std::string> folder = TemporaryFolderOf(path);
  struct stat info {};
  if (!folder || ::stat(folder->c_str(), &info) != 0) return "path " + path;
  std::string name = std::filesystem::path(path).filename().string();
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code error;
    name = std::filesystem::canonical(path, error).filename().string();
  }
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + "/" + name;
}

}  // namespace

std::string OutputLogPath(const std::string& log, const std::optional<std::string>& outputDir) {
  if (!outputDir) return log;
  const std::string name =
      log == StandardInputName ? std::string("stdin") : std::filesystem::path(log).filename().string();
  return (std::filesystem::path(*outputDir) / name).string();
}

std::vector<std::string> OutputPaths(const std::string& log, const std::optional<std::string>& outputDir) {
  const std::string stem = OutputLogPath(log, outputDir);
  return {DerivePath(stem, ".info"), DerivePath(stem, "_syst.csv"), DerivePath(stem, "_mems.csv")};
}

std::optional<std::string> OutputNames::Claim(const std::string& log,
                                              const std::optional<std::string>& outputDir) {
  std::vector<std::string> places;
  for (const std::string& path : OutputPaths(log, outputDir)) {
    places.push_back(LandingPlace(path));
    if (const auto found = owners_.find(places.back()); found != owners_.end()) return found->second;
  }
  for (const std::string& place : places) owners_.emplace(place, log);
  return std::nullopt;
}

LogReport RefusedForSharedNames(const std::string& log, const std::string& holder) {
  LogReport report;
  report.Log = log;
  report.FilesHeldBy = holder;
  return report;
}

LogReport DecodeLog(const std::string& log, const DecodeOptions& options) {
  LogReport report;
  report.Log = log;
  LoadState state;
  if (!LoadLog(report, state, log, OutputLogPath(log, options.OutputDir), options.Limits)) return report;
  report.Decoded = true;
  report.SystFrames = state.SystCount();
  report.MemsFrames = state.MemsCount();
  report.SystDropped = state.SystRecords.Dropped();
  report.MemsDropped = state.MemsRecords.Dropped();
  report.SystDamaged = DamagedFrames(state.SystRecords, SystFrameValues);
  report.MemsDamaged = DamagedFrames(state.MemsRecords, MemsFrameValues);

  // The window's road: a load shows SYST frames, stepped to the chosen one, then a MEMS channel.
  FrameSession session(state, options.Style);
  if (!MoveToChosenFrame(session, options.Frame)) {
    report.FrameNotHeld = std::get<long long>(options.Frame);
    return report;
  }
  const std::vector<std::string> outputs = OutputPaths(log, options.OutputDir);
  if (!OutputsReplaceable(report, state, outputs)) return report;
  RemoveStaleTemporaryFilesBeside(outputs);

  NoDisplay display;
  if (session.OnFrame()) {
    report.ReportFrame = session.Position();
  } else {
    WriteBannerReport(report, state);
  }
  RecordFiles(report, session.Show(display));
  (void)session.Turn(FrameKind::Mems);
  RecordFiles(report, session.Show(display));
  return report;
}

void ArchiveDecodedLog(archive::ArchiveStore& store, const std::string& station, LogReport& report) {
  archive::ImportOptions options;
  options.Station = station;
  try {
    const archive::ImportOutcome outcome = archive::ImportLog(store, report.Log, options);
    if (outcome.LogFailure) {
      report.Failures.push_back(*outcome.LogFailure);
      return;
    }
    report.Archived = ArchivedLog{outcome.Result->Unchanged,        outcome.Result->FramesRead,
                                  outcome.Result->NewFrames,        outcome.Result->NewReceptions,
                                  outcome.Result->UnknownZoneLines, outcome.Result->TooLong};
  } catch (const archive::ArchiveFailure& failure) {
    report.NotArchived = failure;
  }
}

}  // namespace teska::cli
