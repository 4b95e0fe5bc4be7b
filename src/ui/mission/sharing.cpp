// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mission/sharing.h"

#include <QMetaObject>
#include <utility>

#include "archive/archive_error.h"
#include "archive/forwarding.h"
#include "archive/open_archive.h"
#include "forward/queue_sending.h"
#include "forward/send_rule.h"
#include "forward/token_file.h"
#include "ui/mission/archive_link.h"

namespace teska::ui::mission {
namespace {

using namespace teska::archive;

// How often a sender renews its lease while it waits for something to send.
constexpr auto LeaseRenewal = std::chrono::seconds(20);
// How long an idle sender waits before it looks at its queue again.
constexpr auto Idle = std::chrono::seconds(1);

// The station's forwarding, when it is on and complete.
std::optional<ForwardingRow> ForwardingOf(ArchiveStore& store, const std::string& station) {
  // The read is kept open until the function returns, so the station list and the forwarding row
  // below are read together.
  const Transaction reading = store.BeginRead();
  // Stations are matched by name; the first row with that name decides the result, and a name that
  // matches no row gives nullopt.
  for (const StationRow& row : store.Stations()) {
    if (row.Name != station) continue;
    const auto forwarding = store.Forwarding(row.Id);
    // A missing or switched-off forwarding, one that WhyNothingIsSent gives a reason for, or a
    // server address CheckServerAddress objects to all give nullopt, so Start starts no sender for
    // it.
    if (!forwarding || !forwarding->Enabled) return std::nullopt;
    if (forward::WhyNothingIsSent(forward::SettingsOf(*forwarding))) return std::nullopt;
    if (forward::CheckServerAddress(forwarding->Server)) return std::nullopt;
    return forwarding;
  }
  return std::nullopt;
}

}  // namespace

Sharing::Sharing(QObject* parent) : QObject(parent) {}

// Told nobody: the window that listens may be half gone already.
Sharing::~Sharing() {
  // Halt, not Stop: the thread is joined, but Changed is not emitted.
  Halt();
}

void Sharing::Start(const QString& archiveName, const QString& station) {
  // A sender already running, for any archive or station, is joined before anything new is read;
  // it emits Changed only if one was running.
  Stop();
  // A token-file fault from an earlier Start must not be shown for this one.
  startFault_.clear();
  std::optional<ForwardingRow> settings;
  std::optional<std::string> token;
  try {
    // This store only serves to read the settings and the token; it is dropped at the end of the
    // try block, and Run opens its own.
    const auto store = OpenArchiveStore(archiveName.toStdString(), OpenMode::Write, {});
    settings = ForwardingOf(*store, station.toStdString());
    // With no token file named, token stays empty and the sender goes on without one.
    if (settings && !settings->TokenFile.empty()) token = forward::ReadTokenFile(settings->TokenFile);
  } catch (const ArchiveFailure&) {
    // An archive this window may not write is not sent from.
    return;
  } catch (const forward::TokenFileError& error) {
    // Named in the status line; nothing is sent without the token.
    startFault_ = error.what();
  }
  // With no complete forwarding, or after a failed open, no thread starts and Active stays false,
  // so Text shows nothing, not even a token fault.
  if (!settings) return;
  {
    const std::lock_guard lock(mutex_);
    // Halt left stop_ true; it must be false before the thread's first WaitFor.
    stop_ = false;
  }
  // Everything the thread needs is passed by value; settings->Station is the station id that every
  // queue and lease call uses.
  thread_ = std::thread(&Sharing::Run, this, archiveName.toStdString(), station.toStdString(),
                        settings->Station, *settings, token);
  emit Changed();
}

void Sharing::Stop() {
  // With no thread running there is nothing to stop and no Changed to emit.
  if (!thread_.joinable()) return;
  Halt();
  emit Changed();
}

void Sharing::Halt() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    // stop_ is set under the mutex and then notified, so a WaitFor in the thread ends at once
    // instead of after its timeout, which is up to 24 hours in ShowUntilStopped.
    stop_ = true;
  }
  wake_.notify_all();
  // Blocks the caller until Run returns, including any request being sent.
  thread_.join();
  // Cleared after the join, so the next run's text does not start with this run's numbers or
  // fault.
  shown_ = Shown{};
}

void Sharing::SetPaused(bool paused) {
  {
    const std::lock_guard lock(mutex_);
    // The thread keeps running while paused; the notify below ends its current wait because
    // WaitFor watches for any change of paused_.
    paused_ = paused;
  }
  wake_.notify_all();
  emit Changed();
}

bool Sharing::Paused() const {
  const std::lock_guard lock(mutex_);
  return paused_;
}

QString Sharing::Text() const {
  // Paused or faulted, only one suffix is shown, in this order: fault, then paused, then another
  // holder.
  if (!Active()) return {};
  const std::lock_guard lock(mutex_);
  QString text = QStringLiteral("Sharing: %1 queued, %2 sent today").arg(shown_.Queued).arg(shown_.SentToday);
  if (!shown_.Fault.empty())
    return text + QStringLiteral(" (stopped: %1)").arg(QString::fromStdString(shown_.Fault));
  if (paused_) return text + QStringLiteral(" (paused)");
  if (!shown_.OtherHolder.empty())
    return text + QStringLiteral(" (sent by %1)").arg(QString::fromStdString(shown_.OtherHolder));
  return text;
}

void Sharing::Publish(const Shown& shown) {
  {
    const std::lock_guard lock(mutex_);
    // Called from the sender thread: the copy is made under the mutex that Text also takes.
    shown_ = shown;
    shown_.Known = true;
  }
  // Queued, so Changed is delivered on the object's thread, not the sender's.
  QMetaObject::invokeMethod(this, &Sharing::Changed, Qt::QueuedConnection);
}

