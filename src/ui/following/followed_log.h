// SPDX-License-Identifier: GPL-3.0-or-later
// The log the window follows while the receiving program writes it: reading what it
// gained into the load whenever its watch notices a change, a bounded piece per event.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/log_follower.h"
#include "core/records.h"
#include "ui/following/lasting_notice.h"
#include "ui/following/log_watch.h"

namespace teska::ui {

// Reads what the followed log gained into the load, on the event thread, a bounded
// piece per event: when more remains, the next piece is read in a later event, so
// the window answers the operator in between.
class FollowedLog : public QObject {
  Q_OBJECT

 public:
  // At most this many bytes per event: a few milliseconds of decoding.
  static constexpr std::size_t PieceBytes = std::size_t{4} << 20;

  // afterUpdate is called after every update that read something, failed or found
  // the log gone. window is where the person reads what following says, and acts.
  FollowedLog(LoadState& state, std::function<void(const FollowUpdate&)> afterUpdate, QWidget& window);
  ~FollowedLog() override;

  // Follows the log at path from its start, as a new load; the first update runs
  // in the next event.
  void Start(const QString& path);
  void Stop();
  bool Active() const { return follower_ != nullptr; }
  const QString& Path() const { return path_; }
  // Bytes of the log read so far; 0 while nothing is followed.
  std::uint64_t BytesRead() const { return follower_ ? follower_->Offset() : 0; }

  // Reads what the log gained since the last update, up to PieceBytes of it.
  void UpdateNow();

  // The status line's text, with the time of day, for the update just given to
  // afterUpdate when the log is gone or the tables changed: the new frames, or that
  // the receiver replaced or emptied the log and it was read again from its start.
  // That notice, with the frames the old log held, stands before later news for at
  // least ten seconds and until the person acts (see LastingNotice).
  QString StatusOf(const FollowUpdate& update) const;

 signals:
  // The notice of a log read again ended while later news waits: the status line's text now.
  void NewsAfterNotice(const QString& status);

 private:
  // A log read again from its start, as its notice says.
  struct ReadAgain {
    QString Time;
    bool Emptied = false;
    std::int64_t OldFrames = 0;
  };

  std::int64_t FramesRead() const;
  QString News(const FollowUpdate& update) const;
  QString Notice() const;
  void NoticeEnded();

  LoadState& state_;
  std::function<void(const FollowUpdate&)> afterUpdate_;
  std::unique_ptr<LogFollower> follower_;
  LogWatch watch_;
  QTimer nextPiece_;
  QString path_;
  // The log has been read from its start once since following began.
  bool readFromStart_ = false;
  // The last update read it from its start once more.
  bool readAgain_ = false;
  // The last time it was read again, while its notice holds.
  std::optional<ReadAgain> lastReadAgain_;
  LastingNotice notice_;
  // What the status line would say but for the notice: the news of the last update since it.
  QString newsSinceNotice_;
};

}  // namespace teska::ui
