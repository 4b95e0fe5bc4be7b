// SPDX-License-Identifier: GPL-3.0-or-later
// What the file and the server archive share about their rows: the columns each row is read
// back from, and the numbers a kind and a role are stored as.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "archive/archive_store.h"

namespace teska::archive::stored {

// A frame: id, kind, boot, first reception, marks, then its values (columns 5 to 25).
inline constexpr const char* FrameColumns =
    "id, kind, boot, first_reception, marks, v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, "
    "v14, v15, v16, v17, v18, v19, v20";
inline constexpr int FrameValuesAt = 5;
inline constexpr const char* LogColumns =
    "id, station, path, size, hash, read_offset, read_lines, read_after_cr, first_import, last_import, "
    "frames_read, new_frames, new_receptions, rewritten, as_typed, timeless_boot, timeless_last";
inline constexpr const char* ReceptionColumns =
    "id, copy, station, time, cluster, role, offset_ns, running_t0";
inline constexpr const char* BootColumns =
    "id, name, t0, opened_t0, first_member, last_member, target, by_hand, timeless, split_from, split_at, "
    "opened_station, opened_log, position";
inline constexpr const char* ForwardingColumns =
    "station, server, norad, callsign, latitude, longitude, token_file, enabled, enabled_since, queue_after";
// A queue entry is read with its reception's text, which each store writes out (QueueText).
inline std::string QueueColumns(const char* text) {
  return std::string("q.reception, q.station, q.received, ") + text +
         ", q.state, q.attempts, q.failures, q.next_attempt, q.in_flight, q.last_status, q.last_answer, "
         "q.answered_at FROM forward_queue q LEFT JOIN receptions r ON r.id = q.reception LEFT JOIN copies c "
         "ON "
         "c.id = r.copy";
}

inline QueueState QueueStateOf(std::int64_t number) {
  return number == 1 ? QueueState::Sent : number == 2 ? QueueState::Rejected : QueueState::Queued;
}

// Frames without a mission time sort after every timed one.
inline constexpr double NoTime = std::numeric_limits<double>::infinity();

// A kind is stored as its index.
inline int KindNumber(FrameKind kind) {
  return static_cast<int>(KindIndex(kind));
}

inline FrameKind KindOf(std::int64_t number) {
  return KindAtIndex(number);
}

// Where a frame stands in its boot: its mission time; 0 for a frame without one (boot 0).
inline double TimeKeyOf(const FrameRow& frame) {
  const auto time = frame.MissionTime();
  return time && frame.Boot != 0 ? *time : 0.0;
}

inline ReceptionRole RoleOf(std::int64_t number) {
  return number >= 0 && number <= 4 ? static_cast<ReceptionRole>(number) : ReceptionRole::Member;
}

}  // namespace teska::archive::stored
