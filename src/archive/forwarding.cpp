// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/forwarding.h"

namespace teska::archive {
namespace {

// A station by its name, without making one.
std::optional<StationId> KnownStation(ArchiveStore& store, const std::string& name) {
  // A linear scan by name; unlike store.Station, a name that is not found gives nothing and no row
  // is made.
  for (const StationRow& station : store.Stations()) {
    if (station.Name == name) return station.Id;
  }
  return std::nullopt;
}

}  // namespace

ForwardingRow EnableForwarding(ArchiveStore& store, const std::string& station, const ForwardingRow& settings,
                               UtcNanos now) {
  // Every change below goes into one write transaction under the station's name and is committed
  // only at the end.
  Transaction write = store.BeginImport(station);
  // Station rather than KnownStation is used here, so forwarding can be turned on for a name not
  // yet known.
  const StationId id = store.Station(station);
  ForwardingRow row = settings;
  row.Station = id;
  // Turning it on again keeps EnabledSince and QueueAfter, so saving new settings neither queues
  // older receptions nor drops ones already eligible.
  if (const std::optional<ForwardingRow> before = store.Forwarding(id); before && before->Enabled) {
    row.Enabled = true;
    row.EnabledSince = before->EnabledSince;
    row.QueueAfter = before->QueueAfter;
  } else {
    // Only what is filed from now on: the archive's older receptions stay unqueued.
    row.Enabled = true;
    row.EnabledSince = now;
    // An import queues only receptions numbered above this, the latest reception id right now.
    row.QueueAfter = store.LatestReceptionId();
  }
  store.SaveForwarding(row);
  write.Commit();
  return row;
}

bool DisableForwarding(ArchiveStore& store, const std::string& station) {
  Transaction write = store.BeginImport(station);
  const std::optional<StationId> id = KnownStation(store, station);
  std::optional<ForwardingRow> row = id ? store.Forwarding(*id) : std::nullopt;
  // An unknown station, one without settings, or one already turned off returns false without
  // committing.
  if (!row || !row->Enabled) return false;
  row->Enabled = false;
  store.SaveForwarding(*row);
  write.Commit();
  return true;
}

std::uint64_t QueueReceived(ArchiveStore& store, const std::string& station, UtcNanos from, UtcNanos to,
                            UtcNanos now) {
  Transaction write = store.BeginImport(station);
  const std::optional<StationId> id = KnownStation(store, station);
  if (!id) return 0;
  // Log and After stay 0, so the receptions are chosen by reception time alone, QueueAfter is not
  // applied, and entries queued before stay as they are.
  QueueSelection selection;
  selection.Station = *id;
  selection.FromTime = from;
  selection.ToTime = to;
  const std::uint64_t queued = store.QueueReceptions(selection, now);
  write.Commit();
  return queued;
}

std::optional<LeaseRow> TakeLease(ArchiveStore& store, const std::string& stationName, StationId station,
                                  const std::string& holder, UtcNanos now, UtcNanos until,
                                  const std::function<bool(const LeaseRow&)>& stale) {
  Transaction write = store.BeginImport(stationName);
  // A lease held by another holder, not yet expired and not judged stale, is returned unchanged;
  // otherwise the caller takes it until `until`, and nullopt means it was taken.
  if (const std::optional<LeaseRow> held = store.Lease(station);
      held && held->Holder != holder && held->Expires > now && !stale(*held)) {
    return held;
  }
  store.SaveLease({station, holder, until});
  write.Commit();
  return std::nullopt;
}

void ReleaseLease(ArchiveStore& store, const std::string& stationName, StationId station,
                  const std::string& holder) {
  Transaction write = store.BeginImport(stationName);
  store.DropLease(station, holder);
  write.Commit();
}

std::optional<QueueEntry> OldestQueued(ArchiveStore& store, StationId station) {
  const Transaction read = store.BeginReadUnlessOpen();
  // Asking for a single entry gives the head of the station's queue.
  std::vector<QueueEntry> entries = store.QueuedEntries(station, 1);
  if (entries.empty()) return std::nullopt;
  return std::move(entries.front());
}

InFlight MarkInFlight(ArchiveStore& store, const std::string& stationName, QueueEntry& entry,
                      const std::string& holder, UtcNanos now, UtcNanos leaseUntil) {
  Transaction write = store.BeginImport(stationName);
  const std::optional<LeaseRow> lease = store.Lease(entry.Station);
  // A sender whose lease has gone to another holder must not mark anything.
  if (!lease || lease->Holder != holder) return InFlight::LeaseLost;
  const std::vector<QueueEntry> head = store.QueuedEntries(entry.Station, 1);
  // The entry must still head the queue; if it changed since it was read, the caller reads it
  // again.
  if (head.empty() || head.front().Reception != entry.Reception) return InFlight::NoLongerFirst;
  // The stored entry replaces the caller's copy before the attempt is counted, so fields changed
  // in the store are kept.
  entry = head.front();
  entry.InFlight = true;
  ++entry.Attempts;
  store.UpdateQueueEntry(entry);
  // The lease is extended, never to a time before now.
  store.SaveLease({entry.Station, holder, std::max(leaseUntil, now)});
  write.Commit();
  return InFlight::Marked;
}

void RecordAttempt(ArchiveStore& store, const std::string& stationName, QueueEntry& entry,
                   const AttemptEnd& end, UtcNanos now) {
  Transaction write = store.BeginImport(stationName);
  // Every outcome clears InFlight and records the status, answer and time.
  entry.InFlight = false;
  entry.LastStatus = end.Status;
  entry.LastAnswer = end.Answer;
  entry.AnsweredAt = now;
  switch (end.Outcome) {
    case AttemptEnd::Kind::Sent:
      entry.State = QueueState::Sent;
      // Only Sent resets the failure count; Kept changes neither state nor failures, and Retry
      // adds one failure and sets the next attempt time.
      entry.Failures = 0;
      break;
    case AttemptEnd::Kind::Rejected:
      entry.State = QueueState::Rejected;
      break;
    case AttemptEnd::Kind::Kept:
      break;
    case AttemptEnd::Kind::Retry:
      ++entry.Failures;
      entry.NextAttempt = end.NextAttempt;
      break;
  }
  store.UpdateQueueEntry(entry);
  write.Commit();
}

}  // namespace teska::archive
