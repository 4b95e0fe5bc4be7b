// SPDX-License-Identifier: GPL-3.0-or-later
#include "mission/mission_series.h"

#include <algorithm>
#include <cmath>

#include "archive/boot_table.h"
#include "core/freed_memory.h"

namespace teska::mission {
namespace {

using archive::ArchiveStore;
using archive::SeriesPoint;
using archive::StoredFrame;

// An archive written while its channels are read may need a few readings before they agree.
constexpr int ReadingsUntilAgreed = 4;

// A column read point by point, kept in blocks until its length is known: a vector grown
// by doubling would hold up to twice the memory a million points need while it is read.
template <typename T>
class Blocks {
 public:
  // expected: the length the column likely has (that of the timeline held), the first
  // block's size, so that a column as long as it is one block, handed on without a copy.
  explicit Blocks(std::size_t expected = 0) : first_(std::max(expected, BlockSize)) {}

  void Add(const T& value) {
    if (blocks_.empty() || blocks_.back().size() == Limit()) {
      blocks_.emplace_back();
      blocks_.back().reserve(Limit());
    }
    blocks_.back().push_back(value);
    ++size_;
  }
  std::size_t Size() const { return size_; }
  // The whole column, each block let go as soon as it is copied, and given back to the
  // system before the next column is joined: the freed blocks would otherwise stay with the
  // process beside the joined columns, and a timeline's reading peak at twice its size.
  std::vector<T> Joined() {
    std::vector<T> joined;
    if (blocks_.size() == 1 && blocks_.front().capacity() - size_ <= size_ / 8) {
      joined = std::move(blocks_.front());
    } else {
      joined.reserve(size_);
      for (std::vector<T>& block : blocks_) {
        joined.insert(joined.end(), block.begin(), block.end());
        std::vector<T>().swap(block);
      }
      GiveBackFreedMemory();
    }
    blocks_.clear();
    size_ = 0;
    return joined;
  }

 private:
  static constexpr std::size_t BlockSize = 1 << 16;
  // The size of the block to fill next: the first's, or BlockSize.
  std::size_t Limit() const { return blocks_.size() <= 1 ? first_ : BlockSize; }

  std::size_t first_;
  std::size_t size_ = 0;
  std::vector<std::vector<T>> blocks_;
};

struct ChannelReading {
  std::shared_ptr<Timeline> Frames;  // null: the same as the timeline held
  std::vector<double> Values;
};

// The place of one frame on a timeline.
struct PointPlace {
  FrameId Frame = 0;
  archive::BootId Boot = 0;
  double MissionTime = 0;
  UtcNanos Reception = NoReceptionTime;
  UtcNanos OnBoard = NoReceptionTime;
  std::uint8_t Marks = 0;

  bool operator==(const PointPlace&) const = default;
};

PointPlace PlaceOf(const Timeline& timeline, std::size_t i) {
  return {timeline.Frame[i],     timeline.Boot[i],      timeline.MissionTime[i],
          timeline.Reception[i], timeline.OnBoardAt(i), timeline.Marks[i]};
}

// A timeline's columns read point by point.
struct TimelineBlocks {
  Blocks<FrameId> Frames;
  Blocks<archive::BootId> Boots;
  Blocks<double> Times;
  Blocks<UtcNanos> Receptions;
  Blocks<std::uint8_t> Marks;
  std::map<archive::BootId, UtcNanos> T0;

