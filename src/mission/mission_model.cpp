// SPDX-License-Identifier: GPL-3.0-or-later
#include "mission/mission_model.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "archive/archive_error.h"
#include "archive/open_archive.h"
#include "core/atomic_file.h"
#include "core/freed_memory.h"
#include "mission/mission_export.h"
#include "mission/mission_limits.h"
#include "present/trend/decimation.h"

namespace teska::mission {
namespace {

bool Holds(const std::vector<int>& channels, int channel) {
  return std::find(channels.begin(), channels.end(), channel) != channels.end();
}

const std::string& UnitOf(int channel) {
  return FixedChannels()[static_cast<std::size_t>(channel)].Unit;
}

// A second on the UTC scale as a reception limit, in nanoseconds, kept within their range.
UtcNanos NanosOf(double seconds, bool upper) {
  // The lower limit rounds up and the upper rounds down, so the nanosecond range never reaches
  // outside the seconds given: for example, 1.5e-9 s gives 2 ns as a lower limit and 1 ns as an
  // upper one.
  const double nanos = upper ? std::floor(seconds * 1e9) : std::ceil(seconds * 1e9);
  // 9.2e18 ns is about 292 years and sits just under 2^63, so a view edge that is infinite or
  // farther out lands on the limit instead of reaching the cast.
  constexpr double Limit = 9.2e18;
  return static_cast<UtcNanos>(std::clamp(nanos, -Limit, Limit));
}

// The frames of kind within view on scale, of the chosen logs: at mission time where the
// boots lie apart, a query of each boot in view for its stretch of it.
std::vector<archive::FrameQuery> ShownRange(FrameKind kind, const std::vector<LogId>& logs,
                                            const std::optional<trend::Span>& view, trend::TimeScale scale,
                                            const BootLayout* layout) {
  archive::FrameQuery query;
  query.Kind = kind;
  query.Logs = logs;
  // Without a view, a single query takes every frame of kind in the chosen logs.
  if (!view) return {query};
  // The UTC scale bounds the earliest reception, and the on-board scale bounds the on-board UTC.
  // The mission scale falls through to the boot layout below.
  switch (scale) {
    case trend::TimeScale::Mission:
      break;
    case trend::TimeScale::Utc:
      query.FromReception = NanosOf(view->Left, false);
      query.ToReception = NanosOf(view->Right, true);
      return {query};
    case trend::TimeScale::OnBoard:
      query.FromUtc = NanosOf(view->Left, false);
      query.ToUtc = NanosOf(view->Right, true);
      return {query};
  }
  // When the boots are not split, axis positions are the stored mission times, so a single query
  // with the view's bounds is enough.
  if (layout == nullptr || !layout->Split()) {
    query.FromTime = view->Left;
    query.ToTime = view->Right;
    return {query};
  }
  // The boots' stretches reach from gap to gap and on beyond both ends: any view meets one.
  std::vector<archive::FrameQuery> queries;
  // Each boot's stretch of the axis is cut to the view, then moved back by its Offset into that
  // boot's own mission time. For example, view [100, 500], a segment [300, 800] and offset 250
  // query 50..250 of that boot.
  for (const BootSegment& segment : layout->Segments) {
    const double from = std::max(view->Left, segment.From);
    const double to = std::min(view->Right, segment.To);
    // Skips segments the view does not meet; the negated test also skips a NaN bound.
    if (!(from <= to)) continue;
    // The one query is reused: Kind and Logs stay, and Boot and the time bounds are overwritten
    // for each pushed copy.
    query.Boot = segment.Boot;
    query.FromTime = from - segment.Offset;
    query.ToTime = to - segment.Offset;
    queries.push_back(query);
  }
  return queries;
}

// Drops this kind's log marks and its placements on all three scales. The boot layout is built
// from every kind's frames and shared by each kind's mission-time placement, so the layout and
// every kind's mission-time placement go too.
void ForgetPlaced(MissionHoldings& holdings, FrameKind kind) {
  holdings.Kept[KindIndex(kind)].reset();
  for (const trend::TimeScale scale :
       {trend::TimeScale::Mission, trend::TimeScale::Utc, trend::TimeScale::OnBoard})
    holdings.Placed.erase({kind, scale});
  // The boots are laid out from every kind's frames.
  holdings.Layout.reset();
  for (const FrameKind other : {FrameKind::Syst, FrameKind::Mems})
    holdings.Placed.erase({other, trend::TimeScale::Mission});
}

// Drops all placements, marks and the layout, as when the choice of logs changes or everything is
// read again.
void ForgetPlaced(MissionHoldings& holdings) {
  holdings.Kept = {};
  holdings.Placed.clear();
  holdings.Layout.reset();
}

// Which frames of kind the chosen logs hold, read through store where not known yet.
const std::vector<std::uint8_t>& KeptFrames(MissionHoldings& holdings, FrameKind kind,
                                            archive::ArchiveStore* store,
                                            std::optional<std::string>& failure) {
  // With no logs chosen, an empty mark list stands for "every frame kept". It is static so that
  // the returned reference outlives the call, and PlaceFrames counts an empty list as the whole
  // timeline.
  static const std::vector<std::uint8_t> every;
  if (holdings.ChosenLogs.empty()) return every;
  auto& kept = holdings.Kept[KindIndex(kind)];
  // Marks are built once per kind and kept until ForgetPlaced resets them.
  if (!kept) {
    std::vector<FrameId> frames;
    try {
      // With no store or a failed read, frames stays empty, so every mark is 0 and failure carries
      // the message. binary_search below needs frames in ascending order.
      if (store != nullptr) frames = FramesOfLogs(*store, kind, holdings.ChosenLogs);
    } catch (const archive::ArchiveFailure& error) {
      failure = error.what();
    }
    const Timeline& timeline = holdings.Series.TimelineOf(kind);
    // One mark per timeline position, set to 1 where that frame belongs to a chosen log.
    kept.emplace(timeline.Size());
    for (std::size_t i = 0; i < timeline.Size(); ++i)
      (*kept)[i] = std::binary_search(frames.begin(), frames.end(), timeline.Frame[i]) ? 1 : 0;
  }
  return *kept;
}

// The boots of every kind held, laid along the mission-time axis where they were not yet.
std::shared_ptr<const BootLayout> LaidBoots(MissionHoldings& holdings, archive::ArchiveStore* store,
                                            std::optional<std::string>& failure) {
  // Built once from every kind that has frames, and only from the frames the chosen logs keep.
  if (!holdings.Layout) {
    std::vector<ShownTimeline> shown;
    double joinGap = 0.0;
    for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
      const Timeline& timeline = holdings.Series.TimelineOf(kind);
      if (timeline.Size() == 0) continue;
      shown.push_back({&timeline, KeptFrames(holdings, kind, store, failure)});
      // The join gap is the widest gap spacing among the kinds held.
      joinGap = std::max(joinGap, trend::GapSpacing(trend::TypicalSpacing(timeline.MissionTime)));
    }
    holdings.Layout = std::make_shared<const BootLayout>(LayOutBoots(shown, joinGap));
  }
  return holdings.Layout;
}

// The frames of kind on scale, placed where they were not yet.
std::shared_ptr<const PlacedFrames> PlaceFrames(MissionHoldings& holdings, FrameKind kind,
                                                trend::TimeScale scale, archive::ArchiveStore* store,
                                                std::optional<std::string>& failure) {
  // operator[] creates an empty slot on the first request; it is filled below.
  auto& placed = holdings.Placed[{kind, scale}];
  if (!placed) {
    const Timeline& timeline = holdings.Series.TimelineOf(kind);
    const std::vector<std::uint8_t>& kept = KeptFrames(holdings, kind, store, failure);
    auto frames = std::make_shared<PlacedFrames>();
    std::span<const double> missionTime = timeline.MissionTime;
    // On the mission scale with split boots, the frames stand at their laid positions. Laid lives
    // inside the shared frames, so the span into it stays valid as long as they do.
    if (scale == trend::TimeScale::Mission) {
      frames->Layout = LaidBoots(holdings, store, failure);
      if (frames->Layout->Split()) {
        frames->Laid = PlacesOn(*frames->Layout, timeline);
        missionTime = frames->Laid;
      }
    }
    const std::vector<UtcNanos> onBoard =
        scale == trend::TimeScale::OnBoard ? OnBoardTimes(timeline) : std::vector<UtcNanos>();
    const std::span<const UtcNanos> utc =
        scale == trend::TimeScale::OnBoard ? std::span<const UtcNanos>(onBoard) : timeline.Reception;
    frames->Place = trend::PlaceFrames(missionTime, utc, NoReceptionTime, kept, scale);
    // Holding the timeline keeps MissionTime alive, which X may view.
    frames->Timeline = holdings.Series.SharedTimeline(kind);
    // X views either the mission times (stored or laid) or the placement's own X, and both are
    // owned through frames.
    frames->X = frames->Place.AtMissionTime ? missionTime : std::span<const double>(frames->Place.X);
    frames->Spacing = trend::TypicalSpacing(frames->X);
    frames->Gap = trend::GapSpacing(frames->Spacing);
    frames->Conflicts = ConflictsAmong(frames->X, frames->Place, timeline);
    // Chosen frames minus placed ones, floored at zero. For example, 1000 chosen with 970 placed
    // gives LeftOut 30.
    const std::size_t chosen =
        kept.empty() ? timeline.Size() : static_cast<std::size_t>(std::count(kept.begin(), kept.end(), 1));
    frames->LeftOut = chosen - std::min(chosen, frames->X.size());
    placed = std::move(frames);
  }
  return placed;
}

}  // namespace

