// SPDX-License-Identifier: GPL-3.0-or-later
// The series cache of an archive file: each kind's channels over the whole mission, packed
// into rows beside the frames, so that a chart need not read every frame. A row is current
// while its generation is its kind's: every write transaction that changes a kind's frames
// counts the kind's generation up and notes the lowest place (boot's position, mission time)
// it changed, so that a reader of an older copy reads again only the frames from there on. A
// change of the boots' order changes every place after it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "archive/archive_store.h"
#include "archive/sqlite/sqlite_database.h"

namespace teska::archive::sqlite {

// Where the points of a series come from, in the archive's order.
struct SeriesSource {
  // The points of kind's value from the boot at position on, from mission time from where
  // given (that boot's every point where not).
  std::function<void(FrameKind, int, std::int64_t, std::optional<double>,
                     const std::function<void(const SeriesPoint&)>&)>
      Scan;
};

class SeriesCache {
 public:
  // position: a boot's place in the boots' order.
  SeriesCache(Database& db, std::function<std::int64_t(BootId)> position)
      : db_(db), position_(std::move(position)) {}
  SeriesCache(const SeriesCache&) = delete;
  SeriesCache& operator=(const SeriesCache&) = delete;

  // Leaves the cache aside: a reader of an archive whose cache has another layout.
  void Disable() { usable_ = false; }

  // A change to a frame of kind at boot and timeKey (its old or its new place) in the write
  // transaction open: the kind's generation is counted up at its first change.
  void Touch(FrameKind kind, BootId boot, double timeKey);
  // The boots' order changed: every place of both kinds.
  void TouchEverything();
  // Touches the kind, boot and time key of each row a change returned (RETURNING kind, boot,
  // time_key): only a row that changed.
  void TouchReturned(Statement& s);
  // Notes each changed kind's lowest changed time key for later readers, just before the
  // transaction commits.
  void NoteChanges();
  // Forgets the changes of a transaction that starts or is rolled back.
  void ForgetChanges() { touched_ = {}; }

  // Visits value valueIndex of every timed frame of kind, in mission-time order (ties by
  // frame id), inside the caller's read transaction. From the copy where it is current.
  // Where frames changed since it was kept, the part of it before the lowest time key they
  // touched still holds: only the frames from there on are read, and the copy is kept again
  // once that tail grows long. Without a usable copy every frame of the kind is read, and
  // the copy kept on the way. A copy is kept only with mayKeep (the connection may write
  // and the transaction is the reading's own) and while no other writer is busy. True when
  // a copy was written into the transaction, which then has a write to commit.
  bool Visit(FrameKind kind, int valueIndex, bool mayKeep, const SeriesSource& source,
             const std::function<void(const SeriesPoint&)>& visit);

 private:
  struct PackedRow;
  struct Refresh;
  // A place in the archive's order: a boot's position, a mission time.
  using Place = std::pair<std::int64_t, double>;
  void TouchAt(FrameKind kind, Place place);

  std::int64_t Generation(FrameKind kind);
  PackedRow ReadRow(FrameKind kind, int channel, char mark);
  std::string ChangeNotes(FrameKind kind);
  std::optional<Place> LowestChangeSince(FrameKind kind, std::int64_t since, std::int64_t now);
  Refresh PlanRefresh(FrameKind kind, std::int64_t generation, const PackedRow& timeline,
                      const PackedRow& values);
  static void VisitPacked(const PackedRow& timeline, const PackedRow& values, std::size_t count,
                          const std::function<void(const SeriesPoint&)>& visit);
  std::size_t ScanSeries(FrameKind kind, int valueIndex, const Refresh& from, const SeriesSource& source,
                         const std::function<void(const SeriesPoint&)>& visit, std::string& timeline,
                         std::string& values);
  void KeepSeries(FrameKind kind, int valueIndex, std::int64_t generation, const std::string* timeline,
                  const std::string& values);

  Database& db_;
  std::function<std::int64_t(BootId)> position_;
  bool usable_ = true;
  std::array<bool, 2> touched_{};
  std::array<Place, 2> lowest_{};
  std::unique_ptr<Statement> touch_, generation_, cachedRow_, keepRow_;
};

}  // namespace teska::archive::sqlite
