// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/sqlite/series_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "archive/stored_rows.h"

namespace teska::archive::sqlite {
namespace {

using stored::KindNumber;
using stored::KindOf;
using stored::NoTime;

// Channel -1 of a kind holds its timeline (mission time, earliest reception, frame id, boot
// and marks of each timed frame), channel n the values of value n, and channel -2 the lowest
// place that each of the kind's latest generations changed. Points are packed as native
// doubles and integers: the cache lives and dies with this machine's archive file (a copy
// elsewhere rebuilds it when its numbers do not fit). The first byte says what a row
// holds; a row of another layout is read as none.
constexpr int TimelineChannel = -1;
constexpr int ChangesChannel = -2;
constexpr char TimelineMark = 'G';
constexpr char ValuesMark = 'V';
constexpr char ChangesMark = 'D';
constexpr std::uint32_t ConflictFlag = 1u << 8;
// Generations of changes noted: a copy older than that is read again whole.
constexpr std::size_t ChangesNoted = 1024;
// A copy is kept again once this many points had to be read after it, or once it is
// this many generations behind; until then, readers read the few new frames themselves.
constexpr std::size_t TailWorthKeeping = 1 << 16;
constexpr std::int64_t GenerationsWorthKeeping = 256;

struct PackedTime {
  double MissionTime;
  std::int64_t FirstReception;  // NoReception when there is none
  FrameId Frame;
  std::int32_t Boot;
  std::uint32_t Flags;  // the frame's marks, and ConflictFlag
};
struct PackedChange {
  std::int64_t Generation;
  std::int64_t Position;
  double Lowest;
};
constexpr std::int64_t NoReception = std::numeric_limits<std::int64_t>::min();

template <typename T>
void AppendPacked(std::string& points, const T& point) {
  points.append(reinterpret_cast<const char*>(&point), sizeof point);
}

}  // namespace

// A row of the cache, read where it lies: Points holds its mark and then its points, and
// is closed when there is no such row.
struct SeriesCache::PackedRow {
  std::int64_t Generation = -1;
  BlobReader Points;

  bool None() const { return Points.Size() == 0; }

  template <typename T>
  std::size_t Count() const {
    return None() ? 0 : (Points.Size() - 1) / sizeof(T);
  }

  template <typename T>
  T At(std::size_t i) const {
    T point;
    Points.Read(&point, sizeof point, 1 + i * sizeof point);
    return point;
  }

  // Appends the row's first bytes of points (after its mark) to points.
  void AppendTo(std::size_t bytes, std::string& points) const {
    const std::size_t at = points.size();
    points.resize(at + bytes);
    Points.Read(points.data() + at, bytes, 1);
  }
};

// How much of the kept copy still holds: its points before From, read from the copy;
// the frames from From on are read from the table.
struct SeriesCache::Refresh {
  std::size_t Kept = 0;
  std::optional<Place> From;  // none: from the start
  std::int64_t Behind = 0;    // generations the older of the two rows is behind
};

namespace {

PackedTime Packed(const SeriesPoint& point) {
  return {point.MissionTime, point.FirstReception.value_or(NoReception), point.Frame,
          static_cast<std::int32_t>(point.Boot), point.Marks | (point.Conflict ? ConflictFlag : 0u)};
}

}  // namespace

void SeriesCache::VisitPacked(const PackedRow& timeline, const PackedRow& values, std::size_t count,
                              const std::function<void(const SeriesPoint&)>& visit) {
  constexpr std::size_t Piece = 4096;
  std::vector<PackedTime> times(std::min(count, Piece));
  std::vector<double> numbers(times.size());
  SeriesPoint point;
  for (std::size_t first = 0; first < count; first += Piece) {
    const std::size_t n = std::min(Piece, count - first);
    timeline.Points.Read(times.data(), n * sizeof(PackedTime), 1 + first * sizeof(PackedTime));
    values.Points.Read(numbers.data(), n * sizeof(double), 1 + first * sizeof(double));
    for (std::size_t i = 0; i < n; ++i) {
      const PackedTime& time = times[i];
      point.Frame = time.Frame;
      point.Boot = time.Boot;
      point.MissionTime = time.MissionTime;
      point.FirstReception =
          time.FirstReception == NoReception ? std::nullopt : std::optional<UtcNanos>(time.FirstReception);
      point.Marks = static_cast<std::uint8_t>(time.Flags & 0xffu);
      point.Conflict = (time.Flags & ConflictFlag) != 0;
      point.Value = std::isnan(numbers[i]) ? std::nullopt : std::optional<double>(numbers[i]);
      visit(point);
    }
  }
}

void SeriesCache::TouchAt(FrameKind kind, Place place) {
  const int n = KindNumber(kind);
  if (touched_[n]) {
    lowest_[n] = std::min(lowest_[n], place);
    return;
  }
  Statement& s =
      Prepared(db_, touch_, "UPDATE series_generation SET generation = generation + 1 WHERE kind = ?1");
  s.Bind(1, std::int64_t{n}).Run();
  touched_[n] = true;
  lowest_[n] = place;
}

void SeriesCache::Touch(FrameKind kind, BootId boot, double timeKey) {
  // Frames without a mission time are no points of a series.
  if (boot == 0) return;
  TouchAt(kind, {position_(boot), timeKey});
}

void SeriesCache::TouchEverything() {
  for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) TouchAt(kind, {INT64_MIN, -NoTime});
}

