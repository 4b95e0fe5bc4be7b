// SPDX-License-Identifier: GPL-3.0-or-later
#include "mission/conflict_marks.h"

#include <algorithm>

#include "archive/frame_reading.h"
#include "mission/column_readout.h"

namespace teska::mission {
namespace {

// The channel's fixed name with its trailing blanks cut off; channel must be a valid index into
// FixedChannels. A name of blanks only comes back empty, since find_last_not_of gives npos and
// npos + 1 wraps to 0.
std::string TrimmedName(int channel) {
  std::string name = FixedChannels()[static_cast<std::size_t>(channel)].Name;
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// Every station that heard one of copies, in the order first met.
std::vector<std::string> StationsOf(const std::vector<archive::CopyView>& copies) {
  // A station that heard several copies, or one copy more than once, is listed once; the linear
  // search keeps the order of first meeting.
  std::vector<std::string> stations;
  for (const archive::CopyView& copy : copies) {
    for (const archive::ReceptionView& reception : copy.Receptions) {
      if (std::find(stations.begin(), stations.end(), reception.Station) == stations.end())
        stations.push_back(reception.Station);
    }
  }
  return stations;
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  // The separator goes only between parts: {"alpha", "beta"} with " and " gives "alpha and beta";
  // no parts give "".
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? separator : "") + parts[i];
  return text;
}

}  // namespace

// Walks every placed frame, maps it to its timeline frame and keeps it where that frame carries
// the conflict bit. X keeps x's order, and Placed holds i, so an entry found in X leads back to
// its placed frame.
ConflictPlaces ConflictsAmong(std::span<const double> x, const trend::Placement& place,
                              const Timeline& timeline) {
  ConflictPlaces conflicts;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const std::size_t frame = place.FrameAt(i);
    // Frames beyond the marks count as not conflicting.
    if (frame < timeline.Marks.size() && (timeline.Marks[frame] & ConflictMark) != 0) {
      conflicts.X.push_back(x[i]);
      conflicts.Placed.push_back(i);
    }
  }
  return conflicts;
}

std::optional<std::size_t> ConflictInColumn(const ConflictPlaces& conflicts, double left, double right,
                                            int columns, int column, double cursor) {
  // The places stand in for the values, which the question needs none of.
  const auto reading = ReadColumn(conflicts.X, conflicts.X, left, right, columns, column, cursor);
  if (!reading) return std::nullopt;
  // Nearest indexes X, which runs parallel to Placed, so this turns it into the placed frame's
  // index.
  return conflicts.Placed[reading->Nearest];
}

std::optional<ConflictSummary> ReadConflictAt(archive::ArchiveStore& store, FrameKind kind,
                                              archive::BootId boot, double missionTime) {
  // The transaction stays held until return, so the boot table and the conflict are both read
  // within it.
  const archive::Transaction reading = store.BeginReadUnlessOpen();
  const archive::BootTable boots(store.BootRows());
  const std::optional<archive::Conflict> conflict =
      archive::ReadConflict(store, boots, archive::SlotKey{kind, boot, missionTime});
  if (!conflict) return std::nullopt;
  ConflictSummary summary;
  // Copies counts the sides, and Stations gets one list per side in the same order, so Stations[i]
  // is the copy ConflictText numbers i + 1.
  summary.Copies = conflict->Frames.size();
  summary.Channels = conflict->Channels;
  for (const archive::Conflict::Side& side : conflict->Frames)
    summary.Stations.push_back(StationsOf(side.Copies));
  return summary;
}

// With Copies 2, one differing channel and Stations {{"alpha"}, {"beta"}}, this gives the text
// shown in the header. A copy no station heard is left out of the list but keeps its number, so
// the numbers still follow the archive's order.
std::string ConflictText(const ConflictSummary& conflict) {
  std::string text = "conflict: " + std::to_string(conflict.Copies) + " copies disagree";
  std::vector<std::string> names;
  for (const int channel : conflict.Channels) names.push_back(TrimmedName(channel));
  if (!names.empty()) text += " on " + Joined(names, ", ");
  std::vector<std::string> heard;
  for (std::size_t i = 0; i < conflict.Stations.size(); ++i) {
    if (!conflict.Stations[i].empty())
      heard.push_back("copy " + std::to_string(i + 1) + " from " + Joined(conflict.Stations[i], " and "));
  }
  if (!heard.empty()) text += "; " + Joined(heard, ", ");
  return text;
}

}  // namespace teska::mission
