// SPDX-License-Identifier: GPL-3.0-or-later
// How each channel did over the frames of the chosen logs (a pass): its lowest, highest and
// mean value, the frames that carried it and those that did not. Read on a connection of its
// own, since a log of a million frames takes a while, and written as CSV for a spreadsheet.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_store.h"
#include "present/format.h"

namespace teska::mission {

// One channel over the frames of its kind received in the chosen logs.
struct ChannelSummary {
  int Channel = 0;
  std::optional<double> Lowest;  // none where no frame carried a value
  std::optional<double> Highest;
  std::optional<double> Mean;
  std::uint64_t WithValue = 0;  // frames that carried the channel's value
  std::uint64_t Damaged = 0;    // frames of its kind that lacked it: cut short, or no number there

  bool operator==(const ChannelSummary&) const = default;
};

struct PassSummary {
  std::vector<archive::LogId> Logs;
  // Every channel that carries values (all but the placeholder), in channel order.
  std::vector<ChannelSummary> Channels;

  const ChannelSummary* Of(int channel) const;
};

// The channels a summary covers, in channel order.
std::vector<int> SummarizedChannels();

// Every frame received in one of logs (untimed frames too), each counted once however
// often it was received. Throws ArchiveFailure.
PassSummary SummarizePass(archive::ArchiveStore& store, const std::vector<archive::LogId>& logs);

// The same on a read-only connection of its own, or why it could not be read (its Logs
// are those asked for even then).
struct PassSummaryReading {
  PassSummary Summary;
  std::string Failure;
};
PassSummaryReading ReadPassSummary(const std::string& archiveName, const std::vector<archive::LogId>& logs);

// The summary of channels (in the order given; those it does not cover are left out) as
// the window's CSV files are written: a header, then a row per channel, ";" after every
// field, CR LF, values in fixed two-decimal form in style, an empty field for no value.
void WritePassSummaryCsv(const PassSummary& summary, const std::vector<int>& channels,
                         const NumberStyle& style, std::ostream& out);

// Writes that to path, replacing it whole; why not, where it could not be written.
[[nodiscard]] std::optional<std::string> SavePassSummaryCsv(const std::string& path,
                                                            const PassSummary& summary,
                                                            const std::vector<int>& channels,
                                                            const NumberStyle& style);

}  // namespace teska::mission
