// SPDX-License-Identifier: GPL-3.0-or-later
// What the archive keeps for sharing receptions with a collecting server: each station's
// settings, the queue of its receptions to send, and the lease of the one sender that may
// send them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/reception_time.h"
#include "core/records.h"

namespace teska::archive {

// A station's forwarding settings. The token itself is never kept: only its file's path.
struct ForwardingRow {
  StationId Station = 0;
  std::string Server;
  std::int64_t Norad = 0;
  std::string Callsign;
  double Latitude = 0;
  double Longitude = 0;
  std::string TokenFile;
  bool Enabled = false;
  std::optional<UtcNanos> EnabledSince;
  // The latest reception when forwarding was turned on: only receptions filed after it (with
  // a greater number) are queued by an import.
  std::int64_t QueueAfter = 0;
};

enum class QueueState : std::uint8_t { Queued = 0, Sent = 1, Rejected = 2 };

// One reception in the queue, with what is sent of it.
struct QueueEntry {
  std::int64_t Reception = 0;
  StationId Station = 0;
  UtcNanos Received = 0;
  // From the frame's keyword to the end of its line, without the line end; empty where the
  // reception is no longer in the archive.
  std::string Text;
  QueueState State = QueueState::Queued;
  std::int64_t Attempts = 0;
  std::int64_t Failures = 0;  // attempts in a row that are to be tried again
  UtcNanos NextAttempt = 0;   // not before this
  bool InFlight = false;      // a request was made and its answer not recorded yet
  std::optional<std::int64_t> LastStatus;
  std::string LastAnswer;
  std::optional<UtcNanos> AnsweredAt;
};

// Which receptions of one station to queue: those a log's lines in (FromLine, ToLine] hold
// (Log nonzero), or those received in [FromTime, ToTime]; only with a reception time, and only
// those numbered after After. A reception queued before (whatever became of it) stays as it is.
struct QueueSelection {
  StationId Station = 0;
  std::int64_t Log = 0;
  std::uint64_t FromLine = 0;
  std::uint64_t ToLine = 0;
  UtcNanos FromTime = 0;
  UtcNanos ToTime = 0;
  std::int64_t After = 0;
};

// A station's queue in numbers.
struct QueueCounts {
  StationId Station = 0;
  std::uint64_t Queued = 0;
  std::uint64_t Sent = 0;
  std::uint64_t Rejected = 0;
  std::uint64_t SentSince = 0;  // sent from the time asked about on
};

// Who sends a station's queue, until when.
struct LeaseRow {
  StationId Station = 0;
  std::string Holder;
  UtcNanos Expires = 0;
};

}  // namespace teska::archive