void SeriesCache::TouchReturned(Statement& s) {
  std::vector<std::tuple<FrameKind, BootId, double>> changed;
  {
    ResetOnExit reset(s);
    while (s.Step()) changed.emplace_back(KindOf(s.Int(0)), s.Int(1), s.Real(2));
  }
  for (const auto& [kind, boot, timeKey] : changed) Touch(kind, boot, timeKey);
}

std::int64_t SeriesCache::Generation(FrameKind kind) {
  Statement& s = Prepared(db_, generation_, "SELECT generation FROM series_generation WHERE kind = ?1");
  ResetOnExit reset(s);
  s.Bind(1, std::int64_t{KindNumber(kind)});
  return s.Step() ? s.Int(0) : -1;
}

// The row of kind and channel, if it holds what mark says. Its points are read from the
// file piece by piece, so that reading a channel of a million frames costs no copy of it.
SeriesCache::PackedRow SeriesCache::ReadRow(FrameKind kind, int channel, char mark) {
  if (!usable_) return {};
  Statement& s = Prepared(db_, cachedRow_,
                          "SELECT rowid, generation FROM series_cache WHERE kind = ?1 AND channel = ?2");
  ResetOnExit reset(s);
  s.Bind(1, std::int64_t{KindNumber(kind)}).Bind(2, std::int64_t{channel});
  if (!s.Step()) return {};
  PackedRow row{s.Int(1), BlobReader(db_, "series_cache", "points", s.Int(0))};
  // An empty series is kept as its mark alone, so that it differs from none at all.
  char first = 0;
  if (row.None()) return {};
  row.Points.Read(&first, 1, 0);
  if (first != mark) return {};
  return row;
}

// The lowest changed time key of each of a kind's latest generations, packed after their mark.
std::string SeriesCache::ChangeNotes(FrameKind kind) {
  const PackedRow row = ReadRow(kind, ChangesChannel, ChangesMark);
  if (row.None()) return {};
  std::string notes(1, ChangesMark);
  row.AppendTo(row.Points.Size() - 1, notes);
  return notes;
}

// Appends this transaction's lowest changed time key to each changed kind's notes.
void SeriesCache::NoteChanges() {
  for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
    const int n = KindNumber(kind);
    if (!touched_[n]) continue;
    std::string changes = ChangeNotes(kind);
    const std::int64_t generation = Generation(kind);
    if (changes.empty()) changes.assign(1, ChangesMark);
    AppendPacked(changes, PackedChange{generation, lowest_[n].first, lowest_[n].second});
    const std::size_t count = (changes.size() - 1) / sizeof(PackedChange);
    if (count > ChangesNoted) changes.erase(1, (count - ChangesNoted) * sizeof(PackedChange));
    Statement& s = Prepared(db_, keepRow_, "INSERT OR REPLACE INTO series_cache VALUES(?1, ?2, ?3, ?4)");
    s.Bind(1, std::int64_t{n}).Bind(2, std::int64_t{ChangesChannel}).Bind(3, generation);
    s.BindBlob(4, changes);
    s.Run();
  }
  touched_ = {};
}

// The lowest place changed after generation since up to generation now, if every
// generation between them noted its changes (a program that did not keeps no notes).
std::optional<SeriesCache::Place> SeriesCache::LowestChangeSince(FrameKind kind, std::int64_t since,
                                                                 std::int64_t now) {
  const std::string notes = ChangeNotes(kind);
  const std::size_t count = notes.empty() ? 0 : (notes.size() - 1) / sizeof(PackedChange);
  std::int64_t noted = 0;
  Place lowest{INT64_MAX, NoTime};
  for (std::size_t i = 0; i < count; ++i) {
    PackedChange change;
    std::memcpy(&change, notes.data() + 1 + i * sizeof change, sizeof change);
    if (change.Generation <= since || change.Generation > now) continue;
    ++noted;
    lowest = std::min(lowest, Place{change.Position, change.Lowest});
  }
  if (noted != now - since) return std::nullopt;
  return lowest;
}