  void Add(const PointPlace& place) {
    Frames.Add(place.Frame);
    Boots.Add(place.Boot);
    Times.Add(place.MissionTime);
    Receptions.Add(place.Reception);
    Marks.Add(place.Marks);
    // Every frame of a boot on board stands at the same T0: the first tells it.
    if (place.OnBoard != NoReceptionTime && !T0.contains(place.Boot))
      T0.emplace(place.Boot, place.OnBoard - std::llround(place.MissionTime * 1e9));
  }
  std::shared_ptr<Timeline> Joined() {
    auto timeline = std::make_shared<Timeline>();
    timeline->Frame = Frames.Joined();
    timeline->Boot = Boots.Joined();
    timeline->MissionTime = Times.Joined();
    timeline->Reception = Receptions.Joined();
    timeline->Marks = Marks.Joined();
    timeline->T0.assign(T0.begin(), T0.end());
    return timeline;
  }
};

// Reads a channel; its timeline is made anew only where it differs from the one held, so
// that a second channel of a kind costs no second timeline. The store reads the points with
// their on-board times in one transaction: its own, unless the caller holds one, so that it
// may keep a copy of the series for the next reading.
ChannelReading ReadChannel(ArchiveStore& store, int channel, const Timeline& held) {
  TimelineBlocks frames;
  Blocks<double> values(held.Size());
  std::size_t count = 0;
  bool differs = false;
  auto takeFrom = [&](std::size_t end) {
    for (std::size_t i = 0; i < end; ++i) frames.Add(PlaceOf(held, i));
    differs = true;
  };
  store.ForEachPoint(KindOfChannel(channel), ValueIndexOfChannel(channel), [&](const SeriesPoint& point) {
    const PointPlace place{point.Frame,
                           point.Boot,
                           point.MissionTime,
                           point.FirstReception.value_or(NoReceptionTime),
                           point.OnBoard.value_or(NoReceptionTime),
                           static_cast<std::uint8_t>(point.Marks | (point.Conflict ? ConflictMark : 0))};
    if (!differs && !(count < held.Size() && PlaceOf(held, count) == place)) takeFrom(count);
    if (differs) frames.Add(place);
    values.Add(point.Value.value_or(std::nan("")));
    ++count;
  });
  if (!differs && count != held.Size()) takeFrom(count);
  ChannelReading reading;
  reading.Values = values.Joined();
  if (differs) reading.Frames = frames.Joined();
  return reading;
}

}  // namespace

std::optional<UtcNanos> Timeline::T0Of(archive::BootId boot) const {
  const auto found = std::lower_bound(T0.begin(), T0.end(), boot,
                                      [](const auto& entry, archive::BootId b) { return entry.first < b; });
  if (found == T0.end() || found->first != boot) return std::nullopt;
  return found->second;
}

UtcNanos Timeline::OnBoardAt(std::size_t i) const {
  return archive::BootTable::OnBoard(T0Of(Boot[i]), MissionTime[i], Marks[i]).value_or(NoReceptionTime);
}

std::vector<UtcNanos> OnBoardTimes(const Timeline& timeline) {
  std::vector<UtcNanos> times(timeline.Size());
  for (std::size_t i = 0; i < times.size(); ++i) times[i] = timeline.OnBoardAt(i);
  return times;
}

FrameKind KindOfChannel(int channel) {
  return FixedChannels()[static_cast<std::size_t>(channel)].Kind;
}

int ValueIndexOfChannel(int channel) {
  return FixedChannels()[static_cast<std::size_t>(channel)].ValueIndex;
}

void MissionSeries::ReadKind(ArchiveStore& store, FrameKind kind, std::vector<int> channels) {
  KindSeries& series = Of(kind);
  // Which timeline each channel was read over: the count of new timelines met so far.
  std::map<int, int> readOver;
  int timelines = 0;
  for (int attempt = 0; attempt < ReadingsUntilAgreed && !channels.empty(); ++attempt) {
    for (const int channel : channels) {
      ChannelReading reading = ReadChannel(store, channel, *series.Frames);
      if (reading.Frames) {
        series.Frames = std::move(reading.Frames);
        ++series.Revision;
        ++timelines;
      }
      series.Values[channel] = std::make_shared<const std::vector<double>>(std::move(reading.Values));
      readOver[channel] = timelines;
    }
    channels.clear();
    for (const auto& [channel, values] : series.Values) {
      const auto read = readOver.find(channel);
      if (read == readOver.end() ? timelines > 0 : read->second != timelines) channels.push_back(channel);
    }
  }
}

void MissionSeries::Read(ArchiveStore& store, int channel) {
  if (channel < 0 || channel >= ChannelCount) return;
  ReadKind(store, KindOfChannel(channel), {channel});
}

bool MissionSeries::ReadAgain(ArchiveStore& store) {
  bool changed = false;
  for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
    KindSeries& series = Of(kind);
    if (series.Values.empty()) continue;
    const std::uint64_t before = series.Revision;
    std::vector<int> channels;
    for (const auto& [channel, values] : series.Values) channels.push_back(channel);
    ReadKind(store, kind, channels);
    changed = changed || series.Revision != before;
  }
  return changed;
}

void MissionSeries::Forget(int channel) {
  if (channel < 0 || channel >= ChannelCount) return;
  KindSeries& series = Of(KindOfChannel(channel));
  series.Values.erase(channel);
  if (series.Values.empty() && series.Frames->Size() > 0) {
    series.Frames = std::make_shared<const Timeline>();
    ++series.Revision;
  }
}

bool MissionSeries::Holds(int channel) const {
  return channel >= 0 && channel < ChannelCount && Of(KindOfChannel(channel)).Values.contains(channel);
}

std::vector<int> MissionSeries::Channels() const {
  std::vector<int> channels;
  for (const KindSeries& series : kinds_) {
    for (const auto& [channel, values] : series.Values) channels.push_back(channel);
  }
  std::sort(channels.begin(), channels.end());
  return channels;
}

const Timeline& MissionSeries::TimelineOf(FrameKind kind) const {
  return *Of(kind).Frames;
}

std::shared_ptr<const std::vector<double>> MissionSeries::SharedValues(int channel) const {
  if (!Holds(channel)) return nullptr;
  return Of(KindOfChannel(channel)).Values.at(channel);
}

std::span<const double> MissionSeries::Values(int channel) const {
  if (!Holds(channel)) return {};
  return *Of(KindOfChannel(channel)).Values.at(channel);
}

std::vector<FrameId> FramesOfLogs(ArchiveStore& store, FrameKind kind, const std::vector<LogId>& logs) {
  std::vector<FrameId> frames;
  if (logs.empty()) return frames;
  for (const StoredFrame& frame : store.FramesOfLogs(kind, logs, false)) frames.push_back(frame.Id);
  std::sort(frames.begin(), frames.end());
  return frames;
}

}  // namespace teska::mission
