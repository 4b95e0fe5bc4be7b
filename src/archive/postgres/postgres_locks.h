// SPDX-License-Identifier: GPL-3.0-or-later
// The advisory locks (pairs of 32-bit numbers, per database) that order the writers of
// an archive on a server, and how frame ids are made there.
#pragma once

#include <cstdint>

namespace teska::archive::pg {

// "TSK5": the archive's own locks.
inline constexpr std::int32_t ArchiveLocks = 0x54534B35;
enum class ArchiveLock : std::int32_t {
  // Shared by imports; alone by what changes the whole archive (its schema, a removal,
  // decoding it again).
  Whole = 0,
  // Shared by imports that lock only the ranges of mission time they file into; alone
  // by one that files into many.
  TimeRanges = 1,
  // Alone by a transaction that finds boots: never two boots opened for one reboot.
  Boots = 2,
};
// One station's imports, one at a time: its logs are known by content and path.
inline constexpr std::int32_t StationLocks = 0x54534B36;
// A range of mission time of SYST (+0) or MEMS (+1) frames of one boot.
inline constexpr std::int32_t TimeRangeLocks = 0x54534B37;

// An id of a frame, a copy or a reception is a block number from a sequence (one block per
// import or transaction) followed by this many bits numbering them within it.
inline constexpr int FrameIdLineBits = 36;

}  // namespace teska::archive::pg
