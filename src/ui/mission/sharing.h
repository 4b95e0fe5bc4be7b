// SPDX-License-Identifier: GPL-3.0-or-later
// The window's sender of the open archive's queue: while the archive forwards the station's
// receptions, it takes the station's lease and sends what is queued on a thread of its own,
// with a connection of its own, by the same steps as the command line's sender. The status
// line shows the queue in numbers; the operator may pause it for the session.
#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "archive/archive_store.h"

namespace teska::ui::mission {

class Sharing : public QObject {
  Q_OBJECT

 public:
  explicit Sharing(QObject* parent = nullptr);
  ~Sharing() override;

  // Sends the queue of station in the archive name names while it forwards them (settings
  // complete); anything else stops the sender before. The lease taken goes when it stops.
  void Start(const QString& archiveName, const QString& station);
  void Stop();
  bool Active() const { return thread_.joinable(); }

  // Paused, no request is made and the lease is given up.
  void SetPaused(bool paused);
  bool Paused() const;

  // "Sharing: 3 queued, 120 sent today", with "(paused)", the lease's other holder or the fault
  // that stopped sending after it; empty while not sharing.
  QString Text() const;

 signals:
  void Changed();

 private:
  struct Shown {
    std::uint64_t Queued = 0;
    std::uint64_t SentToday = 0;
    std::string OtherHolder;
    std::string Fault;
    bool Known = false;
  };
  void Run(std::string archiveName, std::string station, archive::StationId id,
           archive::ForwardingRow settings, std::optional<std::string> token);
  void Halt();
  void Publish(const Shown& shown);
  // Waits until told or until the time passes; false once stopping.
  bool WaitFor(std::chrono::steady_clock::duration wait);
  // Shows a fault that ends sending in the status line, and waits to be stopped.
  void ShowUntilStopped(const std::string& fault);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool paused_ = false;
  Shown shown_;
  std::string startFault_;  // set before the thread starts, taken by it
  std::thread thread_;
};

}  // namespace teska::ui::mission
