// SPDX-License-Identifier: GPL-3.0-or-later
// The forwarding queue's steps, each in a transaction of its own: turning forwarding on and
// off, queueing on purpose, the sender's lease, and an attempt's two records, the one made
// before its request and the one made after its answer, so that a sender killed between them
// sends that reception again once, and none is lost.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "archive/archive_store.h"

namespace teska::archive {

// Turns forwarding on for station (made when missing) with these settings (its Station and
// enabled fields aside): from now on its new receptions are queued. Already on, only the
// settings change.
ForwardingRow EnableForwarding(ArchiveStore& store, const std::string& station, const ForwardingRow& settings,
                               UtcNanos now);
// Stops queueing station's receptions; false when it was not on.
bool DisableForwarding(ArchiveStore& store, const std::string& station);

// Queues station's receptions received in [from, to] that were never queued; returns how many.
std::uint64_t QueueReceived(ArchiveStore& store, const std::string& station, UtcNanos from, UtcNanos to,
                            UtcNanos now);

// The sender's steps take the station's own transactions (stationName), so that on a server
// they wait only for that station's imports.

// Takes or renews holder's lease of station until `until`: refused (the lease held, returned)
// while another holder's lease lasts and stale does not call it left behind.
std::optional<LeaseRow> TakeLease(ArchiveStore& store, const std::string& stationName, StationId station,
                                  const std::string& holder, UtcNanos now, UtcNanos until,
                                  const std::function<bool(const LeaseRow&)>& stale);
void ReleaseLease(ArchiveStore& store, const std::string& stationName, StationId station,
                  const std::string& holder);

// Station's oldest queued entry, if any.
std::optional<QueueEntry> OldestQueued(ArchiveStore& store, StationId station);

enum class InFlight {
  Marked,
  LeaseLost,      // another holds the station's lease now: nothing recorded
  NoLongerFirst,  // the entry is no longer the station's oldest queued one: nothing recorded
};

// Records that a request for entry is about to be made, its lease renewed in the same
// transaction.
InFlight MarkInFlight(ArchiveStore& store, const std::string& stationName, QueueEntry& entry,
                      const std::string& holder, UtcNanos now, UtcNanos leaseUntil);

// An attempt's end as the queue keeps it.
struct AttemptEnd {
  enum class Kind { Sent, Rejected, Kept, Retry } Outcome = Kind::Retry;
  std::optional<std::int64_t> Status;
  std::string Answer;
  UtcNanos NextAttempt = 0;  // for Retry
};

// Records the answer to entry's request.
void RecordAttempt(ArchiveStore& store, const std::string& stationName, QueueEntry& entry,
                   const AttemptEnd& end, UtcNanos now);

}  // namespace teska::archive
