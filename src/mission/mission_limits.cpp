// SPDX-License-Identifier: GPL-3.0-or-later
#include "mission/mission_limits.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "archive/reception_time.h"

namespace teska::mission {
namespace {

// The runs of timeline positions the query takes, as [begin, end) pairs: the finder counts
// each run on from where the last ended, as the frames between are not the query's.
std::vector<std::pair<std::size_t, std::size_t>> RunsTaken(const Timeline& timeline,
                                                           const ExcursionQuery& query,
                                                           const std::vector<FrameId>& logFrames) {
  // A position is taken where its mission time and reception lie within the query's inclusive
  // bounds and, given logs, its frame is one of theirs. The pattern 0 1 1 0 1 gives runs [1,3) and
  // [4,5).
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  const bool byLogs = !query.Logs.empty();
  auto taken = [&](std::size_t i) {
    const double time = timeline.MissionTime[i];
    if (query.FromTime && time < *query.FromTime) return false;
    if (query.ToTime && time > *query.ToTime) return false;
    const UtcNanos reception = timeline.Reception[i];
    // A frame with no reception time fails only when a UTC bound is set; otherwise it is kept.
    if ((query.FromUtc || query.ToUtc) && reception == NoReceptionTime) return false;
    if (query.FromUtc && reception < *query.FromUtc) return false;
    if (query.ToUtc && reception > *query.ToUtc) return false;
    // binary_search needs logFrames sorted ascending by frame id.
    return !byLogs || std::binary_search(logFrames.begin(), logFrames.end(), timeline.Frame[i]);
  };
  // i advances in both branches, so each position is tested once in the outer loop; the inner loop
  // ends on a position not taken.
  for (std::size_t i = 0; i < timeline.Size();) {
    if (!taken(i)) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < timeline.Size() && taken(i)) ++i;
    runs.emplace_back(begin, i);
  }
  return runs;
}

// An excursion's positions are timeline indexes; First, Last and WorstIndex must be non-negative
// and within the timeline, since they index it unchecked.
MissionExcursion Placed(const limits::Excursion& found, const Timeline& timeline) {
  const auto first = static_cast<std::size_t>(found.First);
  const auto last = static_cast<std::size_t>(found.Last);
  const auto worst = static_cast<std::size_t>(found.WorstIndex);
  return MissionExcursion{found,
                          timeline.Frame[first],
                          timeline.Frame[last],
                          timeline.MissionTime[first],
                          timeline.MissionTime[last],
                          timeline.MissionTime[worst],
                          timeline.Reception[first],
                          timeline.Reception[last]};
}

// One channel over the runs taken, each counted on from where the last ended: its
// excursions, those still raised at its last frame too.
std::vector<limits::Excursion> CountRuns(limits::ExcursionFinder& finder, int channel,
                                         std::span<const double> values,
                                         const std::vector<std::pair<std::size_t, std::size_t>>& runs) {
  // Each run is fed with its begin as offset, so the excursions found carry timeline positions;
  // the finder's state for the channel carries over from run to run.
  for (const auto& [begin, end] : runs)
    finder.FeedSeries(channel, values.subspan(begin, end - begin), static_cast<std::int64_t>(begin));
  // The closed excursions, then the ones still raised at the end. Ongoing is filtered by channel,
  // since the finder can hold raised alarms of other channels.
  std::vector<limits::Excursion> found = finder.TakeClosed();
  for (const limits::Excursion& raised : finder.Ongoing()) {
    if (raised.Channel == channel) found.push_back(raised);
  }
  return found;
}

void CountChannel(limits::ExcursionFinder& finder, int channel, std::span<const double> values,
                  const Timeline& timeline, const std::vector<std::pair<std::size_t, std::size_t>>& runs,
                  std::vector<MissionExcursion>& into) {
  for (const limits::Excursion& found : CountRuns(finder, channel, values, runs))
    into.push_back(Placed(found, timeline));
}

// The runs of positions whose mark is set; every position where there are no marks.
std::vector<std::pair<std::size_t, std::size_t>> RunsKept(std::span<const std::uint8_t> keep,
                                                          std::size_t size) {
  // No marks keep every position as one run. Positions past the end of keep are never kept: keep
  // {1,1,0,1} with size 6 gives [0,2) and [3,4).
  if (keep.empty()) return {{0, size}};
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  const std::size_t end = std::min(size, keep.size());
  for (std::size_t i = 0; i < end;) {
    if (keep[i] == 0) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < end && keep[i] != 0) ++i;
    runs.emplace_back(begin, i);
  }
  return runs;
}

}  // namespace

