// SPDX-License-Identifier: GPL-3.0-or-later
// The sender's steps over an archive's queue, shared by every sender (the command line's loop
// and the window's): who holds a lease, one entry's request with its two records, and a
// station's queue in numbers.
#pragma once

#include <optional>
#include <string>

#include "archive/archive_store.h"
#include "archive/forwarding.h"
#include "forward/forward_settings.h"
#include "forward/http_poster.h"
#include "forward/sids_form.h"

namespace teska::forward {

// How long a sender's lease lasts unless renewed.
inline constexpr archive::UtcNanos LeaseLength = 60'000'000'000;

archive::UtcNanos NowUtc();
// The start of the day (UTC) now falls in.
archive::UtcNanos StartOfDay(archive::UtcNanos now);

ForwardSettings SettingsOf(const archive::ForwardingRow& row);
// The reception a queued entry sends.
OutgoingReception OutgoingOf(const archive::QueueEntry& entry);

// "host pid N": who holds a lease, as others are told, for this process.
std::string LeaseHolder(const std::string& host);
// A lease of a process of this machine that has ended was left behind by a kill.
bool LeftBehind(const archive::LeaseRow& lease, const std::string& host);

// What sending one queued entry did.
struct SentEntry {
  archive::InFlight Marked = archive::InFlight::Marked;
  PostAnswer Answer;        // when Marked
  archive::AttemptEnd End;  // recorded, when Marked
};

// Sends entry, due and the station's oldest: records the request before it is made (the
// lease renewed), posts it, and records its answer; nothing is posted unless marked.
SentEntry SendEntry(archive::ArchiveStore& store, const std::string& stationName,
                    const archive::ForwardingRow& settings, const std::optional<std::string>& token,
                    archive::QueueEntry& entry, const std::string& holder, HttpPoster& poster);

// Records that entry's reception is gone from the archive, so nothing of its own is sent.
void RecordGone(archive::ArchiveStore& store, const std::string& stationName, archive::QueueEntry& entry);

// A station's queue in numbers, read in a transaction of its own.
archive::QueueCounts CountsOf(archive::ArchiveStore& store, archive::StationId station,
                              archive::UtcNanos now);

}  // namespace teska::forward
