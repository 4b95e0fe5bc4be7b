// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/receiver/receiver.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <mutex>
#include <system_error>

#include "core/descriptor.h"
#include "core/receiver/line_decoder.h"
#include "core/receiver/source.h"
#include "core/receiver/station_log.h"

namespace teska::receiver {
namespace {

using std::chrono::milliseconds;

// Wall-clock time, used only for reception stamps and Since. It can jump with clock changes,
// unlike the steady clock used for waits.
UtcMillis Now() {
  return std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A read takes at most this much: one datagram of any size, or a good piece of a stream.
constexpr std::size_t ReadBytes = 64 * 1024;

}  // namespace

std::vector<milliseconds> DefaultRetrySchedule() {
  using std::chrono::seconds;
  // With failures clamped to the last index in Run, this gives 1, 2, 5, 10 and then 30 s for every
  // later attempt.
  return {seconds(1), seconds(2), seconds(5), seconds(10), seconds(30)};
}

// Everything the receiving thread works with. Its status and counters are read from
// other threads: the status under a lock, the counters as atomics that only this
// thread writes.
class Receiver::Session final : private LineSink {
 public:
  // settings_ refers to the Receiver's own settings. Receiver destroys session_ before settings_,
  // so the reference outlives the Session. An empty RetrySchedule is replaced here, so schedule_
  // is never empty, which Run's indexing relies on. buffer_ is sized once and never grows.
  Session(const ReceiverSettings& settings, StationLog log, Descriptor stop)
      : settings_(settings),
        schedule_(settings.RetrySchedule.empty() ? DefaultRetrySchedule() : settings.RetrySchedule),
        log_(std::move(log)),
        decoder_(MakeLineDecoder(settings.Address.Kind)),
        stop_(std::move(stop)),
        buffer_(ReadBytes) {
    status_.State = ReceiverState::Connecting;
    status_.Since = Now();
  }

  void Run();

  // The flag is set before the eventfd write. A poll in Receive or WaitUnlessStopped wakes on the
  // write, and the checks between steps (after OpenSource, before a wait) see the flag.
  void RequestStop() {
    stopping_.store(true);
    const std::uint64_t one = 1;
    (void)!::write(stop_.Get(), &one, sizeof one);
  }

  // The state is copied under the lock and the counters are read afterwards from atomics, so the
  // counters may be slightly newer than the state they are paired with.
  ReceiverStatus Status() const {
    ReceiverStatus status;
    {
      const std::lock_guard hold(lock_);
      status = status_;
    }
    status.Counters = Counters();
    return status;
  }

 private:
  void TakeLine(std::string_view line, UtcMillis time) override;
  std::optional<SourceFailure> Receive(const OpenedSource& source, bool& received);
  std::optional<SourceFailure> ReadFailure(const OpenedSource& source, int error) const;
  bool WaitUnlessStopped(milliseconds wait) const;
  void Report(ReceiverState state, milliseconds retryIn, std::optional<SourceFailure> failure);
  void Notify(ReceiverStatus status) const;
  void Publish();
  ReceiverCounters Counters() const;

  const ReceiverSettings& settings_;
  const std::vector<milliseconds> schedule_;
  StationLog log_;
  std::unique_ptr<LineDecoder> decoder_;
  Descriptor stop_;
  std::atomic<bool> stopping_{false};
  std::vector<char> buffer_;

  mutable std::mutex lock_;
  ReceiverStatus status_;  // its counters are left at zero: Counters() has them