SeriesCache::Refresh SeriesCache::PlanRefresh(FrameKind kind, std::int64_t generation,
                                              const PackedRow& timeline, const PackedRow& values) {
  if (timeline.None() || values.None()) return {};
  const std::int64_t oldest = std::min(timeline.Generation, values.Generation);
  if (oldest > generation) return {};
  const std::optional<Place> lowest = LowestChangeSince(kind, oldest, generation);
  if (!lowest) return {};
  // The timeline is in the archive's order: the points before the lowest change are unchanged.
  std::size_t low = 0;
  std::size_t high = timeline.Count<PackedTime>();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const PackedTime point = timeline.At<PackedTime>(middle);
    if (Place{position_(point.Boot), point.MissionTime} < *lowest) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low > values.Count<double>()) return {};
  return {low, low == 0 ? std::nullopt : std::optional<Place>(*lowest), generation - oldest};
}

// Reads the points from the place from on, appending them to the packed rows; returns how
// many it read.
std::size_t SeriesCache::ScanSeries(FrameKind kind, int valueIndex, const Refresh& from,
                                    const SeriesSource& source,
                                    const std::function<void(const SeriesPoint&)>& visit,
                                    std::string& timeline, std::string& values) {
  std::size_t read = 0;
  const std::int64_t position = from.From ? from.From->first : INT64_MIN;
  const std::optional<double> time = from.From ? std::optional<double>(from.From->second) : std::nullopt;
  source.Scan(kind, valueIndex, position, time, [&](const SeriesPoint& point) {
    visit(point);
    AppendPacked(timeline, Packed(point));
    AppendPacked(values, point.Value.value_or(std::numeric_limits<double>::quiet_NaN()));
    ++read;
  });
  return read;
}

// Stores the rows read at generation (the timeline only where it is not current already),
// unless a writer is busy or has changed the kind since: a chart never waits for an
// import to fill the cache.
void SeriesCache::KeepSeries(FrameKind kind, int valueIndex, std::int64_t generation,
                             const std::string* timeline, const std::string& values) {
  db_.NoWait = true;
  try {
    Statement& s = Prepared(db_, keepRow_, "INSERT OR REPLACE INTO series_cache VALUES(?1, ?2, ?3, ?4)");
    for (const auto& [channel, points] :
         {std::pair<int, const std::string*>{TimelineChannel, timeline}, {valueIndex, &values}}) {
      if (points == nullptr) continue;
      s.Bind(1, std::int64_t{KindNumber(kind)}).Bind(2, std::int64_t{channel}).Bind(3, generation);
      s.BindBlob(4, *points);
      s.Run();
    }
  } catch (const ArchiveFailure&) {
    // Busy, or a newer snapshot: the next reader fills it.
  }
  db_.NoWait = false;
}

bool SeriesCache::Visit(FrameKind kind, int valueIndex, bool mayKeep, const SeriesSource& source,
                        const std::function<void(const SeriesPoint&)>& visit) {
  const std::int64_t generation = Generation(kind);
  PackedRow timeline = ReadRow(kind, TimelineChannel, TimelineMark);
  PackedRow values = ReadRow(kind, valueIndex, ValuesMark);
  const Refresh plan = PlanRefresh(kind, generation, timeline, values);
  VisitPacked(timeline, values, plan.Kept, visit);
  const bool timelineCurrent = timeline.Generation == generation;
  if (plan.Kept == timeline.Count<PackedTime>() && timelineCurrent && values.Generation == generation) {
    return false;
  }
  // Where nothing of the copy holds, the points read are the new copy whole: marked from the
  // start, they need no second buffer to be kept.
  const bool whole = plan.Kept == 0;
  std::string tailTimeline = whole ? std::string(1, TimelineMark) : std::string();
  std::string tailValues = whole ? std::string(1, ValuesMark) : std::string();
  const std::size_t read = ScanSeries(kind, valueIndex, plan, source, visit, tailTimeline, tailValues);
  const bool worthKeeping = whole || read >= TailWorthKeeping || plan.Behind >= GenerationsWorthKeeping;
  if (!mayKeep || !worthKeeping) return false;
  // The copy kept: the points before the change, then those read after it.
  auto joined = [&](const PackedRow& row, char mark, std::size_t size, std::string& tail) {
    if (whole) return std::move(tail);
    std::string points(1, mark);
    points.reserve(1 + plan.Kept * size + tail.size());
    row.AppendTo(plan.Kept * size, points);
    points.append(tail);
    std::string().swap(tail);
    return points;
  };
  const std::string newTimeline = joined(timeline, TimelineMark, sizeof(PackedTime), tailTimeline);
  const std::string newValues = joined(values, ValuesMark, sizeof(double), tailValues);
  timeline.Points.Close();
  values.Points.Close();
  KeepSeries(kind, valueIndex, generation, timelineCurrent ? nullptr : &newTimeline, newValues);
  return true;
}

}  // namespace teska::archive::sqlite
