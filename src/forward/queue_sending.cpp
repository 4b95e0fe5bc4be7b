// SPDX-License-Identifier: GPL-3.0-or-later
#include "forward/queue_sending.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "forward/send_rule.h"
#include "forward/sids_form.h"

namespace teska::forward {

using namespace teska::archive;

UtcNanos NowUtc() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

UtcNanos StartOfDay(UtcNanos now) {
  constexpr UtcNanos Day = 86'400'000'000'000;
  // Adding Day before the second modulo keeps the remainder non-negative for times before 1970.
  // For example, now = -1 ns gives (-1 + Day) % Day = Day - 1, so the result is -Day, the midnight
  // before.
  return now - (now % Day + Day) % Day;
}

ForwardSettings SettingsOf(const ForwardingRow& row) {
  return {row.Server, row.Norad, row.Callsign, row.Latitude, row.Longitude, row.TokenFile};
}

OutgoingReception OutgoingOf(const QueueEntry& entry) {
  return {entry.Reception, entry.Received, entry.Text};
}

std::string LeaseHolder(const std::string& host) {
  return host + " pid " + std::to_string(::getpid());
}

bool LeftBehind(const LeaseRow& lease, const std::string& host) {
  const std::string prefix = host + " pid ";
  // Only a holder naming this host is judged here, since only this machine's processes can be
  // checked. A lease held from another machine is never treated as left behind.
  if (!lease.Holder.starts_with(prefix)) return false;
  const std::string number = lease.Holder.substr(prefix.size());
  // Only digits, non-empty and at most nine of them, are accepted. This turns away a sign or
  // blanks and keeps std::stol and the pid_t cast from overflowing.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9)
    return false;
  // Signal 0 sends nothing and only checks whether the process exists. Only ESRCH counts as ended,
  // so a live process of another user (EPERM) still holds its lease.
  return ::kill(static_cast<pid_t>(std::stol(number)), 0) != 0 && errno == ESRCH;
}

SentEntry SendEntry(ArchiveStore& store, const std::string& stationName, const ForwardingRow& settings,
                    const std::optional<std::string>& token, QueueEntry& entry, const std::string& holder,
                    HttpPoster& poster) {
  SentEntry sent;
  // The attempt and the renewed lease are recorded before the request goes out. The lease runs
  // until LeaseLength past now.
  sent.Marked = MarkInFlight(store, stationName, entry, holder, NowUtc(), NowUtc() + LeaseLength);
  // When the entry could not be marked, Answer and End keep their defaults and nothing is posted
  // or recorded.
  if (sent.Marked != InFlight::Marked) return sent;
  const std::string body = SidsFormBody(SettingsOf(settings), OutgoingOf(entry), ProgramVersion());
  sent.Answer = poster.Post(settings.Server, body, token);
  AttemptEnd& end = sent.End;
  // A status of 0 is not copied, so End.Status is left as it was.
  if (sent.Answer.Status != 0) end.Status = sent.Answer.Status;
  end.Answer = sent.Answer.Detail;
  switch (sent.Answer.Outcome) {
    case PostAnswer::Kind::Sent:
      end.Outcome = AttemptEnd::Kind::Sent;
      break;
    case PostAnswer::Kind::Rejected:
      end.Outcome = AttemptEnd::Kind::Rejected;
      break;
    case PostAnswer::Kind::StopQueue:
      // A stopping status neither rejects the reception nor schedules a retry: the entry is kept
      // as it is.
      end.Outcome = AttemptEnd::Kind::Kept;
      break;
    case PostAnswer::Kind::Retry: {
      end.Outcome = AttemptEnd::Kind::Retry;
      // Failures + 1 counts this failure too. For example, an entry with two earlier failures gets
      // RetryDelay(3), which is 120 s.
      const auto delay = RetryDelay(static_cast<int>(entry.Failures + 1));
      end.NextAttempt = NowUtc() + std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count();
      break;
    }
  }
  // Every marked attempt ends with this second record, whatever the answer was.
  RecordAttempt(store, stationName, entry, end, NowUtc());
  return sent;
}

void RecordGone(ArchiveStore& store, const std::string& stationName, QueueEntry& entry) {
  AttemptEnd gone;
  // The reception is recorded as rejected without any request being made, so it leaves the queue
  // like a refused one.
  gone.Outcome = AttemptEnd::Kind::Rejected;
  gone.Answer = "the reception is no longer in the archive";
  RecordAttempt(store, stationName, entry, gone, NowUtc());
}

QueueCounts CountsOf(ArchiveStore& store, StationId station, UtcNanos now) {
  // The read transaction lives until the function returns, so the whole summary is read within it.
  const Transaction reading = store.BeginRead();
  for (const QueueCounts& counts : store.QueueSummary(StartOfDay(now)))
    if (counts.Station == station) return counts;
  // A station missing from the summary gets counts with only its Station set.
  return QueueCounts{station};
}

}  // namespace teska::forward