  std::optional<IoFailure> logFailure_;  // this thread's copy, to see a change without the lock
  std::uint64_t datagramsTooLong_ = 0;
  std::atomic<std::uint64_t> dataFrames_{0}, lines_{0}, tooLong_{0}, cut_{0}, nulBytes_{0}, notWritten_{0};
};

void Receiver::Session::Run() {
  // Attempts since the last connection that received something; it picks the wait from schedule_.
  std::size_t failures = 0;
  while (!stopping_.load()) {
    Report(ReceiverState::Connecting, milliseconds(0), std::nullopt);
    const OpenedSource source = OpenSource(settings_.Address, stop_.Get());
    // OpenSource also watches the stop descriptor, so it may have returned early because of Stop;
    // that must not be reported as a failure.
    if (stopping_.load()) break;
    std::optional<SourceFailure> failure = source.Failure;
    if (!failure) {
      Report(ReceiverState::Connected, milliseconds(0), std::nullopt);
      bool received = false;
      failure = Receive(source, received);
      // Called after every connection, including one ended by Stop, so a half-received frame or
      // line is counted in cut_ and never joined to the next connection's bytes.
      if (decoder_->Reset()) cut_.fetch_add(1, std::memory_order_relaxed);
      if (received) failures = 0;
      if (stopping_.load()) break;
    }
    // Clamped to the last entry. With the default schedule, failures 0, 1, 2, 3 wait 1, 2, 5, 10
    // s, and 4 or more wait 30 s.
    const milliseconds wait = schedule_[std::min(failures, schedule_.size() - 1)];
    ++failures;
    Report(ReceiverState::Reconnecting, wait, failure);
    if (!WaitUnlessStopped(wait)) break;
  }
  Report(ReceiverState::Stopped, milliseconds(0), std::nullopt);
}

// Reads until the source fails or ends (the reason) or Stop is called (nullopt).
std::optional<SourceFailure> Receiver::Session::Receive(const OpenedSource& source, bool& received) {
  const bool datagrams = settings_.Address.Kind == SourceKind::TextUdp;
  // The stop eventfd becomes readable once RequestStop writes to it, so a blocked poll returns
  // without waiting on the peer.
  pollfd fds[2] = {{source.File.Get(), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
  while (true) {
    if (::poll(fds, 2, -1) < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      return SourceFailureFromErrno("waiting for " + source.Peer, error);
    }
    // Stop wins over data that arrived at the same moment, since the session is ending anyway.
    if (fds[1].revents != 0) return std::nullopt;
    if (fds[0].revents == 0) continue;
    // With MSG_TRUNC, Linux returns a datagram's real length even when it is larger than the
    // buffer. This is how an oversized datagram is detected below; the rest of it is discarded by
    // the kernel.
    const ssize_t count = datagrams ? ::recv(fds[0].fd, buffer_.data(), buffer_.size(), MSG_TRUNC)
                                    : ::read(fds[0].fd, buffer_.data(), buffer_.size());
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return ReadFailure(source, errno);
    }
    // For a stream, a read of 0 means the peer closed. For UDP, an empty datagram is valid and
    // feeds nothing.
    if (count == 0 && !datagrams) return ReadFailure(source, 0);
    received = true;
    // For example, a 70000-byte datagram returns 70000, more than the 65536-byte buffer, and is
    // dropped whole rather than fed truncated.
    if (static_cast<std::size_t>(count) > buffer_.size()) {
      ++datagramsTooLong_;  // cut by the buffer: never handed on in part
    } else {
      // One timestamp per read: every line completed by this read shares it, unless a KISS
      // timestamp frame overrides it.
      decoder_->Feed({buffer_.data(), static_cast<std::size_t>(count)}, Now(), *this);
    }
    // Runs after every read, even when no line was completed, so frame and too-long counts reach
    // Status promptly.
    Publish();
  }
}

// Why a read ended the connection; error 0 for an end without an errno.
std::optional<SourceFailure> Receiver::Session::ReadFailure(const OpenedSource& source, int error) const {
  // Precedence: on a serial device, end-of-file and EIO both mean the device went away. Elsewhere,
  // 0 means the peer closed. Any other errno is reported as it is.
  const bool serial = settings_.Address.Kind == SourceKind::KissSerial;
  // A serial device that goes away (a USB adapter pulled out) reads as an I/O error.
  if (serial && (error == 0 || error == EIO)) return SourceFailure{source.Peer, ReceiverError::DeviceHungUp};
  if (error == 0) return SourceFailure{source.Peer, ReceiverError::ClosedByPeer};
  return SourceFailureFromErrno("receiving from " + source.Peer, error);
}

void Receiver::Session::TakeLine(std::string_view line, UtcMillis time) {
  // Each line is written separately. A failed write is counted but does not stop reception; the
  // following lines are still tried.
  std::optional<IoFailure> failure = log_.Append(line, time);
  if (failure) notWritten_.fetch_add(1, std::memory_order_relaxed);
  Publish();
  // Last, releasing the rest: whoever sees this line counted sees what came with it.
  const std::uint64_t lines = lines_.fetch_add(1, std::memory_order_release) + 1;
  if (settings_.OnLine) settings_.OnLine(lines);
  // Notifies only when the failure changes: the log starts failing, fails differently, or a
  // successful write brings nullopt back. A run of identical failures notifies once.
  if (failure == logFailure_) return;
  logFailure_ = std::move(failure);
  ReceiverStatus status;
  {
    const std::lock_guard hold(lock_);
    status_.LogFailure = logFailure_;
    status = status_;
  }
  status.Counters = Counters();
  Notify(std::move(status));
}

// False when Stop was called before the wait was over.
bool Receiver::Session::WaitUnlessStopped(milliseconds wait) const {
  // Uses the steady clock, so a wall-clock change never stretches or shortens the wait.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  pollfd stop{stop_.Get(), POLLIN, 0};
  while (true) {
    // Rounding up means a remaining 0.4 ms waits 1 ms instead of polling with 0 and spinning.
    const auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    // poll takes int milliseconds. A longer wait is done in slices of at most INT_MAX, and the
    // loop continues with what is left.
    const std::int64_t slice = std::min<std::int64_t>(left.count(), std::numeric_limits<int>::max());
    // A positive poll means the stop eventfd is readable. A failed poll (for example EINTR) just
    // loops and recomputes the time left.
    if (::poll(&stop, 1, static_cast<int>(slice)) > 0 || stopping_.load()) return false;
  }
}

void Receiver::Session::Report(ReceiverState state, milliseconds retryIn,
                               std::optional<SourceFailure> failure) {
  // Since is reset on every report, even when the state repeats, such as Connecting at the start
  // of each attempt.
  ReceiverStatus status;
  {
    const std::lock_guard hold(lock_);
    status_.State = state;
    status_.Since = Now();
    status_.RetryIn = retryIn;
    status_.Failure = std::move(failure);
    status = status_;
  }
  status.Counters = Counters();
  Notify(std::move(status));
}

void Receiver::Session::Notify(ReceiverStatus status) const {
  if (settings_.OnStatus) settings_.OnStatus(status);
}

// The decoder and log counters are plain values that only this thread touches. They are copied
// into atomics here so that other threads can read them. Oversized datagrams are added to TooLong,
// so it covers all drops for length.
void Receiver::Session::Publish() {
  dataFrames_.store(decoder_->DataFrames(), std::memory_order_relaxed);
  tooLong_.store(decoder_->TooLong() + datagramsTooLong_, std::memory_order_relaxed);
  nulBytes_.store(log_.NulBytesDropped(), std::memory_order_relaxed);
}

ReceiverCounters Receiver::Session::Counters() const {
  ReceiverCounters counters;
  // Pairs with the release increment in TakeLine: the other counters read after this are at least
  // as new as that line.
  counters.Lines = lines_.load(std::memory_order_acquire);
  counters.DataFrames = dataFrames_.load(std::memory_order_relaxed);
  counters.TooLong = tooLong_.load(std::memory_order_relaxed);
  counters.CutByDisconnect = cut_.load(std::memory_order_relaxed);
  counters.NulBytesDropped = nulBytes_.load(std::memory_order_relaxed);
  counters.LinesNotWritten = notWritten_.load(std::memory_order_relaxed);
  return counters;
}

Receiver::Receiver(ReceiverSettings settings) : settings_(std::move(settings)) {}

Receiver::~Receiver() {
  Stop();
}

std::optional<IoFailure> Receiver::Start() {
  // A second Start returns without a failure and does nothing.
  if (session_) return std::nullopt;
  OpenedStationLog opened = settings_.LogPath.empty() ? CreateStationLog(settings_.LogFolder, Now())
                                                      : OpenStationLog(settings_.LogPath);
  if (!opened.Opened()) return opened.Failure;
  const std::string path = opened.Log->Path();
  // Non-blocking and closed on exec. RequestStop's write never blocks, and the descriptor does not
  // leak into child processes.
  Descriptor stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop.Valid()) return FailureFromErrno(path, errno);
  auto session = std::make_unique<Session>(settings_, std::move(*opened.Log), std::move(stop));
  try {
    // The thread gets a raw pointer. Moving the unique_ptr into session_ afterwards does not move
    // the Session, so the pointer stays valid.
    thread_ = std::thread([running = session.get()] { running->Run(); });
  } catch (const std::system_error& failure) {
    // When the thread cannot start, the session (and the opened log with it) is destroyed here,
    // and Start reports that nothing started.
    return IoFailure{path, failure.code()};
  }
  session_ = std::move(session);
  logPath_ = path;
  return std::nullopt;
}

void Receiver::Stop() {
  if (!session_) return;
  session_->RequestStop();
  // Joining from the receiver's own thread would deadlock, so it is skipped there. After one join,
  // joinable is false, which makes later calls return at once. session_ is kept, so Status still
  // reports Stopped and the final counters.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

ReceiverStatus Receiver::Status() const {
  // Before Start there is no session, and the default status reads Stopped with zero counters.
  return session_ ? session_->Status() : ReceiverStatus{};
}

namespace {

std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "12 frames, 14 lines", and whatever was dropped.
std::string CountsText(const ReceiverAddress& address, const ReceiverCounters& counts) {
  // Only KISS sources have frames, so the frame count leads the text only for them.
  const bool kiss = address.Kind == SourceKind::KissTcp || address.Kind == SourceKind::KissSerial;
  std::string text = kiss ? Plural(counts.DataFrames, "frame", "frames") + ", " : std::string();
  text += Plural(counts.Lines, "line", "lines");
  if (counts.TooLong > 0) text += ", " + std::to_string(counts.TooLong) + " too long dropped";
  if (counts.CutByDisconnect > 0)
    text += ", " + std::to_string(counts.CutByDisconnect) + " cut by a disconnect";
  if (counts.NulBytesDropped > 0)
    text += ", " + Plural(counts.NulBytesDropped, "NUL byte", "NUL bytes") + " dropped";
  if (counts.LinesNotWritten > 0) text += ", " + std::to_string(counts.LinesNotWritten) + " not written";
  return text;
}

std::string WholeSecondsText(milliseconds wait) {
  // Rounded up, so a wait of 1500 ms shows as "2 s" and never as a misleading "0 s" while time is
  // still left.
  return std::to_string(std::chrono::ceil<std::chrono::seconds>(wait).count()) + " s";
}

}  // namespace

std::string DescribeStatus(const ReceiverAddress& address, const ReceiverStatus& status) {
  const std::string source = AddressText(address);
  std::string text;
  switch (status.State) {
    case ReceiverState::Connecting:
      text = "Connecting to " + source;
      break;
    case ReceiverState::Connected:
      // Only the first 19 characters of the formatted time are shown.
      text = "Connected to " + source + " since " + FormatReceptionTime(status.Since).substr(0, 19) +
             " UTC: " + CountsText(address, status.Counters);
      break;
    case ReceiverState::Reconnecting:
      text = "Reconnecting to " + source + " in " + WholeSecondsText(status.RetryIn);
      if (status.Failure) text += " after " + status.Failure->Message();
      break;
    case ReceiverState::Stopped:
      text = "Stopped receiving from " + source + ": " + CountsText(address, status.Counters);
      break;
  }
  // Added to every state, so a failing log is visible whatever the connection is doing.
  if (status.LogFailure) text += "; the log cannot be written: " + status.LogFailure->Message();
  return text;
}

}  // namespace teska::receiver
