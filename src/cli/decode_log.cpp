// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/decode_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "archive/archive_error.h"
#include "archive/import_log.h"
#include "core/atomic_file.h"
#include "core/ingest.h"
#include "present/frame_view.h"

namespace teska::cli {
namespace {

// The command-line decoder shows nothing; only the files of the shown frames matter.
class NoDisplay : public FrameDisplay {
 public:
  void PutSystView(const FrameView&) override {}
  void PutMemsView(const FrameView&) override {}
};

Failure FromIoFailure(const IoFailure& failure) {
  return {failure.Path, failure.Code.message()};
}

// The frame the window's scroll bar would stand at: its range is 1..count, or
// 0..1 while the count is 0, so frame 1 always exists.
std::optional<long long> ResolveFrame(const FrameChoice& choice, int count) {
  const long long last = std::max(count, 1);
  if (std::holds_alternative<LastFrame>(choice)) return last;
  const long long n = std::get<long long>(choice);
  return n <= last ? std::optional<long long>(n) : std::nullopt;
}

// The files a show operation wrote, each named once, and those it could not write.
void RecordFiles(LogReport& report, const ShowOutcome& outcome) {
  for (const std::string& path : outcome.FilesWritten) {
    if (std::find(report.FilesWritten.begin(), report.FilesWritten.end(), path) == report.FilesWritten.end())
      report.FilesWritten.push_back(path);
  }
  for (const IoFailure& failure : outcome.Failures) report.Failures.push_back(FromIoFailure(failure));
}

// Opens log for reading, blocking as a shell's redirection or pipe would: a named pipe
// or /dev/fd/N from a process substitution is read like a file.
int OpenLog(const std::string& log) {
  if (log == StandardInputName) return STDIN_FILENO;
  return ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
}

// Loads the log into state; false (with the failure recorded) when it could not be read.
// The frame report replaces the banner moments later, so the banner is not synced on its
// own: SyncBannerWithoutReport makes it durable where no report follows.
bool LoadLog(LogReport& report, LoadState& state, const std::string& log, const std::string& outputLog) {
  const int fd = OpenLog(log);
  if (fd < 0) {
    report.Failures.push_back(FromIoFailure(FailureFromErrno(log, errno)));
    return false;
  }
  state.LogPath = outputLog;
  const LoadOutcome outcome = LoadLogDescriptor(state, fd, outputLog, Durability::Unsynced);
  if (fd != STDIN_FILENO) ::close(fd);
  if (!outcome.Loaded()) {
    // Named by what the user gave, not by the output name the load was given.
    report.Failures.push_back({log, outcome.LogFailure->Code.message()});
    return false;
  }
  if (outcome.ReportFailure) report.Failures.push_back(FromIoFailure(*outcome.ReportFailure));
  return true;
}

// Where the frame report was not written after all (no such frame, or its write failed), the
// unsynced banner is what stays on disk: it is written again, synced, so that a power loss
// cannot leave an empty report behind.
// bannerWritten: the load's banner write succeeded (a failed one left the old file untouched).
void SyncBannerWithoutReport(LogReport& report, const LoadState& state, bool bannerWritten) {
  const auto& written = report.FilesWritten;
  if (!bannerWritten || std::find(written.begin(), written.end(), state.ReportPath) != written.end()) return;
  if (const auto failure = ReplaceFileAtomically(state.ReportPath, ReportBanner(), state.LogIdentity)) {
    report.Failures.push_back(FromIoFailure(*failure));
  }
}

}  // namespace

std::string OutputLogPath(const std::string& log, const std::optional<std::string>& outputDir) {
  if (!outputDir) return log;
  const std::string name =
      log == StandardInputName ? std::string("stdin") : std::filesystem::path(log).filename().string();
  return (std::filesystem::path(*outputDir) / name).string();
}

std::optional<std::string> OutputNames::Claim(const std::string& log,
                                              const std::optional<std::string>& outputDir) {
  const auto [found, inserted] = owners_.try_emplace(DerivePath(OutputLogPath(log, outputDir), ".info"), log);
  if (inserted) return std::nullopt;
  return found->second;
}

LogReport RefusedForSharedNames(const std::string& log, const std::string& holder) {
  LogReport report;
  report.Log = log;
  report.Failures.push_back({log, "not decoded: its files would replace those of " + holder});
  return report;
}

LogReport DecodeLog(const std::string& log, const DecodeOptions& options) {
  LogReport report;
  report.Log = log;
  LoadState state;
  if (!LoadLog(report, state, log, OutputLogPath(log, options.OutputDir))) return report;
  report.Decoded = true;
  const bool bannerWritten = report.Failures.empty();
  report.SystFrames = state.SystCount();
  report.MemsFrames = state.MemsCount();
  report.SystDropped = state.SystRecords.Dropped();
  report.MemsDropped = state.MemsRecords.Dropped();
  report.SystDamaged = DamagedFrames(state.SystRecords, SystFrameValues);
  report.MemsDamaged = DamagedFrames(state.MemsRecords, MemsFrameValues);

  const std::optional<long long> frame = ResolveFrame(options.Frame, state.SystCount());
  if (!frame) {
    report.Failures.push_back({log, "no SYST frame " + std::to_string(std::get<long long>(options.Frame)) +
                                        ": the log holds " + std::to_string(state.SystCount())});
    SyncBannerWithoutReport(report, state, bannerWritten);
    return report;
  }
  // A log without SYST frames has no frame to report: its report keeps the banner.
  if (*frame <= state.SystCount()) report.ReportFrame = frame;
  NoDisplay display;
  const ShowOutcome syst = ShowSystFrame(state, display, *frame, options.Style);
  RecordFiles(report, syst);
  SyncBannerWithoutReport(report, state, bannerWritten);
  // Turning to a MEMS channel keeps the scroll bar's position where the MEMS count allows it.
  const long long memsFrame = std::min<long long>(*frame, std::max(1, static_cast<int>(state.MemsCount())));
  const ShowOutcome mems = ShowMemsFrame(state, display, memsFrame, options.Style);
  RecordFiles(report, mems);
  // A report that could not take the banner usually cannot take the frame either: say it once.
  report.Failures.erase(std::unique(report.Failures.begin(), report.Failures.end()), report.Failures.end());
  return report;
}

void ArchiveDecodedLog(archive::ArchiveStore& store, const std::string& station, LogReport& report) {
  archive::ImportOptions options;
  options.Station = station;
  try {
    const archive::ImportOutcome outcome = archive::ImportLog(store, report.Log, options);
    if (outcome.LogFailure) {
      report.Failures.push_back(FromIoFailure(*outcome.LogFailure));
      return;
    }
    report.Archived = ArchivedLog{outcome.Result->Unchanged, outcome.Result->FramesRead,
                                  outcome.Result->NewFrames, outcome.Result->NewReceptions};
  } catch (const archive::ArchiveFailure& failure) {
    report.Failures.push_back(
        {failure.Name(),
         failure.Code().message() + (failure.Detail().empty() ? "" : " (" + failure.Detail() + ")")});
  }
}

}  // namespace teska::cli
