// SPDX-License-Identifier: GPL-3.0-or-later
// What the file and the server archive share about their rows: the columns a frame and a log
// are read back from, and the numbers a frame's kind and a missing mission time are kept as.
#pragma once

#include <cstdint>
#include <limits>

#include "archive/archive_store.h"

namespace teska::archive::stored {

inline constexpr const char* FrameColumns =
    "id, kind, text, blanks, first_reception, v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, "
    "v14, v15, v16, v17, v18, v19, v20";
inline constexpr const char* LogColumns =
    "id, station, path, size, hash, read_offset, read_lines, read_after_cr, first_import, last_import, "
    "frames_read, new_frames, new_receptions";

// Frames without a mission time sort after every timed one.
inline constexpr double NoTime = std::numeric_limits<double>::infinity();

// A kind is stored as its index.
inline int KindNumber(FrameKind kind) {
  return static_cast<int>(KindIndex(kind));
}

inline FrameKind KindOf(std::int64_t number) {
  return KindAtIndex(number);
}

inline double TimeKeyOf(const StoredFrame& frame) {
  const auto time = frame.MissionTime();
  return time ? *time : NoTime;
}

}  // namespace teska::archive::stored
