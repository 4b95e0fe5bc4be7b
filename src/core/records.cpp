// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/records.h"

#include <algorithm>

namespace teska {

namespace {

// One channel's fixed description; BuildChannels copies SensorFailed into the table just as it is
// written here.
struct FixedRow {
  std::string_view Name;
  std::string_view Unit;
  ValueForm Form;
  bool SensorFailed = false;
};

// Channels 0..20 are the values of a SYST frame, 21..40 those of a MEMS frame, in order.
constexpr std::array<FixedRow, ChannelCount> FixedRows{{
    {"Time               ", "s", ValueForm::General},
    {"next command       ", "", ValueForm::General},
    {"received commands  ", "", ValueForm::General},
    {"TLM intervall      ", "s", ValueForm::General},
    {"Sensor Mode        ", "", ValueForm::SensorMode},
    {"Temp Sensor 1      ", "", ValueForm::Fixed2},
    {"Light Sensor 1     ", "", ValueForm::General},
    {"Temp Sensor 2      ", "C", ValueForm::Fixed2},
    {"Light Sensor 2     ", "", ValueForm::General},
    {"Temp Sensor 3      ", "C", ValueForm::Fixed2},
    {"Light Sensor 3     ", "", ValueForm::General},
    {"Temp Sensor 4      ", "C", ValueForm::Fixed2},
    {"Light Sensor 4     ", "", ValueForm::General},
    {"Temp Sensor 5      ", "C", ValueForm::Fixed2},
    {"Light Sensor 5     ", "", ValueForm::General},
    {"Temp Sensor 6      ", "C", ValueForm::Fixed2, true},
    {"Light Sensor 6     ", "", ValueForm::General, true},
    {"not used           ", "", ValueForm::General},
    {"Battery Voltage    ", "V", ValueForm::Fixed2},
    {"Bus Voltage        ", "V", ValueForm::Fixed2},
    {"Battery Current    ", "mA", ValueForm::Fixed2},
    // The MEMS time is a count of seconds; every other MEMS value has two decimals.
    {"Time               ", "s", ValueForm::General},
    {"Melexis Gyro X axis", "rpm", ValueForm::Fixed2},
    {"Melexis Gyro Y axis", "rpm", ValueForm::Fixed2},
    {"Melexis Gyro Z axis", "rpm", ValueForm::Fixed2},
    {"Melexis Gyro X Temp", "C", ValueForm::Fixed2},
    {"Melexis Gyro Y Temp", "C", ValueForm::Fixed2},
    {"Melexis Gyro Z Temp", "C", ValueForm::Fixed2},
    {"Accelerometer X    ", "V", ValueForm::Fixed2},
    {"Accelerometer Y    ", "V", ValueForm::Fixed2},
    {"Accelerometer Z    ", "V", ValueForm::Fixed2},
    {"AD Gyro X axis     ", "rpm", ValueForm::Fixed2},
    {"AD Gyro Y Axis     ", "rpm", ValueForm::Fixed2},
    {"AD Gyro Z Axis     ", "rpm", ValueForm::Fixed2},
    {"AD Gyro X Temp     ", "C", ValueForm::Fixed2},
    {"AD Gyro Y Temp     ", "C", ValueForm::Fixed2},
    {"AD Gyro Z Temp     ", "C", ValueForm::Fixed2},
    {"AD Gyro V Refp     ", "V", ValueForm::Fixed2},
    {"PNI Magnetometer X ", "uT", ValueForm::Fixed2},
    {"PNI Magnetometer Y ", "uT", ValueForm::Fixed2},
    {"PNI Magnetometer Z ", "uT", ValueForm::Fixed2},
}};

// A channel's frame comes from its index (below FirstMemsChannel is SYST, the rest MEMS), and its
// place in that frame is the index minus FirstChannelOf for that frame: with MEMS starting at 21,
// channel 23 is MEMS value 2.
ChannelTable BuildChannels() {
  ChannelTable table;
  for (int k = 0; k < ChannelCount; ++k) {
    const FixedRow& row = FixedRows[static_cast<std::size_t>(k)];
    const FrameKind kind = k < FirstMemsChannel ? FrameKind::Syst : FrameKind::Mems;
    table[static_cast<std::size_t>(k)] = {
        std::string(row.Name), std::string(row.Unit), kind, k - FirstChannelOf(kind), row.Form,
        row.SensorFailed};
  }
  return table;
}

}  // namespace

// Built on the first call; every later call returns the same table.
const ChannelTable& FixedChannels() {
  static const ChannelTable table = BuildChannels();
  return table;
}

// True when each of the first values fields is present; a values of 0 or less gives true.
bool TelemetryRecord::HasAll(int values) const {
  for (int i = 0; i < values; ++i) {
    if (!Has(static_cast<std::size_t>(i))) return false;
  }
  return true;
}

// Counts the records, numbered from 1 to Count(), that lack any of the first values fields; an
// empty table gives 0.
int DamagedFrames(const RecordTable& table, int values) {
  int damaged = 0;
  for (int n = 1; n <= table.Count(); ++n) damaged += table(n).HasAll(values) ? 0 : 1;
  return damaged;
}

// Records are numbered from 1; any n outside 1..size returns one shared empty record instead of
// failing.
const TelemetryRecord& RecordTable::operator()(long long n) const {
  static const TelemetryRecord empty;
  if (n < 1 || n > static_cast<long long>(records_.size())) return empty;
  return records_[static_cast<std::size_t>(n - 1)];
}

// A full table counts the record in dropped_ and returns nullptr, so the caller must check before
// filling it in.
TelemetryRecord* RecordTable::Append() {
  if (Full()) {
    ++dropped_;
    return nullptr;
  }
  return &records_.emplace_back();
}

// Clearing also resets the count of dropped records.
void RecordTable::Clear() {
  records_.clear();
  dropped_ = 0;
}

// Cuts the path at the first dot of its last name, after any leading dots, then appends suffix:
// "logs/a.b.txt" with ".csv" gives "logs/a.csv", and "logs/.x.txt" gives "logs/.x.csv".
std::string DerivePath(std::string_view path, std::string_view suffix) {
  const std::size_t nameStart =
      path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1;
  // Leading dots are skipped so a hidden name such as ".x" is not cut to nothing; a name of dots
  // only gives the path's size, so nothing is cut.
  const std::size_t stemStart = std::min(path.find_first_not_of('.', nameStart), path.size());
  // With no dot this is npos, and substr(0, npos) keeps the whole path before the suffix.
  const std::size_t dot = path.find('.', stemStart);
  std::string derived(path.substr(0, dot));
  derived += suffix;
  return derived;
}

}  // namespace teska