bool Sharing::WaitFor(std::chrono::steady_clock::duration wait) {
  std::unique_lock lock(mutex_);
  // The wait ends early when paused_ differs from this value, so a pause or a resume both wake it;
  // a zero wait returns at once.
  const bool paused = paused_;
  wake_.wait_for(lock, wait, [&] { return stop_ || paused_ != paused; });
  // Every caller treats false as the end of its loop.
  return !stop_;
}

void Sharing::ShowUntilStopped(const std::string& fault) {
  // Zero counts and no other holder, with the fault shown in the status line.
  Publish({0, 0, {}, fault, true});
  // A change of pause wakes the wait but only starts another one; only Stop ends the loop.
  while (WaitFor(std::chrono::hours(24))) {
  }
}

void Sharing::Run(std::string archiveName, std::string station, StationId id, ForwardingRow settings,
                  std::optional<std::string> token) {
  std::unique_ptr<ArchiveStore> store;
  try {
    // The thread's own store, used only by this thread.
    store = OpenArchiveStore(archiveName, OpenMode::Write, {});
  } catch (const ArchiveFailure& failure) {
    ShowUntilStopped(failure.what());
    return;
  }
  const std::string host = ThisStation().toStdString();
  const std::string holder = forward::LeaseHolder(host);
  // Passed to TakeLease to decide whether another holder's lease counts as left behind.
  const auto stale = [&](const LeaseRow& lease) { return forward::LeftBehind(lease, host); };
  forward::HttpPoster poster;
  forward::RequestPacer pacer;
  bool held = false;
  auto renewed = std::chrono::steady_clock::now();
  Shown shown;
  // Start set startFault_ before creating the thread, so taking it here needs no lock; a token
  // fault keeps the loop idle from the start.
  shown.Fault = std::exchange(startFault_, {});
  const auto publish = [&] {
    // The counts are read from the archive each time, so they follow receptions added while the
    // sender idles.
    const QueueCounts counts = forward::CountsOf(*store, id, forward::NowUtc());
    shown.Queued = counts.Queued;
    shown.SentToday = counts.SentSince;
    Publish(shown);
  };
  const auto release = [&] {
    // held is cleared before releasing, so the release in the catch block is not tried twice after
    // a failure.
    if (!held) return;
    held = false;
    ReleaseLease(*store, station, id, holder);
  };
  try {
    while (true) {
      if (Paused() || !shown.Fault.empty()) {
        // The queue's numbers still follow what the archive gains meanwhile.
        release();
        publish();
        if (!WaitFor(Idle)) break;
        continue;
      }
      // The lease is taken when not held, or renewed once 20 seconds have passed since the last
      // renewal.
      if (!held || std::chrono::steady_clock::now() - renewed >= LeaseRenewal) {
        const UtcNanos now = forward::NowUtc();
        if (const auto other =
                TakeLease(*store, station, id, holder, now, now + forward::LeaseLength, stale)) {
          // Another host holds the lease: its name is shown, and the next try comes after
          // LeaseRenewal.
          held = false;
          shown.OtherHolder = other->Holder;
          publish();
          if (!WaitFor(LeaseRenewal)) break;
          continue;
        }
        held = true;
        shown.OtherHolder.clear();
        renewed = std::chrono::steady_clock::now();
      }
      std::optional<QueueEntry> entry = OldestQueued(*store, id);
      // An empty queue, or an oldest entry whose next attempt is still to come, makes the sender
      // idle for a second.
      if (!entry || entry->NextAttempt > forward::NowUtc()) {
        publish();
        if (!WaitFor(Idle)) break;
        continue;
      }
      if (entry->Text.empty()) {
        // An entry with no text is recorded as gone and the next entry is taken at once, without
        // pacing.
        forward::RecordGone(*store, station, *entry);
        continue;
      }
      if (!WaitFor(pacer.WaitBefore(std::chrono::steady_clock::now()))) break;
      // The pacer's wait may have been ended by a pause, so the pause is checked again before
      // anything is sent.
      if (Paused()) continue;
      pacer.Started(std::chrono::steady_clock::now());
      const forward::SentEntry sent =
          forward::SendEntry(*store, station, settings, token, *entry, holder, poster);
      // With the lease lost, held is false, so the next pass tries TakeLease at once.
      if (sent.Marked == InFlight::LeaseLost) {
        held = false;
        continue;
      }
      // A marked send counts as a renewal: the next TakeLease comes 20 seconds from now.
      if (sent.Marked == InFlight::Marked) renewed = std::chrono::steady_clock::now();
      // A stop answer sets the fault, so from the next pass the lease is given up and nothing more
      // is sent until a new Start.
      if (sent.Marked == InFlight::Marked && sent.Answer.Outcome == forward::PostAnswer::Kind::StopQueue)
        shown.Fault = settings.Server + " answered " + std::to_string(sent.Answer.Status) + ": " +
                      forward::StopQueueReason(sent.Answer.Status).value_or(sent.Answer.Detail);
      publish();
    }
    // The loop only ends by a break, which WaitFor gives once stopping; the lease goes with it.
    release();
  } catch (const ArchiveFailure& failure) {
    try {
      release();
    } catch (const ArchiveFailure&) {
      // It lapses by itself.
    }
    // The thread stays alive, and Active stays true, so the failure stays in the status line until
    // Stop.
    ShowUntilStopped(failure.what());
  }
}

}  // namespace teska::ui::mission
