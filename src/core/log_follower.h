// SPDX-License-Identifier: GPL-3.0-or-later
// Following a log while the receiving program appends to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_identity.h"
#include "core/ingest.h"
#include "core/io_failure.h"
#include "core/records.h"

namespace teska {

// What one update of a followed log did.
struct [[nodiscard]] FollowUpdate {
  // The log was read again from its start as a new load: at the first update, and
  // whenever it shrank, was replaced by another file, or had its first bytes or the
  // last bytes read so far changed.
  bool Restarted = false;
  // Frames found by this update, stored or, beyond a full table, only tallied.
  std::int64_t NewFrames = 0;
  // The piece limit stopped the reading before the end of the log: update again.
  bool MoreToRead = false;
  // There is no file at the path (yet, or any more): nothing changed.
  bool Vanished = false;
  // The log could not be read: nothing more changed.
  std::optional<IoFailure> LogFailure;
  // A restart could not write the report banner: the frames were still decoded.
  std::optional<IoFailure> ReportFailure;

  bool TablesChanged() const { return Restarted || NewFrames > 0; }
};

// Reads a growing log piece by piece into a load. Only the bytes added since the
// last update are read, and a partial last line waits for its end, so that every
// frame goes into the next record exactly as one load of the whole file puts it.
class LogFollower {
 public:
  // Follows the log at path into state, which must outlive the follower. The first
  // update reads the log from its start as a new load; the caller keeps LogPath.
  LogFollower(LoadState& state, std::string path);

  // Reads what the log gained since the last update, at most maxBytes of it.
  FollowUpdate Update(std::size_t maxBytes);

  const std::string& Path() const { return path_; }
  // Bytes of the log read so far.
  std::uint64_t Offset() const { return offset_; }

 private:
  bool SameLogAsBefore(int fd, const FileIdentity& identity, std::uint64_t size);
  bool StillHolds(int fd, const std::string& bytes, std::uint64_t offset);
  void KeepLastBytes(std::string_view piece);
  void StartNewLoad(const FileIdentity& identity, FollowUpdate& update);
  std::optional<IoFailure> ReadAppended(int fd, std::uint64_t size, std::size_t maxBytes,
                                        FollowUpdate& update);
  std::int64_t FramesSeen() const;

  LoadState& state_;
  std::string path_;
  LogDecoder decoder_;
  std::optional<FileIdentity> identity_;
  std::uint64_t offset_ = 0;
  // The log's first bytes as read: a log rewritten from the start shows here.
  std::string firstBytes_;
  // The last bytes read, up to the read offset: a log rewritten with the same start
  // (truncated and written again, longer) shows here. A change confined to the middle
  // of a long log, with these and the first bytes kept, is not seen.
  std::string lastBytes_;
  std::string scratch_;  // what the log now holds where those bytes were
};

}  // namespace teska