// Opens a lean read-only store of its own for just this call. On failure, Logs stays empty and
// Failure holds the message.
LogReading ReadLogSummaries(const std::string& archiveName) {
  LogReading reading;
  try {
    archive::StoreSettings settings;
    settings.Lean = true;
    const auto store = archive::OpenArchiveStore(archiveName, archive::OpenMode::Read, settings);
    reading.Logs = store->Logs();
  } catch (const archive::ArchiveFailure& failure) {
    reading.Failure = failure.what();
  }
  return reading;
}

// For example, "out/run.csv" with Syst gives "out/run_syst.csv", and "data" with Mems gives
// "./data_mems". The dot is looked for only in the name, never in the folder.
std::string PathForKind(const std::string& path, FrameKind kind) {
  const std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) folder = "/";
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string suffix = kind == FrameKind::Syst ? "_syst" : "_mems";
  const std::size_t dot = name.rfind('.');
  const std::string named =
      dot == std::string::npos ? name + suffix : name.substr(0, dot) + suffix + name.substr(dot);
  return folder.back() == '/' ? folder + named : folder + '/' + named;
}

// If the series cannot be read, this returns before any placement is touched. With failure_ set,
// Adopt keeps the model's holdings.
void Rereading::Read(archive::ArchiveStore& store) {
  try {
    holdings_.Series.ReadAgain(store);
  } catch (const archive::ArchiveFailure& error) {
    failure_ = ReadFailure{false, error.what()};
    return;
  }
  ForgetPlaced(holdings_);
  std::optional<std::string> failure;
  // Only the placements shown at the time are rebuilt; others are rebuilt on request. A failed
  // log-mark read is recorded, so Adopt leaves the model's holdings.
  for (const auto& [kind, scale] : shown_) PlaceFrames(holdings_, kind, scale, &store, failure);
  if (failure) failure_ = ReadFailure{false, *failure};
  GiveBackFreedMemory();
}

