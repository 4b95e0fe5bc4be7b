// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mission/archive_follower.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QtConcurrent/QtConcurrent>
#include <cerrno>

#include "archive/archive_error.h"
#include "ui/mission/archive_link.h"

namespace teska::ui::mission {
namespace {

using teska::mission::Rereading;

// A reading of a long mission keeps a core busy for a while, and on a machine of few cores
// it would take turns with the window's thread as an equal: it runs at a lower priority
// (a nice value of the thread's own), so that the window answers at once and an import
// beside it goes on at its pace, while the reading takes what is left.
void YieldToOthers() {
  constexpr int Nice = 10;
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  if (errno == 0 && now < Nice) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), Nice);
}

}  // namespace

ArchiveFollower::ArchiveFollower(teska::mission::MissionModel& model, QObject* parent)
    : QObject(parent), model_(model) {
  thread_.setMaxThreadCount(1);
  connect(&reading_, &QFutureWatcher<Rereading>::finished, this, &ArchiveFollower::Finished);
  connect(&watch_, &QTimer::timeout, this, &ArchiveFollower::LookForChanges);
}

ArchiveFollower::~ArchiveFollower() {
  reading_.waitForFinished();
  thread_.waitForDone();
}

std::optional<QString> ArchiveFollower::Follow(const QString& name) {
  try {
    store_ = OpenArchiveReader(name.toStdString(), archive::OpenMode::Write);
    // It follows from here on: what the window reads after this is told when it changes.
    (void)store_->ChangedSinceLastAsked();
    return std::nullopt;
  } catch (const archive::ArchiveFailure& failure) {
    return QString::fromStdString(failure.what());
  }
}

void ArchiveFollower::Watch(bool on, int intervalMs) {
  if (on) {
    watch_.start(intervalMs);
  } else {
    watch_.stop();
  }
}

// While a reading runs its connection is the reading's: a change meanwhile is told at the
// next look after it.
void ArchiveFollower::LookForChanges() {
  if (!store_ || running_) return;
  if (store_->ChangedSinceLastAsked() == archive::ArchiveChange::Changed) ReadAgain();
}

void ArchiveFollower::ReadAgain() {
  if (!store_) return;
  if (running_) {
    again_ = true;
    return;
  }
  Start();
}

void ArchiveFollower::Start() {
  running_ = true;
  again_ = false;
  archive::ArchiveStore* store = store_.get();
  reading_.setFuture(QtConcurrent::run(&thread_, [store, reading = model_.StartRereading()]() mutable {
    YieldToOthers();
    // Whatever changed so far is read now: only later changes are told at the next look.
    (void)store->ChangedSinceLastAsked();
    reading.Read(*store);
    return std::move(reading);
  }));
}

void ArchiveFollower::Finished() {
  running_ = false;
  Rereading reading = reading_.result();
  if (reading.Failure()) emit ReadingFailed(QString::fromStdString(reading.Failure()->Message));
  const bool failed = reading.Failure().has_value();
  // A reading taken before the model's holdings changed is made again for what they are now.
  if (!model_.Adopt(std::move(reading))) {
    again_ = true;
  } else if (!failed) {
    emit ModelChanged();
  }
  if (again_) Start();
}

}  // namespace teska::ui::mission
