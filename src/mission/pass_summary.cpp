// SPDX-License-Identifier: GPL-3.0-or-later
#include "mission/pass_summary.h"

#include <algorithm>
#include <sstream>

#include "archive/archive_error.h"
#include "archive/open_archive.h"
#include "core/atomic_file.h"
#include "mission/mission_series.h"

namespace teska::mission {
namespace {

// The channel the satellite never fills.
constexpr int PlaceholderChannel = 17;

// A channel's running tally over the frames read.
struct Tally {
  // Lowest and Highest take the first value outright while WithValue is 0, so their 0.0 start
  // never enters the min or max.
  double Lowest = 0.0;
  double Highest = 0.0;
  double Sum = 0.0;
  std::uint64_t WithValue = 0;
  // Frames of the channel's kind whose record has no value at its index; they add nothing to Sum
  // or the extremes.
  std::uint64_t Damaged = 0;

  void Add(const TelemetryRecord& record, int valueIndex) {
    const auto index = static_cast<std::size_t>(valueIndex);
    if (!record.Has(index)) {
      ++Damaged;
      return;
    }
    const double value = record.Value[index];
    // Values 3, -1 and 7 in turn give Lowest -1, Highest 7, Sum 9 and WithValue 3, so a mean of 3.
    Lowest = WithValue == 0 ? value : std::min(Lowest, value);
    Highest = WithValue == 0 ? value : std::max(Highest, value);
    Sum += value;
    ++WithValue;
  }

  // The three values stay empty when no frame carried one, so a channel of only damaged frames
  // shows empty fields, not zeros.
  ChannelSummary Summary(int channel) const {
    ChannelSummary summary{channel, std::nullopt, std::nullopt, std::nullopt, WithValue, Damaged};
    if (WithValue > 0) {
      summary.Lowest = Lowest;
      summary.Highest = Highest;
      summary.Mean = Sum / static_cast<double>(WithValue);
    }
    return summary;
  }
};

// The ';' is added even for no value, so an empty field keeps the later columns in place.
void AppendValue(std::string& row, const std::optional<double>& value, const NumberStyle& style) {
  if (value) AppendFixed2(row, *value, style);
  row += ';';
}

}  // namespace

// A linear search; null for a channel the summary does not hold, such as the placeholder.
const ChannelSummary* PassSummary::Of(int channel) const {
  const auto found = std::find_if(Channels.begin(), Channels.end(),
                                  [channel](const ChannelSummary& c) { return c.Channel == channel; });
  return found == Channels.end() ? nullptr : &*found;
}

// Every fixed channel index but PlaceholderChannel, ascending, so tallies and summaries come out
// in channel order.
std::vector<int> SummarizedChannels() {
  std::vector<int> channels;
  for (int channel = 0; channel < static_cast<int>(FixedChannels().size()); ++channel) {
    if (channel != PlaceholderChannel) channels.push_back(channel);
  }
  return channels;
}

PassSummary SummarizePass(archive::ArchiveStore& store, const std::vector<archive::LogId>& logs) {
  const std::vector<int> channels = SummarizedChannels();
  std::vector<Tally> tallies(channels.size());
  // Kept until the function returns, so both kinds' frames are read in one read transaction.
  const archive::Transaction reading = store.BeginRead();
  for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
    archive::FrameQuery query;
    query.Kind = kind;
    query.Logs = logs;
    store.ForEachFrame(query, [&](const archive::StoredFrame& frame) {
      // Each frame is offered only to the channels of its own kind, so a channel's Damaged counts
      // frames of that kind alone.
      for (std::size_t i = 0; i < channels.size(); ++i) {
        if (KindOfChannel(channels[i]) == kind)
          tallies[i].Add(frame.Record, ValueIndexOfChannel(channels[i]));
      }
    });
  }
  PassSummary summary;
  summary.Logs = logs;
  for (std::size_t i = 0; i < channels.size(); ++i)
    summary.Channels.push_back(tallies[i].Summary(channels[i]));
  return summary;
}

PassSummaryReading ReadPassSummary(const std::string& archiveName, const std::vector<archive::LogId>& logs) {
  PassSummaryReading reading;
  // Which logs it was asked for, read or not: the caller tells a reading of an earlier choice by them.
  reading.Summary.Logs = logs;
  try {
    archive::StoreSettings settings;
    settings.Lean = true;
    const auto store = archive::OpenArchiveStore(archiveName, archive::OpenMode::Read, settings);
    // SummarizePass sets Logs itself; when opening or reading throws, Summary keeps only the Logs
    // set above and no channels, and Failure holds the message.
    reading.Summary = SummarizePass(*store, logs);
  } catch (const archive::ArchiveFailure& failure) {
    reading.Failure = failure.what();
  }
  return reading;
}

void WritePassSummaryCsv(const PassSummary& summary, const std::vector<int>& channels,
                         const NumberStyle& style, std::ostream& out) {
  out << "Channel;Unit;Lowest;Highest;Mean;Frames with a value;Damaged frames;\r\n";
  for (const int channel : channels) {
    const ChannelSummary* shown = summary.Of(channel);
    if (shown == nullptr) continue;
    const ChannelInfo& info = FixedChannels()[static_cast<std::size_t>(channel)];
    // Trailing spaces are cut from the name; on an all-space name find_last_not_of gives npos, and
    // npos + 1 wraps to 0, leaving an empty name.
    std::string row = info.Name.substr(0, info.Name.find_last_not_of(' ') + 1) + ';' + info.Unit + ';';
    AppendValue(row, shown->Lowest, style);
    AppendValue(row, shown->Highest, style);
    AppendValue(row, shown->Mean, style);
    // Both counts are always written, zeros included.
    row += std::to_string(shown->WithValue) + ';' + std::to_string(shown->Damaged) + ";\r\n";
    out << row;
  }
}

std::optional<std::string> SavePassSummaryCsv(const std::string& path, const PassSummary& summary,
                                              const std::vector<int>& channels, const NumberStyle& style) {
  std::ostringstream text;
  WritePassSummaryCsv(summary, channels, style, text);
  // The whole text is built in memory first, so the file is replaced in one step; a failure comes
  // back as its message.
  if (const auto failure = ReplaceFileAtomically(path, text.str(), std::nullopt)) return failure->Message();
  return std::nullopt;
}

}  // namespace teska::mission