MissionModel::MissionModel(ReaderSource reader) : reader_(std::move(reader)) {}

// Sorting makes the comparison independent of order. Choosing every log, such as {3,1,2} of 3,
// clears the list, so the whole mission is read without per-frame marks.
bool MissionModel::ChooseLogs(std::vector<LogId> logs, std::size_t logCount) {
  std::sort(logs.begin(), logs.end());
  if (!logs.empty() && logs.size() == logCount) logs.clear();
  if (logs == holdings_.ChosenLogs) return false;
  holdings_.ChosenLogs = std::move(logs);
  ForgetPlaced(holdings_);
  // Bumping the revision makes any Rereading already taken stale.
  Changed();
  return true;
}

// Ticking a channel twice does nothing and gives no refusal.
std::optional<TickRefusal> MissionModel::Tick(int channel) {
  if (Holds(ticked_, channel)) return std::nullopt;
  std::vector<std::string> units;
  for (const int other : ticked_) {
    if (std::find(units.begin(), units.end(), UnitOf(other)) == units.end()) units.push_back(UnitOf(other));
  }
  const bool newUnit = std::find(units.begin(), units.end(), UnitOf(channel)) == units.end();
  // With MostUnits 2, ticked units V and A and a channel in °C, the tick is refused and lists {V,
  // A}. A further channel in V is accepted.
  if (newUnit && units.size() >= MostUnits) return TickRefusal{units, {}};
  // The read comes before the push, so a channel whose values could not be read stays unticked.
  if (auto failure = ReadChannel(channel)) return TickRefusal{{}, std::move(*failure)};
  ticked_.push_back(channel);
  return std::nullopt;
}

