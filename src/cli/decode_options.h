// SPDX-License-Identifier: GPL-3.0-or-later
// What teska-decode is asked to do, read from its command line.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/receiver/receiver_address.h"
#include "present/format.h"

namespace teska::cli {

// The name that stands for standard input among the logs.
inline constexpr std::string_view StandardInputName = "-";

// Which SYST frame the report shows: frame 1 unless asked otherwise, a frame number
// from 1 that the log must hold, or the load's last frame. Without SYST frames, the
// first and the last frame are none, and the report is the load's banner.
struct FirstFrame {
  bool operator==(const FirstFrame&) const = default;
};
struct LastFrame {
  bool operator==(const LastFrame&) const = default;
};
using FrameChoice = std::variant<FirstFrame, long long, LastFrame>;

struct DecodeOptions {
  std::vector<std::string> Logs;         // in the order given; "-" is standard input
  FrameChoice Frame = FirstFrame{};      //
  NumberStyle Style;                     // the decimal separator of every number written
  bool RegionalSeparator = true;         // no --decimal-separator: the regional settings' one
  std::optional<std::string> OutputDir;  // instead of each log's own folder
  bool Json = false;                     // one JSON object per log on standard output
  std::optional<std::string> Archive;    // a mission archive that also takes each log
  // The station the archive files the logs under, where not this machine's host name.
  std::optional<std::string> Station;
  // --connect: receive from this address live, writing the station log, instead of
  // decoding logs; the log named by --log, or else a new one per run (StationLogFile empty).
  std::optional<receiver::ReceiverAddress> Connect;
  std::optional<std::string> StationLogFile;
};

// The parse either yields options to run, or ends the program with an exit code
// (0 after --help and --version, 2 after wrong usage) once its text is printed.
struct [[nodiscard]] ParseResult {
  std::optional<DecodeOptions> Options;
  int ExitCode = 0;
};

// regionalSeparator is what --decimal-separator defaults to. Help and version go to
// out, usage errors to err.
ParseResult ParseCommandLine(int argc, const char* const* argv, const std::string& regionalSeparator,
                             std::ostream& out, std::ostream& err);

}  // namespace teska::cli
