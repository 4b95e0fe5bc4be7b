// SPDX-License-Identifier: GPL-3.0-or-later
// What the mission window shows, without the window: the logs chosen, the channels ticked
// or drawn against each other, their values over the mission as read from the archive and
// kept, and each kind's frames placed on a time scale. The window draws it and forwards the
// operator's actions to it; tests drive it directly, without a display.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "archive/archive_store.h"
#include "core/limits/limits.h"
#include "mission/boot_segments.h"
#include "mission/conflict_marks.h"
#include "mission/mission_alarms.h"
#include "mission/mission_series.h"
#include "present/format.h"
#include "present/trend/time_placement.h"
#include "present/trend/view_range.h"

namespace teska::mission {

// The frames of one kind on the time axis, shared by that kind's channels.
struct PlacedFrames {
  std::span<const double> X;  // ascending seconds on the time axis
  trend::Placement Place;     // where X and the frames' order come from
  // The kind's timeline the frames were placed from, which Place's indexes name; it holds X
  // where the frames stand at mission time.
  std::shared_ptr<const mission::Timeline> Timeline;
  double Gap = 600.0;    // points further apart are not joined
  double Spacing = 0.0;  // the usual spacing, for the narrowest zoom
  // At mission time, the boots laid one after another (shared by every kind placed at
  // mission time; null on the other scales), and X where the layout moved the frames
  // from their mission time.
  std::shared_ptr<const BootLayout> Layout;
  std::vector<double> Laid;
  ConflictPlaces Conflicts;  // the frames placed that conflict with another
  std::size_t LeftOut = 0;   // frames chosen that have no place on the scale
};

// A channel's values at its kind's placed frames.
struct PlacedChannel {
  int Channel = 0;
  std::shared_ptr<const PlacedFrames> Frames;
  std::span<const double> Values;  // one per placed frame; NaN where the frame did not carry it
  std::shared_ptr<const std::vector<double>> ValuesOwner;  // what Values lies in
  // On a trend: the channel's limits, where the limits in use give it any, and its alarms
  // over the chosen logs as runs of the placed frames, in their order (none without limits).
  std::optional<limits::ChannelLimits> Limits;
  std::shared_ptr<const std::vector<AlarmRun>> Alarms;
};

enum class PlotKind {
  Trend,    // the ticked channels over time
  Scatter,  // one channel against another
};

// Why the archive was not read: none is open, or it failed with Message.
struct ReadFailure {
  bool NoArchive = false;
  std::string Message;
};

// Why a channel was not ticked.
struct TickRefusal {
  // The units shown when the channel's would be one more than a plot shows; empty otherwise.
  std::vector<std::string> UnitsShown;
  // Otherwise its values could not be read.
  ReadFailure Failure;
};

// What the plot shows: the ticked channels that are read, on the scale, or the channel
// across and the channel up, on their frames at mission time.
struct PlotContent {
  PlotKind Kind = PlotKind::Trend;
  trend::TimeScale Scale = trend::TimeScale::Mission;
  std::vector<PlacedChannel> Channels;
  // A reading that failed on the way (the chosen logs' frames); what is shown lacks it.
  std::optional<std::string> Failure;
};

// The archive's logs, read on a connection of their own, or why they could not be.
struct LogReading {
  std::vector<archive::LogSummary> Logs;
  std::string Failure;
};

// With passes of a million frames the logs' summaries take a while: callers run this off
// the thread that answers the operator.
LogReading ReadLogSummaries(const std::string& archiveName);

// What the model holds of the archive: the channels read, which frames the chosen logs hold,
// and each kind's frames placed on a time scale. A copy shares the readings themselves.
struct MissionHoldings {
  MissionSeries Series;
  std::vector<LogId> ChosenLogs;
  // Which frames of each kind the chosen logs hold, one mark per frame of its timeline.
  std::array<std::optional<std::vector<std::uint8_t>>, 2> Kept;
  // The frames of each kind on each scale, made again when they or the choice change.
  std::map<std::pair<FrameKind, trend::TimeScale>, std::shared_ptr<const PlacedFrames>> Placed;
  // The boots along the mission-time axis, of every kind held, made again with the frames.
  std::shared_ptr<const BootLayout> Layout;
};

// What the model holds, read again after the archive changed: taken from the model on the
// thread that answers the operator, read on another one through a store that thread alone
// uses meanwhile, and handed back to the model, which takes it in if it still holds what the
// reading was taken from. Meanwhile the model, and whatever draws it, keep what they have.
class Rereading {
 public:
  // A reading of nothing, for a place to hold one.
  Rereading() = default;
  // Reads every channel held and the chosen logs' frames again, and places the frames shown.
  void Read(archive::ArchiveStore& store);
  // Why it could not be read; what the model holds then stays.
  const std::optional<ReadFailure>& Failure() const { return failure_; }

 private:
  friend class MissionModel;
  Rereading(MissionHoldings holdings, std::uint64_t revision,
            std::vector<std::pair<FrameKind, trend::TimeScale>> shown)
      : holdings_(std::move(holdings)), revision_(revision), shown_(std::move(shown)) {}

  MissionHoldings holdings_;
  std::uint64_t revision_ = 0;  // of the model's holdings it was taken from
  std::vector<std::pair<FrameKind, trend::TimeScale>> shown_;
  std::optional<ReadFailure> failure_;
};

class MissionModel {
 public:
  // Units a plot shows at once: one value axis on each side.
  static constexpr int MostUnits = 2;