void MissionModel::Untick(int channel) {
  std::erase(ticked_, channel);
  ForgetUnshown();
}

void MissionModel::SetKind(PlotKind kind) {
  kind_ = kind;
  ForgetUnshown();
}

void MissionModel::SetScatterChannels(int x, int y) {
  scatterX_ = x;
  scatterY_ = y;
  // The scatter's channels only affect what is held while a scatter is shown.
  if (kind_ == PlotKind::Scatter) ForgetUnshown();
}

std::vector<int> MissionModel::ShownChannels() const {
  if (kind_ == PlotKind::Scatter) return {scatterX_, scatterY_};
  return ticked_;
}

// Reads a channel's values over the mission; what the frames of its kind were made from
// is made again where its timeline changed.
std::optional<ReadFailure> MissionModel::ReadChannel(int channel) {
  archive::ArchiveStore* store = reader_();
  // No archive is open: the failure carries NoArchive with no message.
  if (store == nullptr) return ReadFailure{true, {}};
  MissionSeries& series = holdings_.Series;
  const FrameKind kind = KindOfChannel(channel);
  const std::uint64_t before = series.Revision(kind);
  std::optional<ReadFailure> failure;
  try {
    series.Read(*store, channel);
  } catch (const archive::ArchiveFailure& error) {
    failure = ReadFailure{false, error.what()};
  }
  GiveBackFreedMemory();
  // The revision is compared even after a failed read; a changed timeline makes this kind's
  // placements, marks and the layout stale.
  if (series.Revision(kind) != before) ForgetPlaced(holdings_, kind);
  Changed();
  return failure;
}

// Channels that are neither ticked nor drawn against each other need no memory.
void MissionModel::ForgetUnshown() {
  // Ticked channels keep their values while a scatter is shown. Once a kind's last channel is
  // forgotten, its empty timeline drops its placements.
  MissionSeries& series = holdings_.Series;
  const std::vector<int> shown = ShownChannels();
  for (const int channel : series.Channels()) {
    if (Holds(ticked_, channel) || Holds(shown, channel)) continue;
    const FrameKind kind = KindOfChannel(channel);
    series.Forget(channel);
    if (series.TimelineOf(kind).Size() == 0) ForgetPlaced(holdings_, kind);
    Changed();
  }
}

std::shared_ptr<const PlacedFrames> MissionModel::Placed(FrameKind kind, trend::TimeScale scale,
                                                         std::optional<std::string>& failure) {
  // reader_() may be null; the log marks then stay 0 when logs are chosen.
  return PlaceFrames(holdings_, kind, scale, reader_(), failure);
}

