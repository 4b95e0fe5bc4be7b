// SPDX-License-Identifier: GPL-3.0-or-later
// Decoded frames, the channel table and the file paths of the current load.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_identity.h"

namespace teska {

inline constexpr int RecordCapacity = 2000;  // frames of one kind a load keeps
inline constexpr int ValueCount = 21;        // values per record, Value(0)..Value(20)
inline constexpr int ChannelCount = 41;      // channels 0..40
inline constexpr int FirstMemsChannel = 21;  // channels 21..40 are MEMS values 0..19
inline constexpr int NameWidth = 19;         // every channel name is padded to this width
inline constexpr int SystFrameValues = 21;   // values a whole SYST frame carries, Value(0)..Value(20)
inline constexpr int MemsFrameValues = 20;   // values a whole MEMS frame carries, Value(0)..Value(19)

// One decoded frame.
struct TelemetryRecord {
  std::array<double, ValueCount> Value{};
  // Which values the frame carried. A value it did not carry is missing: its
  // Value stays 0 but must never be shown, charted or written as a reading.
  std::bitset<ValueCount> Present;
  std::string RawText;  // the upper-cased frame line from its keyword to the end

  bool Has(std::size_t i) const { return i < Present.size() && Present.test(i); }
  // Whether the frame carried each of its first `values` values.
  bool HasAll(int values) const;
};

// The two kinds of frame, by their keyword.
enum class FrameKind { Syst, Mems };

inline constexpr FrameKind OtherKind(FrameKind kind) {
  return kind == FrameKind::Syst ? FrameKind::Mems : FrameKind::Syst;
}
// A kind's place among things kept once per kind (SYST 0, MEMS 1), which is also the number
// an archive stores it as; and the kind at a place.
inline constexpr std::size_t KindIndex(FrameKind kind) {
  return kind == FrameKind::Syst ? 0 : 1;
}
inline constexpr FrameKind KindAtIndex(std::int64_t index) {
  return index == 0 ? FrameKind::Syst : FrameKind::Mems;
}
// The channels of a kind are FirstChannelOf(kind) up to, not including, EndChannelOf(kind).
inline constexpr int FirstChannelOf(FrameKind kind) {
  return kind == FrameKind::Syst ? 0 : FirstMemsChannel;
}
inline constexpr int EndChannelOf(FrameKind kind) {
  return kind == FrameKind::Syst ? FirstMemsChannel : ChannelCount;
}
// Values a whole frame of kind carries.
inline constexpr int FrameValuesOf(FrameKind kind) {
  return kind == FrameKind::Syst ? SystFrameValues : MemsFrameValues;
}

// How a channel's value is written in its box and in the report.
enum class ValueForm {
  General,     // up to 15 significant digits
  Fixed2,      // two decimals
  SensorMode,  // "PROC" for 0, "RAW" for any other value
};

struct ChannelInfo {
  std::string Name;  // exactly NameWidth characters, padded with blanks
  std::string Unit;  // may be empty
  FrameKind Kind = FrameKind::Syst;
  int ValueIndex = 0;  // the value of its kind's record that the channel is
  ValueForm Form = ValueForm::General;
  bool SensorFailed = false;  // a sensor that failed on board: its box says so, whatever it reads
};

using ChannelTable = std::array<ChannelInfo, ChannelCount>;

// The fixed channel table: captions, units, kinds and value forms.
const ChannelTable& FixedChannels();

// The frames of one kind in the current load, numbered from 1. Frames beyond
// RecordCapacity are neither stored nor counted, only tallied as dropped.
class RecordTable {
 public:
  // Frames stored by this load: 0..RecordCapacity.
  std::int16_t Count() const { return static_cast<std::int16_t>(records_.size()); }

  bool Full() const { return records_.size() >= static_cast<std::size_t>(RecordCapacity); }

  // Frames of this load that did not fit into the table.
  std::int64_t Dropped() const { return dropped_; }

  // Record n of this load. Any n outside 1..Count() reads as a new, empty record,
  // so no caller can read outside the table.
  const TelemetryRecord& operator()(long long n) const;

  // Starts the next record, all values 0; nullptr (and one more dropped frame) when full.
  TelemetryRecord* Append();

  void Clear();

 private:
  std::vector<TelemetryRecord> records_;
  std::int64_t dropped_ = 0;
};

// Frames of table that lack at least one of the first `values` values.
int DamagedFrames(const RecordTable& table, int values);

// Everything the current load decoded, and where its files go. The window owns one.
struct LoadState {
  RecordTable SystRecords;
  RecordTable MemsRecords;
  ChannelTable Channels = FixedChannels();

  std::string LogPath;     // the log of this load; for pasted text a name only
  std::string ReportPath;  // the .info report of this load
  std::string CsvPath;     // the export written last

  // Changes with every load, so that a text made from the tables can tell that
  // they were refilled; rows added to a load leave it as it is.
  std::uint64_t LoadSerial = 0;

  // The file this load was read from, so that no output ever replaces it.
  std::optional<FileIdentity> LogIdentity;

  std::int16_t SystCount() const { return SystRecords.Count(); }
  std::int16_t MemsCount() const { return MemsRecords.Count(); }
  const RecordTable& Records(FrameKind kind) const {
    return kind == FrameKind::Syst ? SystRecords : MemsRecords;
  }
  std::int16_t Count(FrameKind kind) const { return Records(kind).Count(); }

  // Writes the fixed rows into Channels; doing it again changes nothing.
  void FillChannels() { Channels = FixedChannels(); }
};

// The path up to the first "." of its file-name part, followed by suffix; a file
// name without "." keeps the whole path. Leading dots belong to the name (a hidden
// ".beacon.txt" gives ".beacon" + suffix). Directory names are never cut.
std::string DerivePath(std::string_view path, std::string_view suffix);

}  // namespace teska