  // The connection the model reads through; null while no archive is open.
  using ReaderSource = std::function<archive::ArchiveStore*()>;

  explicit MissionModel(ReaderSource reader);

  // The logs chosen, in ascending order; none: the whole mission.
  const std::vector<LogId>& ChosenLogs() const { return holdings_.ChosenLogs; }
  // Chooses logs among the logCount logs of the archive; choosing every one is the whole
  // mission, read without a look at each frame. True when the choice changed.
  bool ChooseLogs(std::vector<LogId> logs, std::size_t logCount);

  // The ticked channels, in the order they were ticked.
  const std::vector<int>& Ticked() const { return ticked_; }
  // Ticks channel and reads its values; refused, and left unticked, when its unit would be
  // one more than a plot shows or its values cannot be read.
  [[nodiscard]] std::optional<TickRefusal> Tick(int channel);
  void Untick(int channel);

  PlotKind Kind() const { return kind_; }
  void SetKind(PlotKind kind);
  // The channels across and up of a scatter; the one up is of the kind of the one across.
  int ScatterX() const { return scatterX_; }
  int ScatterY() const { return scatterY_; }
  void SetScatterChannels(int x, int y);
  trend::TimeScale Scale() const { return scale_; }
  void SetScale(trend::TimeScale scale) { scale_ = scale; }
  // The limits a trend's channels are drawn against: this machine's limits file, the same
  // for every archive; none, the default, draws no limits.
  const limits::LimitSet& Limits() const { return limits_; }
  void SetLimits(limits::LimitSet limits);
  // The channels the plot shows: the ticked ones, or the two of the scatter.
  std::vector<int> ShownChannels() const;
  // The channels whose values are kept, in channel order: those shown, and the ticked ones
  // while a scatter is shown.
  std::vector<int> HeldChannels() const { return holdings_.Series.Channels(); }

  // Brings what the plot shows up to date: a scatter reads its channels where they are
  // not held; each kind shown has its frames placed. Nothing to show when the scatter's
  // channels cannot be read.
  [[nodiscard]] std::variant<PlotContent, ReadFailure> Content();
  // How many frames of kind stand on scale, where they were placed since they last changed.
  std::optional<std::size_t> PlacedFrameCount(FrameKind kind, trend::TimeScale scale) const;
  // How many chosen frames of kind have no place on scale (no time there), where placed.
  std::optional<std::size_t> LeftOutFrameCount(FrameKind kind, trend::TimeScale scale) const;

  // What the read-out tells of the frames of kind that conflict at boot and missionTime
  // ("conflict: 2 copies disagree on ..."), read through the model's connection; none where
  // nothing conflicts there or it cannot be read.
  std::optional<std::string> DescribeConflict(FrameKind kind, archive::BootId boot, double missionTime);

  // For an archive that gained or lost frames: what the model holds, to be read again (the
  // chosen logs may have grown too) off the thread that answers the operator.
  Rereading StartRereading() const;
  // Takes in what was read again; false, leaving it, when what the model holds changed
  // since it was taken (a channel ticked, logs chosen): it is then to be read again anew.
  // A reading that failed leaves what the model holds as it is.
  [[nodiscard]] bool Adopt(Rereading&& reading);

  // Writes the frames of the shown channels within view on the scale shown (every frame
  // where there is no view), with their earliest reception and mission time: one file per
  // kind, named after path with "_syst" or "_mems" before its extension when both kinds are
  // shown. The files written, or why not.
  [[nodiscard]] std::variant<std::vector<std::string>, std::string> ExportShownRange(
      const std::string& path, std::optional<trend::Span> view, const NumberStyle& style);

 private:
  [[nodiscard]] std::optional<ReadFailure> ReadChannel(int channel);
  std::shared_ptr<const PlacedFrames> Placed(FrameKind kind, trend::TimeScale scale,
                                             std::optional<std::string>& failure);
  PlacedChannel ChannelAt(int channel, std::shared_ptr<const PlacedFrames> frames) const;
  std::vector<std::pair<FrameKind, trend::TimeScale>> ShownPlacements() const;
  void ForgetUnshown();
  void Changed() { ++revision_; }
  std::shared_ptr<const std::vector<AlarmRun>> AlarmsOf(int channel,
                                                        const std::shared_ptr<const PlacedFrames>& frames);

  ReaderSource reader_;
  MissionHoldings holdings_;
  std::uint64_t revision_ = 0;  // counts each change of what holdings_ were read for
  std::vector<int> ticked_;
  PlotKind kind_ = PlotKind::Trend;
  int scatterX_ = 18;
  int scatterY_ = 20;
  trend::TimeScale scale_ = trend::TimeScale::Mission;
  limits::LimitSet limits_;
  // Each channel's alarms, for the placed frames and values they were found on: made again
  // only when those change (or the limits do), never on a zoom.
  struct FoundAlarms {
    std::weak_ptr<const PlacedFrames> Frames;
    std::weak_ptr<const std::vector<double>> Values;
    std::shared_ptr<const std::vector<AlarmRun>> Runs;
  };
  std::map<int, FoundAlarms> alarms_;
};

// path with "_syst" or "_mems" before its extension (at its end when it has none).
std::string PathForKind(const std::string& path, FrameKind kind);

}  // namespace teska::mission