std::optional<std::size_t> MissionModel::PlacedFrameCount(FrameKind kind, trend::TimeScale scale) const {
  const auto found = holdings_.Placed.find({kind, scale});
  // No entry, or an empty one, means the kind has not been placed on that scale since it last
  // changed.
  if (found == holdings_.Placed.end() || !found->second) return std::nullopt;
  return found->second->X.size();
}

std::optional<std::size_t> MissionModel::LeftOutFrameCount(FrameKind kind, trend::TimeScale scale) const {
  const auto found = holdings_.Placed.find({kind, scale});
  if (found == holdings_.Placed.end() || !found->second) return std::nullopt;
  return found->second->LeftOut;
}

std::optional<std::string> MissionModel::DescribeConflict(FrameKind kind, archive::BootId boot,
                                                          double missionTime) {
  archive::ArchiveStore* store = reader_();
  if (store == nullptr) return std::nullopt;
  // Any archive failure here yields no description.
  try {
    const std::optional<ConflictSummary> conflict = ReadConflictAt(*store, kind, boot, missionTime);
    if (conflict) return ConflictText(*conflict);
  } catch (const archive::ArchiveFailure&) {
    // The read-out then tells no more than the plot's mark.
  }
  return std::nullopt;
}

// A channel at its kind's placed frames: its values as read where the frames stand at
// mission time, picked out where they do not.
PlacedChannel MissionModel::ChannelAt(int channel, std::shared_ptr<const PlacedFrames> frames) const {
  PlacedChannel placed{channel, frames, {}, {}, {}, {}};
  const MissionSeries& series = holdings_.Series;
  // At mission time, values line up with timeline positions and are shared without a copy.
  // Otherwise ValuesAt builds a new vector in the placement's order. A null owner leaves Values
  // empty.
  placed.ValuesOwner = frames->Place.AtMissionTime
                           ? series.SharedValues(channel)
                           : std::make_shared<const std::vector<double>>(
                                 trend::ValuesAt(series.Values(channel), frames->Place));
  if (placed.ValuesOwner) placed.Values = *placed.ValuesOwner;
  return placed;
}

std::variant<PlotContent, ReadFailure> MissionModel::Content() {
  PlotContent content;
  content.Kind = kind_;
  content.Scale = scale_;
  if (kind_ == PlotKind::Scatter) {
    for (const int channel : {scatterX_, scatterY_}) {
      // The scatter reads whichever of its two channels is not held. One failed read fails the
      // whole content.
      if (holdings_.Series.Holds(channel)) continue;
      if (auto failure = ReadChannel(channel)) return std::move(*failure);
    }
    // Both scatter channels stand on the frames of X's kind at mission time.
    const auto frames = Placed(KindOfChannel(scatterX_), trend::TimeScale::Mission, content.Failure);
    content.Channels = {ChannelAt(scatterX_, frames), ChannelAt(scatterY_, frames)};
    return content;
  }
  for (const int channel : ticked_) {
    // Ticked channels that are not held are skipped. Channels of one kind share one cached
    // placement.
    if (!holdings_.Series.Holds(channel)) continue;
    const auto frames = Placed(KindOfChannel(channel), scale_, content.Failure);
    content.Channels.push_back(ChannelAt(channel, frames));
    if (const limits::ChannelLimits* channelLimits = limits_.Of(channel)) {
      content.Channels.back().Limits = *channelLimits;
      content.Channels.back().Alarms = AlarmsOf(channel, frames);
    }
  }
  return content;
}

void MissionModel::SetLimits(limits::LimitSet limits) {
  limits_ = std::move(limits);
  // Cached alarm runs depend on the limits, so all of them go.
  alarms_.clear();
}