std::vector<MissionExcursion> FindMissionExcursions(archive::ArchiveStore& store,
                                                    const limits::LimitSet& limits,
                                                    const ExcursionQuery& query) {
  std::vector<MissionExcursion> found;
  // Each kind is counted apart, with its own log frames, finder and series, so no alarm carries
  // over from one kind to the other.
  for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
    const std::vector<FrameId> logFrames =
        query.Logs.empty() ? std::vector<FrameId>() : FramesOfLogs(store, kind, query.Logs);
    // A finder of the kind's own: its channels' alarms start afresh with it.
    limits::ExcursionFinder finder(limits);
    MissionSeries series;
    std::optional<std::uint64_t> revision;  // of the timeline the runs were found on
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    // The channel counted last is let go only once the next is read: the kind's timeline,
    // held meanwhile, is then neither made again nor its runs found again.
    std::optional<int> counted;
    for (int channel = 0; channel < ChannelCount; ++channel) {
      // Channels of the other kind, and channels without limits, are not read at all.
      if (KindOfChannel(channel) != kind || limits.Of(channel) == nullptr) continue;
      series.Read(store, channel);
      if (counted) series.Forget(*counted);
      const Timeline& timeline = series.TimelineOf(kind);
      // The runs are found again only when the kind's timeline changes. On the first channel, the
      // empty revision differs from any value, so they are found then.
      if (revision != series.Revision(kind)) {
        runs = RunsTaken(timeline, query, logFrames);
        revision = series.Revision(kind);
      }
      // The channel's values are indexed like the timeline's positions, as the runs' begins
      // require.
      CountChannel(finder, channel, series.Values(channel), timeline, runs, found);
      counted = channel;
    }
  }
  // The level filter comes after counting, so it never changes where an excursion begins or ends.
  std::erase_if(found, [&](const MissionExcursion& e) { return e.Found.Level < query.Lowest; });
  // Ordered by first mission time, then channel. The stable sort leaves equal keys in the order
  // found, Syst's before Mems'.
  std::stable_sort(found.begin(), found.end(), [](const MissionExcursion& a, const MissionExcursion& b) {
    return std::pair(a.FirstTime, a.Found.Channel) < std::pair(b.FirstTime, b.Found.Channel);
  });
  return found;
}

std::vector<limits::Excursion> ChannelExcursions(const limits::LimitSet& limits, int channel,
                                                 std::span<const double> values,
                                                 std::span<const std::uint8_t> keep) {
  // No limits or no values give no excursions. Each call uses a fresh finder, so nothing carries
  // over from another call.
  if (limits.Of(channel) == nullptr || values.empty()) return {};
  limits::ExcursionFinder finder(limits);
  return CountRuns(finder, channel, values, RunsKept(keep, values.size()));
}

namespace {

using Json = nlohmann::ordered_json;

// Eleven columns, each followed by ';', matching CsvRow's channel name and its ten further fields.
const char* const CsvHeader =
    "Channel;Level;Side;First Mission Time;First Reception UTC;Last Mission Time;Last Reception UTC;"
    "Worst Value;Unit;Frames;Still Raised;\r\n";

// An empty field where the frame has no reception time; ReceptionJson gives null instead.
std::string ReceptionText(UtcNanos reception) {
  return reception == NoReceptionTime ? std::string() : archive::FormatUtc(reception);
}

Json ReceptionJson(UtcNanos reception) {
  return reception == NoReceptionTime ? Json(nullptr) : Json(archive::FormatUtc(reception));
}

std::string CsvRow(const MissionExcursion& e, const NumberStyle& style) {
  const ChannelInfo& info = FixedChannels()[static_cast<std::size_t>(e.Found.Channel)];
  std::string row = limits::LimitsNameOf(e.Found.Channel);
  for (const std::string& field :
       {std::string(limits::LevelName(e.Found.Level)), std::string(limits::SideName(e.Found.Side())),
        FormatFixed2(e.FirstTime, style), ReceptionText(e.FirstReception), FormatFixed2(e.LastTime, style),
        ReceptionText(e.LastReception), FormatFixed2(e.Found.Worst, style), info.Unit,
        std::to_string(e.Found.Frames), std::string(e.Found.Ongoing ? "yes" : "no")}) {
    row += ';';
    row += field;
  }
  // Ends the last field with ';' and the row with CR LF, as the header does.
  return row + ";\r\n";
}

Json JsonOf(const MissionExcursion& e) {
  const ChannelInfo& info = FixedChannels()[static_cast<std::size_t>(e.Found.Channel)];
  // Any kind other than Syst is labelled MEMS. The worst value's mission time appears here but not
  // in the CSV.
  return Json{{"channel", limits::LimitsNameOf(e.Found.Channel)},
              {"kind", info.Kind == FrameKind::Syst ? "SYST" : "MEMS"},
              {"level", limits::LevelName(e.Found.Level)},
              {"side", limits::SideName(e.Found.Side())},
              {"first_mission_time", e.FirstTime},
              {"first_utc", ReceptionJson(e.FirstReception)},
              {"last_mission_time", e.LastTime},
              {"last_utc", ReceptionJson(e.LastReception)},
              {"worst", e.Found.Worst},
              {"worst_mission_time", e.WorstTime},
              {"unit", info.Unit},
              {"frames", e.Found.Frames},
              {"ongoing", e.Found.Ongoing}};
}

}  // namespace

void WriteExcursions(const std::vector<MissionExcursion>& excursions, ExcursionFormat format,
                     const NumberStyle& style, std::ostream& out) {
  if (format == ExcursionFormat::Csv) out << CsvHeader;
  for (const MissionExcursion& e : excursions) {
    if (format == ExcursionFormat::Csv) {
      out << CsvRow(e, style);
    } else {
      // Any format other than CSV is written as one JSON object per line, with non-UTF-8 text read
      // as U+FFFD.
      out << JsonOf(e).dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    }
  }
}

}  // namespace teska::mission
