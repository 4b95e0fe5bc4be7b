// SPDX-License-Identifier: GPL-3.0-or-later
// A receiver's live output written to the station log, connected for as long as the
// operator wants: the one road the window and teska-decode both drive, so that
// everything downstream reads the log as it reads any other.
//
//   auto address = ReadReceiverAddress("kiss+tcp://localhost:8001");
//   Receiver receiver({*address.Address, /*LogPath=*/"", /*LogFolder=*/dataFolder,
//                      DefaultRetrySchedule(), [](const ReceiverStatus& s) { ... }});
//   if (auto failure = receiver.Start()) ...;   // the log could not be opened
//   ... receiver.Status(), receiver.LogPath() ...
//   receiver.Stop();                             // or let it go out of scope
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/io_failure.h"
#include "core/receiver/line_splitter.h"
#include "core/receiver/receiver_address.h"
#include "core/receiver/source_failure.h"

namespace teska::receiver {

enum class ReceiverState {
  Connecting,    // looking the host up and connecting, binding the port, opening the device
  Connected,     // receiving
  Reconnecting,  // waiting before the next attempt, after a failure or a lost connection
  Stopped,       // stopped by the caller; nothing more comes
};

// What arrived since the receiver started, over every connection.
struct ReceiverCounters {
  std::uint64_t DataFrames = 0;       // KISS data frames (none for a text source)
  std::uint64_t Lines = 0;            // lines received, each written to the log or counted below
  std::uint64_t TooLong = 0;          // frames or lines longer than MaxFrameBytes, dropped
  std::uint64_t CutByDisconnect = 0;  // half-received frames or lines dropped as a connection ended
  std::uint64_t NulBytesDropped = 0;  // NUL bytes left out of lines
  std::uint64_t LinesNotWritten = 0;  // lines the log did not take (a full disk, a size limit)
  bool operator==(const ReceiverCounters&) const = default;
};

struct ReceiverStatus {
  ReceiverState State = ReceiverState::Stopped;
  UtcMillis Since = 0;  // when this state began
  // Reconnecting: the wait before the next attempt, and what ended the last attempt
  // or connection ("connecting to 127.0.0.1 port 8001: Connection refused").
  std::chrono::milliseconds RetryIn{0};
  std::optional<SourceFailure> Failure;
  // Set while writes to the log fail (the last failure), cleared by the next write that succeeds.
  std::optional<IoFailure> LogFailure;
  ReceiverCounters Counters;  // as they stood when the status was taken
};

// The waits between attempts: 1, 2, 5 and 10 s, then 30 s for ever.
std::vector<std::chrono::milliseconds> DefaultRetrySchedule();

struct ReceiverSettings {
  ReceiverAddress Address;
  // The log to append to; when empty, a new log in LogFolder named after the moment
  // Start was called (see CreateStationLog), which the caller chooses (the per-user
  // data folder).
  std::string LogPath;
  std::string LogFolder;
  // The waits before the 1st, 2nd... attempt after a failure, the last one repeated for
  // ever. The list starts again after a connection that received something. An empty
  // list stands for DefaultRetrySchedule().
  std::vector<std::chrono::milliseconds> RetrySchedule = DefaultRetrySchedule();
  // Called once per change of State, and when the log starts or stops failing, on the
  // receiver's own thread: it must return promptly (a window posts the status to its
  // own thread) and must not call Stop or destroy the receiver.
  std::function<void(const ReceiverStatus&)> OnStatus;
  // Called after each line received, once it is in the log (or counted as not written),
  // with the lines received so far, on the receiver's own thread: it must return at once
  // (a follower of the log is woken, a count compared) and must not call Stop.
  std::function<void(std::uint64_t lines)> OnLine = {};
};

// Receives on a thread of its own: connects, writes every line that arrives to the
// station log (one write per line, see StationLog::Append), reconnects after any
// failure or loss on the schedule for as long as it runs. No call blocks on the peer:
// a peer that sends nothing holds nothing up, and Stop returns promptly whatever the
// thread was doing (a host lookup, a connect, a wait, a read). Memory stays bounded
// whatever a peer sends: a frame or line longer than MaxFrameBytes is dropped and counted.
class Receiver {
 public:
  explicit Receiver(ReceiverSettings settings);
  // Stops (see Stop).
  ~Receiver();
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Opens the log and starts receiving. The failure, with nothing started, when the log
  // cannot be opened (or the thread not started). Called once.
  [[nodiscard]] std::optional<IoFailure> Start();

  // Closes the connection and ends the thread, which reports Stopped last; returns once
  // it has ended. What was received before is in the log. Safe to call again, or
  // without Start.
  void Stop();

  // The current status, with the counters as they stand now. From any thread.
  ReceiverStatus Status() const;

  // The log being written; empty before Start.
  const std::string& LogPath() const { return logPath_; }

 private:
  class Session;

  ReceiverSettings settings_;
  std::string logPath_;
  std::unique_ptr<Session> session_;  // what the thread works with; outlives it
  std::thread thread_;
};

// One line for the operator, for a status line or standard error:
//   "Connecting to kiss+tcp://127.0.0.1:8001"
//   "Connected to kiss+tcp://127.0.0.1:8001 since 2026-12-13 09:41:06 UTC: 12 frames, 14 lines"
//   "Reconnecting to kiss+tcp://127.0.0.1:8001 in 5 s after connecting to 127.0.0.1 port 8001: Connection
//   refused" "Stopped receiving from kiss+tcp://127.0.0.1:8001: 12 frames, 14 lines"
// with what was dropped, and a failing log, added where there is any.
std::string DescribeStatus(const ReceiverAddress& address, const ReceiverStatus& status);

}  // namespace teska::receiver