// The channel's excursions over the frames of the chosen logs in the timeline's order, as
// the archive's listing counts them, placed where frames stand on the axis.
std::shared_ptr<const std::vector<AlarmRun>> MissionModel::AlarmsOf(
    int channel, const std::shared_ptr<const PlacedFrames>& frames) {
  const std::shared_ptr<const std::vector<double>> values = holdings_.Series.SharedValues(channel);
  FoundAlarms& found = alarms_[channel];
  // The cache holds while the same placed-frames and values objects still live. Re-placing or
  // rereading produces new objects, so the weak pointers no longer match.
  if (found.Runs && found.Frames.lock() == frames && found.Values.lock() == values) return found.Runs;
  const auto& kept = holdings_.Kept[KindIndex(KindOfChannel(channel))];
  // An empty span counts every position. When logs are chosen, placing the frames has already
  // built this kind's marks.
  const std::span<const std::uint8_t> keep =
      holdings_.ChosenLogs.empty() || !kept ? std::span<const std::uint8_t>() : std::span(*kept);
  const std::vector<limits::Excursion> excursions =
      values ? ChannelExcursions(limits_, channel, *values, keep) : std::vector<limits::Excursion>();
  found = {frames, values,
           std::make_shared<const std::vector<AlarmRun>>(
               PlaceAlarms(excursions, frames->Place, frames->Timeline ? frames->Timeline->Size() : 0))};
  return found.Runs;
}

std::vector<std::pair<FrameKind, trend::TimeScale>> MissionModel::ShownPlacements() const {
  // A scatter needs only X's kind at mission time. A trend needs one placement per distinct kind
  // of its ticked channels on the current scale.
  if (kind_ == PlotKind::Scatter) return {{KindOfChannel(scatterX_), trend::TimeScale::Mission}};
  std::vector<std::pair<FrameKind, trend::TimeScale>> shown;
  for (const int channel : ticked_) {
    const std::pair<FrameKind, trend::TimeScale> placement{KindOfChannel(channel), scale_};
    if (std::find(shown.begin(), shown.end(), placement) == shown.end()) shown.push_back(placement);
  }
  return shown;
}

Rereading MissionModel::StartRereading() const {
  MissionHoldings holdings;
  // The copy shares the series readings. Marks, placements and the layout start empty and Read
  // rebuilds them.
  holdings.Series = holdings_.Series;
  holdings.ChosenLogs = holdings_.ChosenLogs;
  return Rereading(std::move(holdings), revision_, ShownPlacements());
}

bool MissionModel::Adopt(Rereading&& reading) {
  // A stale reading is refused. A failed reading is still accepted, with the holdings left as they
  // are.
  if (reading.revision_ != revision_) return false;
  if (!reading.failure_) holdings_ = std::move(reading.holdings_);
  return true;
}

std::variant<std::vector<std::string>, std::string> MissionModel::ExportShownRange(
    const std::string& path, std::optional<trend::Span> view, const NumberStyle& style) {
  archive::ArchiveStore* store = reader_();
  if (store == nullptr) return std::string("No archive is open.");
  std::map<FrameKind, std::vector<int>> byKind;
  // The map orders the kinds, so files are written kind by kind. PathForKind is used only when
  // both kinds are shown.
  for (const int channel : ShownChannels()) byKind[KindOfChannel(channel)].push_back(channel);
  if (byKind.empty()) return std::string("Tick a channel first: the export holds the ticked channels.");
  std::vector<std::string> written;
  for (const auto& [kind, channels] : byKind) {
    std::ostringstream text;
    std::optional<std::string> unread;
    // The boot layout matters only on the mission scale. A failure while laying it out is not
    // reported.
    const auto layout = scale_ == trend::TimeScale::Mission ? LaidBoots(holdings_, store, unread) : nullptr;
    try {
      WriteChannelExport(*store, ShownRange(kind, holdings_.ChosenLogs, view, scale_, layout.get()), channels,
                         style, text);
    } catch (const archive::ArchiveFailure& failure) {
      // An archive failure stops the export, and files already written for earlier kinds stay.
      return std::string(failure.what());
    }
    const std::string target = byKind.size() > 1 ? PathForKind(path, kind) : path;
    // Each file's text is built in memory first, then replaces the target in one step. The first
    // write that fails returns its message.
    if (const auto failure = ReplaceFileAtomically(target, text.str(), std::nullopt))
      return failure->Message();
    written.push_back(target);
  }
  return written;
}

}  // namespace teska::mission
