// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/mission_series.h"

#include <algorithm>
#include <cmath>

namespace teska::archive {
namespace {

// An archive written while its channels are read may need a few readings before they agree.
constexpr int ReadingsUntilAgreed = 4;

struct ChannelReading {
  Timeline Frames;
  std::vector<double> Values;
};

// Walks every stored point of the channel's frame kind at its value index and fills four parallel
// vectors, one entry per point in the store's order; a point without a first reception gets
// NoReceptionTime and one without a value gets NaN, so every vector keeps the same length.
ChannelReading ReadChannel(ArchiveStore& store, int channel) {
  ChannelReading reading;
  store.ForEachPoint(KindOfChannel(channel), ValueIndexOfChannel(channel), [&](const SeriesPoint& point) {
    reading.Frames.Frame.push_back(point.Frame);
    reading.Frames.MissionTime.push_back(point.MissionTime);
    reading.Frames.Reception.push_back(point.FirstReception.value_or(NoReceptionTime));
    reading.Values.push_back(point.Value.value_or(std::nan("")));
  });
  return reading;
}

}  // namespace

// Channels below FirstMemsChannel belong to Syst frames and all others to Mems frames;
// ValueIndexOfChannel then counts Mems channels from zero, so channel FirstMemsChannel + 2 is
// value 2 of a Mems frame.
FrameKind KindOfChannel(int channel) {
  return channel < FirstMemsChannel ? FrameKind::Syst : FrameKind::Mems;
}

int ValueIndexOfChannel(int channel) {
  return channel < FirstMemsChannel ? channel : channel - FirstMemsChannel;
}

// Reads until every channel held for the kind was last read over the newest timeline, at most
// ReadingsUntilAgreed rounds. Each reading whose timeline differs replaces Frames and bumps
// Revision and the count. Example: A reads T1 (count 1), B reads T2 (count 2); A, read over 1, is
// read again and, if T2 holds, is stamped 2 and the loop ends. After the last round some values
// may still belong to an older timeline.
void MissionSeries::ReadKind(ArchiveStore& store, FrameKind kind, std::vector<int> channels) {
  KindSeries& series = Of(kind);
  // Which timeline each channel was read over: the count of new timelines met so far.
  std::map<int, int> readOver;
  int timelines = 0;
  for (int attempt = 0; attempt < ReadingsUntilAgreed && !channels.empty(); ++attempt) {
    for (const int channel : channels) {
      ChannelReading reading = ReadChannel(store, channel);
      if (reading.Frames != series.Frames) {
        series.Frames = std::move(reading.Frames);
        ++series.Revision;
        ++timelines;
      }
      series.Values[channel] = std::move(reading.Values);
      readOver[channel] = timelines;
    }
    channels.clear();
    for (const auto& [channel, values] : series.Values) {
      const auto read = readOver.find(channel);
      // A held channel this call never read is read again only where the timeline changed during
      // the call; one it read is read again where a later timeline replaced the one it was read
      // over.
      if (read == readOver.end() ? timelines > 0 : read->second != timelines) channels.push_back(channel);
    }
  }
}

void MissionSeries::Read(ArchiveStore& store, int channel) {
  if (channel < 0 || channel >= ChannelCount) return;
  ReadKind(store, KindOfChannel(channel), {channel});
}

// Reports true only where a kind's timeline changed; values that changed over the same timeline
// leave it false.
bool MissionSeries::ReadAgain(ArchiveStore& store) {
  bool changed = false;
  for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
    KindSeries& series = Of(kind);
    if (series.Values.empty()) continue;
    const Timeline before = series.Frames;
    std::vector<int> channels;
    for (const auto& [channel, values] : series.Values) channels.push_back(channel);
    ReadKind(store, kind, channels);
    changed = changed || series.Frames != before;
  }
  return changed;
}

void MissionSeries::Forget(int channel) {
  if (channel < 0 || channel >= ChannelCount) return;
  KindSeries& series = Of(KindOfChannel(channel));
  series.Values.erase(channel);
  // Dropping a kind's last channel clears its timeline and bumps Revision, so holders of the old
  // revision notice; an already empty timeline is left as it is.
  if (series.Values.empty() && series.Frames.Size() > 0) {
    series.Frames = Timeline{};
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
  return Of(kind).Frames;
}

std::span<const double> MissionSeries::Values(int channel) const {
  // A channel not held gives an empty span; a held one's span points into the stored vector, which
  // the next Read, ReadAgain or Forget of that kind may replace.
  if (!Holds(channel)) return {};
  return Of(KindOfChannel(channel)).Values.at(channel);
}

std::vector<FrameId> FramesOfLogs(ArchiveStore& store, FrameKind kind, const std::vector<LogId>& logs) {
  std::vector<FrameId> frames;
  // No logs named gives no frames, and the store is not queried.
  if (logs.empty()) return frames;
  FrameQuery query;
  query.Kind = kind;
  query.Logs = logs;
  store.ForEachFrame(query, [&](const StoredFrame& frame) { frames.push_back(frame.Id); });
  std::sort(frames.begin(), frames.end());
  return frames;
}

}  // namespace teska::archive
