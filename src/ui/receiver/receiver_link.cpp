// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/receiver/receiver_link.h"

#include <QMetaObject>

namespace teska::ui {

ReceiverLink::ReceiverLink(QObject* parent) : QObject(parent) {}

ReceiverLink::~ReceiverLink() {
  // Before the members go: the receiver's thread posts to this object until it has ended.
  receiver_.reset();
}

std::optional<IoFailure> ReceiverLink::Start(const receiver::ReceiverAddress& address,
                                             const std::string& logFolder) {
  Stop();
  const std::uint64_t generation = ++generation_;
  // The receiver's thread never waits for the window: it posts, and the window's thread
  // takes the news in its own time (a queued call to an object gone is dropped).
  auto running = std::make_unique<receiver::Receiver>(receiver::ReceiverSettings{
      address, "", logFolder, receiver::DefaultRetrySchedule(),
      [this, generation](const receiver::ReceiverStatus& status) {
        QMetaObject::invokeMethod(
            this, [this, generation, status] { Report(generation, status); }, Qt::QueuedConnection);
      },
      [this, generation](std::uint64_t) {
        if (linesPending_.exchange(true)) return;
        QMetaObject::invokeMethod(
            this, [this, generation] { LineWritten(generation); }, Qt::QueuedConnection);
      }});
  if (auto failure = running->Start()) return failure;
  address_ = address;
  receiver_ = std::move(running);
  logPath_ = QString::fromStdString(receiver_->LogPath());
  return std::nullopt;
}

void ReceiverLink::Stop() {
  if (!receiver_) return;
  receiver_->Stop();
  const receiver::ReceiverStatus last = receiver_->Status();
  receiver_.reset();
  // The stop is told now, not when the thread's last post arrives, which the next start drops.
  ++generation_;
  emit StatusChanged(QString::fromStdString(receiver::DescribeStatus(address_, last)));
}

QString ReceiverLink::StatusText() const {
  if (!receiver_) return {};
  return QString::fromStdString(receiver::DescribeStatus(address_, receiver_->Status()));
}

void ReceiverLink::Report(std::uint64_t generation, const receiver::ReceiverStatus& status) {
  if (generation != generation_) return;
  emit StatusChanged(QString::fromStdString(receiver::DescribeStatus(address_, status)));
}

void ReceiverLink::LineWritten(std::uint64_t generation) {
  linesPending_.store(false);
  if (generation == generation_) emit LinesWritten();
}

}  // namespace teska::ui
