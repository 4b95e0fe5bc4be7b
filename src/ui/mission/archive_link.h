// SPDX-License-Identifier: GPL-3.0-or-later
// The archive the program works with: its name, a connection for reading on the window's
// thread, and logs added on a thread of their own, one after the other, with progress
// and Cancel. A failure of the archive is told, never thrown at the window. An archive this
// user may only read (another's, or one on read-only media) is read all the same.
#pragma once

#include <QDateTime>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>

#include "archive/archive_store.h"
#include "archive/import_log.h"
#include "archive/station_rename.h"

namespace teska::ui::mission {

// What adding one log did.
struct [[nodiscard]] AddReport {
  QString Log;      // as given
  QString Archive;  // the archive's short name
  QString Station;  // the receiving station the log was filed under
  std::optional<archive::ImportResult> Result;
  QString Failure;  // why nothing was added; empty when it was
  bool Cancelled = false;

  // "pass.txt: 45 frames, 12 new, into mission.teska for station vorlan-2", or why not.
  QString Summary() const;
  bool ChangedArchive() const;
};

class ArchiveLink : public QObject {
  Q_OBJECT

 public:
  // station: the receiving station adds are filed under.
  explicit ArchiveLink(QString station, QObject* parent = nullptr);

  // The receiving station the adds asked for from now on are filed under; those asked for
  // before keep the one they were asked under.
  void SetStation(const QString& station) { station_ = station; }
  QString Station() const { return station_; }
  ~ArchiveLink() override;

  // What opening an archive file that does not exist does.
  enum class IfMissing { Create, Refuse };
  // Opens the archive name names; on failure the archive open before stays open and the
  // reason is returned.
  [[nodiscard]] std::optional<QString> Open(const QString& name, IfMissing missing);
  bool IsOpen() const { return reader_ != nullptr; }
  QString Name() const { return name_; }
  QString ShortName() const;
  // Whether path is one of the open archive's own files (none for an archive on a server),
  // by identity: a link or another spelling is the same file. This process must never read
  // those itself: closing any descriptor of them drops the locks its connections hold, and
  // another program would then take the archive for unused and rebuild or remove its
  // write-ahead log under them.
  bool HoldsFile(const QString& path) const;
  // The connection for reading on this thread; null while no archive is open.
  archive::ArchiveStore* Reader() const { return reader_.get(); }

  // Adds log after the adds before it, off this thread; nothing while no archive is open.
  void Add(const QString& log);
  // Stops the add running (rolled back) and drops those waiting.
  void CancelAdds();
  bool Adding() const { return running_.has_value(); }
  QString AddingLog() const { return running_.value_or(QString()); }
  // Bytes done and to do of the add running.
  std::pair<std::uint64_t, std::uint64_t> Progress() const;
  // Blocks until every add asked for so far has ended; for tests and the end of the program.
  void WaitForAdds();

  // Whether the open archive holds a station of that name, or an add asked for will file
  // one under it; false while no archive is open.
  bool HoldsStation(const QString& station) const;
  // Files every reception and log of station from under to in the open archive, once the
  // adds asked for before it have ended (waited for here); what it did, or why it did nothing.
  struct Refiled {
    std::optional<archive::StationRename> Result;
    QString Failure;
  };
  [[nodiscard]] Refiled RenameStation(const QString& from, const QString& to);

 signals:
  void AddStarted(const QString& log);
  void AddFinished(const teska::ui::mission::AddReport& report);
  // An add of this program's changed the archive.
  void Changed();

 private:
  struct PendingAdd {
    QString Archive;
    QString Log;
    QString Station;
  };

  void StartNext();
  void Finished();

  QString station_;
  QString name_;
  std::unique_ptr<archive::ArchiveStore> reader_;
  std::deque<PendingAdd> waiting_;
  std::optional<QString> running_;
  QString runningStation_;
  std::atomic<int> cancel_{0};
  archive::ImportProgress progress_;
  QFutureWatcher<AddReport> watcher_;
};

// The name an add files its logs under until the operator sets one: this machine's host name.
QString ThisStation();

// A connection for a window's readings of the archive name names, opened as mode says: one
// that may keep its copies of channels in the archive, or, where this user may only read the
// archive, one that reads it. Throws ArchiveFailure.
std::unique_ptr<archive::ArchiveStore> OpenArchiveReader(const std::string& name, archive::OpenMode mode);

}  // namespace teska::ui::mission
