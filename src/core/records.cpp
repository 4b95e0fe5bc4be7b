// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/records.h"

#include <algorithm>

namespace teska {

const ChannelTable& FixedChannels() {
  static const ChannelTable table = {{
      {"Time               ", "s"},   {"next command       ", ""},    {"received commands  ", ""},
      {"TLM intervall      ", "s"},   {"Sensor Mode        ", ""},    {"Temp Sensor 1      ", ""},
      {"Light Sensor 1     ", ""},    {"Temp Sensor 2      ", "C"},   {"Light Sensor 2     ", ""},
      {"Temp Sensor 3      ", "C"},   {"Light Sensor 3     ", ""},    {"Temp Sensor 4      ", "C"},
      {"Light Sensor 4     ", ""},    {"Temp Sensor 5      ", "C"},   {"Light Sensor 5     ", ""},
      {"Temp Sensor 6      ", "C"},   {"Light Sensor 6     ", ""},    {"not used           ", ""},
      {"Battery Voltage    ", "V"},   {"Bus Voltage        ", "V"},   {"Battery Current    ", "mA"},
      {"Time               ", "s"},   {"Melexis Gyro X axis", "rpm"}, {"Melexis Gyro Y axis", "rpm"},
      {"Melexis Gyro Z axis", "rpm"}, {"Melexis Gyro X Temp", "C"},   {"Melexis Gyro Y Temp", "C"},
      {"Melexis Gyro Z Temp", "C"},   {"Accelerometer X    ", "V"},   {"Accelerometer Y    ", "V"},
      {"Accelerometer Z    ", "V"},   {"AD Gyro X axis     ", "rpm"}, {"AD Gyro Y Axis     ", "rpm"},
      {"AD Gyro Z Axis     ", "rpm"}, {"AD Gyro X Temp     ", "C"},   {"AD Gyro Y Temp     ", "C"},
      {"AD Gyro Z Temp     ", "C"},   {"AD Gyro V Refp     ", "V"},   {"PNI Magnetometer X ", "uT"},
      {"PNI Magnetometer Y ", "uT"},  {"PNI Magnetometer Z ", "uT"},
  }};
  return table;
}

bool TelemetryRecord::HasAll(int values) const {
  for (int i = 0; i < values; ++i) {
    if (!Has(static_cast<std::size_t>(i))) return false;
  }
  return true;
}

int DamagedFrames(const RecordTable& table, int values) {
  int damaged = 0;
  for (int n = 1; n <= table.Count(); ++n) damaged += table(n).HasAll(values) ? 0 : 1;
  return damaged;
}

const TelemetryRecord& RecordTable::operator()(long long n) const {
  static const TelemetryRecord empty;
  if (n < 1 || n > static_cast<long long>(records_.size())) return empty;
  return records_[static_cast<std::size_t>(n - 1)];
}

TelemetryRecord* RecordTable::Append() {
  if (Full()) {
    ++dropped_;
    return nullptr;
  }
  return &records_.emplace_back();
}

void RecordTable::Clear() {
  records_.clear();
  dropped_ = 0;
}

std::string DerivePath(std::string_view path, std::string_view suffix) {
  const std::size_t nameStart =
      path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1;
  const std::size_t stemStart = std::min(path.find_first_not_of('.', nameStart), path.size());
  const std::size_t dot = path.find('.', stemStart);
  std::string derived(path.substr(0, dot));
  derived += suffix;
  return derived;
}

}  // namespace teska
