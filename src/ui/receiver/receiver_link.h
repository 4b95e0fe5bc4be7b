// SPDX-License-Identifier: GPL-3.0-or-later
// The core's receiver on the window's side: started and stopped from the window's thread,
// its news (status changes, lines in the log) handed over to that thread as signals.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/io_failure.h"
#include "core/receiver/receiver.h"

namespace teska::ui {

class ReceiverLink : public QObject {
  Q_OBJECT

 public:
  explicit ReceiverLink(QObject* parent = nullptr);
  // Stops the receiver, if one runs.
  ~ReceiverLink() override;

  // Stops the receiver running, if any, and starts one from address into a new station
  // log in logFolder; the failure, with nothing started, when that log cannot be made.
  [[nodiscard]] std::optional<IoFailure> Start(const receiver::ReceiverAddress& address,
                                               const std::string& logFolder);
  // Stops receiving: returns promptly, whatever the receiver was doing. What arrived is in the log.
  void Stop();
  // Started and not stopped since: connecting, connected or waiting to reconnect.
  bool Active() const { return receiver_ != nullptr; }
  // The station log of the last start; empty before.
  QString LogPath() const { return logPath_; }
  // The receiver's status in one line, its counts as they stand now; empty while not active.
  QString StatusText() const;

 signals:
  // The receiver's state changed, or its log began or stopped failing: text says how.
  void StatusChanged(const QString& text);
  // Lines were written to the log since the last such signal; at most one waits at a time,
  // so that a busy window is told once for many lines.
  void LinesWritten();

 private:
  void Report(std::uint64_t generation, const receiver::ReceiverStatus& status);
  void LineWritten(std::uint64_t generation);

  receiver::ReceiverAddress address_;
  std::unique_ptr<receiver::Receiver> receiver_;
  QString logPath_;
  // Each start's news carries its number: what a stopped receiver posted is dropped.
  std::uint64_t generation_ = 0;
  std::atomic<bool> linesPending_{false};
};

}  // namespace teska::ui
