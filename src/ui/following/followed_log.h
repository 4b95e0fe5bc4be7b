// SPDX-License-Identifier: GPL-3.0-or-later
// The log the window follows while the receiving program writes it: reading what it
// gained into the load whenever its watch notices a change, a bounded piece per event.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/log_follower.h"
#include "core/records.h"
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
  // the log gone.
  FollowedLog(LoadState& state, std::function<void(const FollowUpdate&)> afterUpdate,
              QObject* parent = nullptr);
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
  QString StatusOf(const FollowUpdate& update) const;

 private:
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
};

}  // namespace teska::ui
