// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mission/archive_link.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>
#include <filesystem>

#include "archive/archive_error.h"
#include "archive/open_archive.h"

namespace teska::ui::mission {
namespace {

// Runs on the pool thread with a writing connection of its own, opened and closed within this
// call. Each failure is caught into the report, so nothing is thrown back to the window; cancel
// and progress point into the ArchiveLink that started it.
AddReport AddLog(const std::string& archiveName, const QString& log, const std::string& station,
                 const std::atomic<int>* cancel, archive::ImportProgress* progress) {
  AddReport report;
  report.Log = log;
  report.Archive = QString::fromStdString(archive::ArchiveShortName(archiveName));
  report.Station = QString::fromStdString(station);
  try {
    archive::StoreSettings settings;
    settings.Cancel = cancel;
    const auto store = archive::OpenArchiveStore(archiveName, archive::OpenMode::Write, settings);
    archive::ImportOptions options;
    options.Station = station;
    options.Cancel = cancel;
    options.Progress = progress;
    const archive::ImportOutcome outcome = archive::ImportLog(*store, log.toStdString(), options);
    if (outcome.LogFailure) report.Failure = QString::fromStdString(outcome.LogFailure->Message());
    report.Result = outcome.Result;
  } catch (const archive::ArchiveFailure& failure) {
    // An archive interruption is how a Cancel ends the import, so the report is marked Cancelled;
    // Summary then tells the cancellation rather than the failure text.
    report.Cancelled = failure.Code() == archive::ArchiveError::Interrupted;
    report.Failure = QString::fromStdString(failure.what());
  } catch (const std::exception& failure) {
    report.Failure = QString::fromStdString(failure.what());
  }
  return report;
}

}  // namespace

// Cases are tried in order: cancelled, failed, no result (empty text), unchanged, then counts. For
// example, a Result with FramesRead 45 and NewFrames 12 gives "pass.txt: 45 frames, 12 new, into
// …".
QString AddReport::Summary() const {
  const QString file = QFileInfo(Log).fileName();
  if (Cancelled)
    return QStringLiteral("%1: adding to %2 cancelled; the archive is as it was").arg(file, Archive);
  if (!Failure.isEmpty()) return QStringLiteral("%1 not added to %2: %3").arg(file, Archive, Failure);
  if (!Result) return QString();
  if (Result->Unchanged)
    return QStringLiteral("%1: already in %2 for station %3").arg(file, Archive, Station);
  return QStringLiteral("%1: %2 frames, %3 new, into %4 for station %5")
      .arg(file)
      .arg(Result->FramesRead)
      .arg(Result->NewFrames)
      .arg(Archive, Station);
}

// True only for a result not marked Unchanged that brought something: NewFrames 0, CompletedFrames
// 3 still counts as a change, so Finished emits Changed.
bool AddReport::ChangedArchive() const {
  return Result && !Result->Unchanged &&
         (Result->NewFrames > 0 || Result->CompletedFrames > 0 || Result->NewReceptions > 0);
}

// Lean connection in the asked mode. Only a ReadOnly failure falls back to a read-only open; any
// other failure propagates as it is.
std::unique_ptr<archive::ArchiveStore> OpenArchiveReader(const std::string& name, archive::OpenMode mode) {
  archive::StoreSettings settings;
  settings.Lean = true;
  try {
    return archive::OpenArchiveStore(name, mode, settings);
  } catch (const archive::ArchiveFailure& failure) {
    // Any failure other than ReadOnly is rethrown here unchanged.
    if (failure.Code() != archive::ArchiveError::ReadOnly) throw;
    try {
      return archive::OpenArchiveStore(name, archive::OpenMode::Read, settings);
    } catch (const archive::ArchiveFailure&) {
      // A new archive that cannot be made is told as such, not as one missing.
      throw failure;
    }
  }
}

// Falls back to "localhost" when the host name is empty, so adds always have a station to be filed
// under.
QString ThisStation() {
  const QString host = QSysInfo::machineHostName();
  return host.isEmpty() ? QStringLiteral("localhost") : host;
}

ArchiveLink::ArchiveLink(QString station, QObject* parent) : QObject(parent), station_(std::move(station)) {
  connect(&watcher_, &QFutureWatcher<AddReport>::finished, this, &ArchiveLink::Finished);
}

// Drops the queue so nothing new starts, asks the running add to stop, and waits for its thread,
// which still points at cancel_ and progress_.
ArchiveLink::~ArchiveLink() {
  waiting_.clear();
  cancel_ = 1;
  watcher_.waitForFinished();
}

// reader_ and name_ are replaced only after the open succeeds, so a failed Open leaves the
// previous archive in use.
std::optional<QString> ArchiveLink::Open(const QString& name, IfMissing missing) {
  try {
    auto store =
        OpenArchiveReader(name.toStdString(), missing == IfMissing::Create ? archive::OpenMode::Create
                                                                           : archive::OpenMode::Write);
    reader_ = std::move(store);
    name_ = name;
    return std::nullopt;
  } catch (const archive::ArchiveFailure& failure) {
    return QString::fromStdString(failure.what());
  }
}

QString ArchiveLink::ShortName() const {
  return QString::fromStdString(archive::ArchiveShortName(name_.toStdString()));
}

bool ArchiveLink::HoldsFile(const QString& path) const {
  if (!IsOpen()) return false;
  const std::filesystem::path file = path.toStdString();
  for (const std::string& own : reader_->OwnFiles()) {
    std::error_code error;
    // The error_code overload returns false instead of throwing when a path does not exist.
    if (std::filesystem::equivalent(file, own, error)) return true;
  }
  return false;
}

void ArchiveLink::Add(const QString& log) {
  if (!IsOpen()) return;
  // A log waiting already is read to its end when its turn comes.
  const bool waiting = std::any_of(waiting_.begin(), waiting_.end(), [&](const PendingAdd& add) {
    return add.Log == log && add.Archive == name_ && add.Station == station_;
  });
  if (!waiting) waiting_.push_back({name_, log, station_});
  StartNext();
}

// One add at a time: running_ is set before the thread starts, and cancel_ and progress_ are reset
// so a previous add's state is not carried over.
void ArchiveLink::StartNext() {
  if (running_ || waiting_.empty()) return;
  const PendingAdd next = waiting_.front();
  waiting_.pop_front();
  running_ = next.Log;
  runningStation_ = next.Station;
  cancel_ = 0;
  progress_.Done = 0;
  progress_.Total = 0;
  emit AddStarted(next.Log);
  watcher_.setFuture(QtConcurrent::run(AddLog, next.Archive.toStdString(), next.Log,
                                       next.Station.toStdString(), &cancel_, &progress_));
}

// Runs on the window's thread through the watcher. running_ is cleared before the signals, so
// their handlers see Adding() false; the next queued add then starts.
void ArchiveLink::Finished() {
  const AddReport report = watcher_.result();
  running_.reset();
  emit AddFinished(report);
  if (report.ChangedArchive()) emit Changed();
  StartNext();
}

void ArchiveLink::CancelAdds() {
  waiting_.clear();
  // The flag is only raised while an add runs; a later StartNext resets it to 0.
  if (running_) cancel_ = 1;
}

std::pair<std::uint64_t, std::uint64_t> ArchiveLink::Progress() const {
  // Done and Total are loaded one after the other, not as one snapshot.
  return {progress_.Done.load(), progress_.Total.load()};
}

bool ArchiveLink::HoldsStation(const QString& station) const {
  if (!IsOpen()) return false;
  // Queued and running adds count first, so a station not yet written reads as held; an archive
  // failure reads as not held.
  const bool adding = (running_ && runningStation_ == station) ||
                      std::any_of(waiting_.begin(), waiting_.end(), [&](const PendingAdd& add) {
                        return add.Station == station && add.Archive == name_;
                      });
  if (adding) return true;
  try {
    return archive::HoldsStation(*reader_, station.toStdString());
  } catch (const archive::ArchiveFailure&) {
    return false;
  }
}

ArchiveLink::Refiled ArchiveLink::RenameStation(const QString& from, const QString& to) {
  Refiled refiled;
  if (!IsOpen()) return refiled;
  // Waits first so the rename also moves what the earlier adds filed.
  WaitForAdds();
  try {
    // A connection of its own that writes, as an add's: the reader may be one that only reads.
    const auto store = archive::OpenArchiveStore(name_.toStdString(), archive::OpenMode::Write);
    refiled.Result = archive::RenameStation(*store, from.toStdString(), to.toStdString(), nullptr);
  } catch (const archive::ArchiveFailure& failure) {
    refiled.Failure = QString::fromStdString(failure.what());
    return refiled;
  }
  if (refiled.Result->Problem.empty() && (refiled.Result->Receptions > 0 || refiled.Result->Logs > 0))
    emit Changed();
  return refiled;
}

// waitForFinished alone does not deliver the watcher's finished signal. Posting its events runs
// Finished, which may start the next add and set running_ again, so the loop repeats until the
// queue is empty.
void ArchiveLink::WaitForAdds() {
  while (running_) {
    watcher_.waitForFinished();
    QCoreApplication::sendPostedEvents(&watcher_);
    QCoreApplication::processEvents();
  }
}

}  // namespace teska::ui::mission
