// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log_follower.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/open_log.h"

namespace teska {
namespace {

// Enough of the start to tell one receiver log from another (timestamps, headers).
constexpr std::size_t FirstBytesKept = 256;
// Enough of the end of what was read to tell a rewrite with the same start from the
// log that was read, at the cost of one read of this size per update.
constexpr std::size_t LastBytesKept = 64 * 1024;
constexpr std::size_t ReadPiece = 1 << 20;

// Reads up to size bytes at offset; fewer only at the end of the file. -1 with errno on failure.
ssize_t ReadAt(int fd, char* data, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

LogFollower::LogFollower(LoadState& state, std::string path)
    : state_(state), path_(std::move(path)), decoder_(state) {}

FollowUpdate LogFollower::Update(std::size_t maxBytes) {
  FollowUpdate update;
  const OpenedLog log = OpenLog(path_);
  if (!log.Opened()) {
    const std::error_code code = log.Failure->Code;
    if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory) {
      update.Vanished = true;
    } else {
      update.LogFailure = log.Failure;
    }
    return update;
  }
  if (!SameLogAsBefore(log.File.Get(), log.Identity, log.Size)) StartNewLoad(log.Identity, update);
  update.LogFailure = ReadAppended(log.File.Get(), log.Size, maxBytes, update);
  return update;
}

// The same file, not shorter than what was read, still starting as it did and still
// holding the last bytes read where they were.
bool LogFollower::SameLogAsBefore(int fd, const FileIdentity& identity, std::uint64_t size) {
  if (!identity_ || *identity_ != identity || size < offset_) return false;
  return StillHolds(fd, firstBytes_, 0) && StillHolds(fd, lastBytes_, offset_ - lastBytes_.size());
}

bool LogFollower::StillHolds(int fd, const std::string& bytes, std::uint64_t offset) {
  if (bytes.empty()) return true;
  // One buffer for every update: the comparison runs at each of them.
  scratch_.resize(bytes.size());
  const ssize_t got = ReadAt(fd, scratch_.data(), scratch_.size(), offset);
  return got == static_cast<ssize_t>(scratch_.size()) && scratch_ == bytes;
}

void LogFollower::KeepLastBytes(std::string_view piece) {
  if (piece.size() >= LastBytesKept) {
    lastBytes_.assign(piece.substr(piece.size() - LastBytesKept));
    return;
  }
  const std::size_t kept = std::min(lastBytes_.size(), LastBytesKept - piece.size());
  lastBytes_.erase(0, lastBytes_.size() - kept);
  lastBytes_.append(piece);
}

// A new load of the log, from its start.
void LogFollower::StartNewLoad(const FileIdentity& identity, FollowUpdate& update) {
  update.Restarted = true;
  identity_ = identity;
  offset_ = 0;
  firstBytes_.clear();
  lastBytes_.clear();
  decoder_.Discard();  // the old file's unfinished line belongs to no load any more
  update.ReportFailure = StartLoad(state_, DerivePath(path_, ".info"), identity, ReportStart::Banner);
}

// Decodes the bytes from the offset read so far up to the end, or up to maxBytes of them.
std::optional<IoFailure> LogFollower::ReadAppended(int fd, std::uint64_t size, std::size_t maxBytes,
                                                   FollowUpdate& update) {
  const std::int64_t framesBefore = update.Restarted ? 0 : FramesSeen();
  std::size_t budget = std::max<std::size_t>(maxBytes, 1);
  std::optional<IoFailure> failure;
  while (budget > 0) {
    // Read straight into the decoder, after the line it carries.
    const std::span<char> room = decoder_.Reserve(std::min(ReadPiece, budget));
    const ssize_t got = ReadAt(fd, room.data(), room.size(), offset_);
    if (got < 0) {
      failure = FailureFromErrno(path_, errno);
      break;
    }
    if (got == 0) break;
    const std::string_view piece(room.data(), static_cast<std::size_t>(got));
    if (firstBytes_.size() < FirstBytesKept && offset_ == firstBytes_.size())
      firstBytes_.append(piece.substr(0, FirstBytesKept - firstBytes_.size()));
    KeepLastBytes(piece);
    decoder_.Commit(piece.size());
    offset_ += piece.size();
    budget -= piece.size();
  }
  update.MoreToRead = budget == 0 && offset_ < size;
  update.NewFrames = FramesSeen() - framesBefore;
  return failure;
}

std::int64_t LogFollower::FramesSeen() const {
  return state_.SystCount() + state_.SystRecords.Dropped() + state_.MemsCount() +
         state_.MemsRecords.Dropped();
}

}  // namespace teska
