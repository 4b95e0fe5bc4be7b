// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/decode_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "archive/archive_error.h"
#include "archive/import_log.h"
#include "core/atomic_file.h"
#include "core/ingest.h"
#include "present/frame_view.h"
#include "present/output_files.h"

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

// The SYST frame the report shows: frame n must exist; the first and the last frame
// are none in a log without SYST frames (the report is then the banner).
struct ResolvedFrame {
  bool Exists = true;              // false: an explicit frame the log does not hold
  std::optional<long long> Frame;  // nullopt: the banner stands as the report
};

ResolvedFrame ResolveFrame(const FrameChoice& choice, int count) {
  if (std::holds_alternative<long long>(choice)) {
    const long long n = std::get<long long>(choice);
    return n <= count ? ResolvedFrame{true, n} : ResolvedFrame{false, std::nullopt};
  }
  if (count == 0) return {};
  return {true, std::holds_alternative<LastFrame>(choice) ? count : 1LL};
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

// Loads the log into state, writing nothing; false (with the failure recorded) when it
// could not be read.
bool LoadLog(LogReport& report, LoadState& state, const std::string& log, const std::string& outputLog) {
  const int fd = OpenLog(log);
  if (fd < 0) {
    report.Failures.push_back(FromIoFailure(FailureFromErrno(log, errno)));
    return false;
  }
  state.LogPath = outputLog;
  const LoadOutcome outcome = LoadLogDescriptor(state, fd, outputLog, ReportStart::LeftToCaller);
  if (fd != STDIN_FILENO) ::close(fd);
  if (!outcome.Loaded()) {
    // Named by what the user gave, not by the output name the load was given.
    report.Failures.push_back({log, outcome.LogFailure->Code.message()});
    return false;
  }
  return true;
}

// What lies at each file's place must take a replace; every file that cannot is named.
bool OutputsReplaceable(LogReport& report, const LoadState& state, const std::vector<std::string>& outputs) {
  for (const std::string& path : outputs) {
    if (const auto failure = CheckReplaceTarget(path, state.LogIdentity)) {
      report.Failures.push_back(FromIoFailure(*failure));
    }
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

// The report and the SYST export: of the frame, or, without one, the load's banner,
// written here once, and the export's header.
void WriteSystFiles(LogReport& report, LoadState& state, const std::optional<long long>& frame,
                    const NumberStyle& style) {
  if (!frame) {
    if (auto failure = ReplaceFileAtomically(state.ReportPath, ReportBanner(), state.LogIdentity)) {
      report.Failures.push_back(FromIoFailure(*failure));
    } else {
      report.FilesWritten.push_back(state.ReportPath);
    }
  }
  // Frame 1 of a load without SYST frames is none: only the export is written.
  NoDisplay display;
  RecordFiles(report, ShowSystFrame(state, display, frame.value_or(1), style));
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
  report.Failures.push_back({log, "not decoded: its files would replace those of " + holder});
  return report;
}

LogReport DecodeLog(const std::string& log, const DecodeOptions& options) {
  LogReport report;
  report.Log = log;
  LoadState state;
  if (!LoadLog(report, state, log, OutputLogPath(log, options.OutputDir))) return report;
  report.Decoded = true;
  report.SystFrames = state.SystCount();
  report.MemsFrames = state.MemsCount();
  report.SystDropped = state.SystRecords.Dropped();
  report.MemsDropped = state.MemsRecords.Dropped();
  report.SystDamaged = DamagedFrames(state.SystRecords, SystFrameValues);
  report.MemsDamaged = DamagedFrames(state.MemsRecords, MemsFrameValues);

  const ResolvedFrame frame = ResolveFrame(options.Frame, state.SystCount());
  if (!frame.Exists) {
    report.Failures.push_back({log, "no SYST frame " + std::to_string(std::get<long long>(options.Frame)) +
                                        ": the log holds " + std::to_string(state.SystCount())});
    return report;
  }
  const std::vector<std::string> outputs = OutputPaths(log, options.OutputDir);
  if (!OutputsReplaceable(report, state, outputs)) return report;
  RemoveStaleTemporaryFilesBeside(outputs);

  report.ReportFrame = frame.Frame;
  WriteSystFiles(report, state, frame.Frame, options.Style);
  // Turning to a MEMS channel keeps the scroll bar's position where the MEMS count allows it.
  NoDisplay display;
  const long long memsFrame =
      std::min<long long>(frame.Frame.value_or(1), std::max(1, static_cast<int>(state.MemsCount())));
  const ShowOutcome mems = ShowMemsFrame(state, display, memsFrame, options.Style);
  RecordFiles(report, mems);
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
