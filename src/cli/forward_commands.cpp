// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/forward_commands.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "archive/archive_error.h"
#include "archive/forwarding.h"
#include "archive/station_name.h"
#include "forward/forward_settings.h"
#include "forward/http_poster.h"
#include "forward/queue_sending.h"
#include "forward/send_rule.h"
#include "forward/sids_form.h"
#include "forward/token_file.h"

namespace teska::cli {
namespace {

using namespace teska::archive;
using forward::LeaseLength;
using forward::NowUtc;
using forward::OutgoingOf;
using forward::SettingsOf;
using forward::StartOfDay;

// Prefix of every line this command writes to err_, so each failure names the program that
// reported it.
constexpr const char* ProgramName = "teska-archive";

// How often a waiting sender renews its lease.
constexpr auto LeaseRenewal = std::chrono::seconds(20);
// How many answers status shows per station.
constexpr std::size_t AnswersShown = 3;

// Joins a count to the singular or plural noun: Count(1, "reception", "receptions") gives "1
// reception", Count(0, ...) gives "0 receptions".
std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A CLI11 validator accepts a value when its function returns an empty string; any station name
// problem text becomes the usage error.
std::string CheckStation(const std::string& text) {
  return archive::StationNameProblem(text);
}

// Accepts only text that ReadUtcArgument can read, which is what lets Queue dereference its
// results without checking them.
std::string CheckUtc(const std::string& text) {
  return ReadUtcArgument(text) ? std::string() : "expects a UTC time (YYYY-MM-DD[Thh:mm:ss])";
}

// Maps each station id to its name in one pass over the stations; a later row with the same id
// overwrites an earlier one. Status and Send use it to name forwarding rows, which carry only ids.
std::map<StationId, std::string> StationNames(ArchiveStore& store) {
  std::map<StationId, std::string> names;
  for (const StationRow& station : store.Stations()) names[station.Id] = station.Name;
  return names;
}

// One station a sender serves: its settings and token.
struct Served {
  // The station's name, used in messages and in the lease calls.
  std::string Name;
  // The forwarding row as read when the sender started; it is not read again during the run.
  ForwardingRow Settings;
  // Filled in Send from the row's token file; stays nullopt when the row names no token file.
  std::optional<std::string> Token;
};

// Waits up to a while, a second at a time, unless a signal came.
void Pause(std::chrono::steady_clock::duration wait, const std::atomic<int>* signal) {
  // The deadline is fixed once, so slices that end early do not stretch the whole wait.
  const auto until = std::chrono::steady_clock::now() + wait;
  // Stops at the deadline or as soon as the signal is non-zero; a null signal leaves only the
  // deadline.
  while (std::chrono::steady_clock::now() < until && (signal == nullptr || signal->load() == 0)) {
    // Sleeps slices of at most 200 ms, so a signal is noticed within that time; the last slice is
    // cut to what remains. For example, a 1 s wait is five 200 ms sleeps.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        until - std::chrono::steady_clock::now(), std::chrono::milliseconds(200)));
  }
}

}  // namespace

// Binds every option to a member, which Run and the command methods read after parsing; nothing is
// done here but declaring.
CLI::App* ForwardCommands::Declare(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("forward", "Share the station's receptions with a collecting server");
  // "forward" alone is a usage error, and exactly one of its commands is parsed, which Run relies
  // on.
  command->require_subcommand(1);
  // Set before parsing, so enable, disable and queue without --station keep the host name.
  station_ = environment_.HostName;
  // Every command takes the archive path as a required positional argument.
  auto declareArchive = [&](CLI::App* sub) {
    sub->add_option("ARCHIVE", archive_, "The archive file")->required()->type_name("");
  };
  // enable, disable and queue pass true, so for them --station can't be omitted, even though
  // station_ already holds the host name.
  auto declareStation = [&](CLI::App* sub, bool required) {
    CLI::Option* option = sub->add_option("--station", station_, "The receiving station")
                              ->type_name("NAME")
                              ->check(CLI::Validator(CheckStation, "", "STATION"));
    if (required) option->required();
  };
  enable_ = command->add_subcommand("enable", "Queue the station's receptions from now on, to send them");
  declareArchive(enable_);
  declareStation(enable_, true);
  enable_->add_option("--server", server_, "The server's address (https; http only to this machine)")
      ->required()
      ->type_name("URL");
  // PositiveNumber rejects zero and negative catalogue numbers at parse time.
  enable_->add_option("--norad", norad_, "The satellite's NORAD catalogue number")
      ->required()
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  enable_->add_option("--callsign", callsign_, "The station's callsign")->required()->type_name("CALL");
  // Range checks the bounds inclusively, so -90 and 90 are accepted.
  enable_->add_option("--latitude", latitude_, "The station's latitude in decimal degrees (south below 0)")
      ->required()
      ->type_name("DEG")
      ->check(CLI::Range(-90.0, 90.0));
  enable_->add_option("--longitude", longitude_, "The station's longitude in decimal degrees (west below 0)")
      ->required()
      ->type_name("DEG")
      ->check(CLI::Range(-180.0, 180.0));
  // Optional; without it no token is read when sending.
  enable_->add_option("--token-file", tokenFile_, "A file holding the server's bearer token")
      ->type_name("FILE");
  disable_ = command->add_subcommand("disable", "Stop queueing the station's receptions");
  declareArchive(disable_);
  declareStation(disable_, true);
  run_ = command->add_subcommand("run", "Send what is queued, oldest first, until interrupted");
  declareArchive(run_);
  run_->add_option("--station", station_, "Only this station (default: every station forwarding)")
      ->type_name("NAME")
      ->check(CLI::Validator(CheckStation, "", "STATION"));
  // Without --once, run waits for new entries until it is interrupted.
  run_->add_flag("--once", once_, "Stop when nothing is queued or only retries wait");
  // A dry run opens the archive read-only and takes no lease.
  run_->add_flag("--dry-run", dryRun_, "Print each form body on a line of its own; send nothing");
  status_ = command->add_subcommand("status", "Show each station's queued, sent and rejected receptions");
  declareArchive(status_);
  retry_ = command->add_subcommand("retry", "Queue the rejected receptions again");
  declareArchive(retry_);
  queue_ = command->add_subcommand("queue", "Queue the station's receptions of a time range on purpose");
  declareArchive(queue_);
  declareStation(queue_, true);
  queue_->add_option("--from", from_, "Received from this UTC time on")
      ->required()
      ->type_name("UTC")
      ->check(CLI::Validator(CheckUtc, "", "UTC"));
  queue_->add_option("--to", to_, "Received up to this UTC time")
      ->required()
      ->type_name("UTC")
      ->check(CLI::Validator(CheckUtc, "", "UTC"));
  // The station of run is every forwarding one unless given.
  run_->preparse_callback([this](std::size_t) { station_.clear(); });
  // The caller gets the "forward" app back, for example to test whether it was parsed.
  return command;
}

// Because exactly one command is required, Queue is the only one left when none of the first five
// was parsed.
int ForwardCommands::Run(const Opener& open) {
  if (enable_->parsed()) return Enable(open);
  if (disable_->parsed()) return Disable(open);
  if (run_->parsed()) return Send(open);
  if (status_->parsed()) return Status(open);
  if (retry_->parsed()) return Retry(open);
  return Queue(open);
}

// The server address is checked before the archive is opened, and a bad one is a usage error (2)
// that leaves the archive untouched.
int ForwardCommands::Enable(const Opener& open) {
  if (const auto problem = forward::CheckServerAddress(server_)) {
    err_ << ProgramName << ": --server: " << *problem << '\n';
    return 2;
  }
  ForwardingRow settings;
  settings.Server = server_;
  settings.Norad = norad_;
  settings.Callsign = callsign_;
  settings.Latitude = latitude_;
  settings.Longitude = longitude_;
  // The token file is read only to prove it is readable now; the row stores its path and never the
  // token.
  if (!tokenFile_.empty()) {
    try {
      forward::ReadTokenFile(tokenFile_);
    } catch (const forward::TokenFileError& error) {
      err_ << ProgramName << ": " << error.what() << '\n';
      return 1;
    }
    // Kept absolute, so that a sender started elsewhere reads the same file.
    settings.TokenFile = std::filesystem::absolute(tokenFile_).lexically_normal().string();
  }
  // The archive is opened for writing only after every check has passed.
  const auto store = open(archive_, OpenMode::Write);
  // The message reports the row as stored, not the options as given.
  const ForwardingRow row = EnableForwarding(*store, station_, settings, NowUtc());
  out_ << station_ << ": forwarding on to " << row.Server << " (NORAD " << row.Norad << ", " << row.Callsign
       << "); receptions filed since " << FormatUtc(*row.EnabledSince) << " are queued\n";
  // This is only a warning: forwarding stays on and the exit code is 0, even though nothing would
  // be sent yet.
  if (const auto why = forward::WhyNothingIsSent(SettingsOf(row)))
    err_ << ProgramName << ": " << station_ << ": " << *why << '\n';
  return 0;
}

// Exits 0 either way; a false result from DisableForwarding means the station was already off, and
// its queue is left alone in both cases.
int ForwardCommands::Disable(const Opener& open) {
  const auto store = open(archive_, OpenMode::Write);
  if (!DisableForwarding(*store, station_)) {
    out_ << station_ << ": forwarding was off already\n";
    return 0;
  }
  out_ << station_ << ": forwarding off; what is queued stays queued\n";
  return 0;
}

// The requeue runs inside an explicit write transaction that is committed before the count is
// printed.
int ForwardCommands::Retry(const Opener& open) {
  const auto store = open(archive_, OpenMode::Write);
  Transaction write = store->BeginWrite();
  const std::uint64_t requeued = store->RequeueRejected();
  write.Commit();
  out_ << archive_ << ": " << Count(requeued, "rejected reception", "rejected receptions")
       << " queued again\n";
  return 0;
}

// Both times passed CheckUtc while parsing, so dereferencing them holds.
int ForwardCommands::Queue(const Opener& open) {
  const UtcNanos from = *ReadUtcArgument(from_);
  const UtcNanos to = *ReadUtcArgument(to_);
  const auto store = open(archive_, OpenMode::Write);
  const std::uint64_t queued = QueueReceived(*store, station_, from, to, NowUtc());
  out_ << station_ << ": " << Count(queued, "reception", "receptions") << " received from " << FormatUtc(from)
       << " to " << FormatUtc(to) << " queued\n";
  return 0;
}

// Every read below happens while this read transaction is held.
int ForwardCommands::Status(const Opener& open) {
  const auto store = open(archive_, OpenMode::Read);
  const Transaction reading = store->BeginRead();
  const std::map<StationId, std::string> names = StationNames(*store);
  const UtcNanos now = NowUtc();
  std::map<StationId, QueueCounts> counts;
  // StartOfDay(now) is the boundary behind SentSince, which is printed as "today".
  for (const QueueCounts& c : store->QueueSummary(StartOfDay(now))) counts[c.Station] = c;
  std::map<StationId, std::optional<ForwardingRow>> stations;
  // Stations with a forwarding row come first, then stations that only have queue counts.
  // try_emplace leaves an existing row alone and adds nullopt for the rest, which print as
  // "forwarding off".
  for (const ForwardingRow& row : store->Forwardings()) stations[row.Station] = row;
  for (const auto& [id, c] : counts) stations.try_emplace(id);
  // Only when there are neither forwarding rows nor queue counts.
  if (stations.empty()) out_ << archive_ << ": no station forwards its receptions\n";
  for (const auto& [id, row] : stations) {
    const auto named = names.find(id);
    // Falls back to the numeric id when no station row carries that id.
    const std::string name = named != names.end() ? named->second : std::to_string(id);
    if (row && row->Enabled) {
      out_ << name << ": forwarding on to " << row->Server << " (NORAD " << row->Norad << ", "
           << row->Callsign << ") since " << FormatUtc(row->EnabledSince.value_or(0)) << '\n';
      if (const auto why = forward::WhyNothingIsSent(SettingsOf(*row)))
        out_ << "  nothing is sent: " << *why << '\n';
    } else {
      out_ << name << ": forwarding off\n";
    }
    // A station with no counts shows all zeros.
    const QueueCounts c = counts.contains(id) ? counts[id] : QueueCounts{};
    out_ << "  " << c.Queued << " queued, " << c.Sent << " sent (" << c.SentSince << " today), " << c.Rejected
         << " rejected\n";
    // An expired lease is not shown, as if no sender held the queue.
    if (const auto lease = store->Lease(id); lease && lease->Expires > now)
      out_ << "  sent by " << lease->Holder << " (lease until " << FormatUtc(lease->Expires) << ")\n";
    // At most AnswersShown (3) answers; the answer time is dereferenced without a check, while a
    // missing status prints as "no answer".
    for (const QueueEntry& answer : store->LatestAnswers(id, AnswersShown)) {
      out_ << "  answer " << FormatUtc(*answer.AnsweredAt) << " to the reception of "
           << FormatUtc(answer.Received) << ": "
           << (answer.LastStatus ? std::to_string(*answer.LastStatus) : std::string("no answer"));
      if (!answer.LastAnswer.empty()) out_ << " " << answer.LastAnswer;
      out_ << '\n';
    }
  }
  return 0;
}

int ForwardCommands::Send(const Opener& open) {
  // A dry run changes nothing, so read access is enough.
  const auto store = open(archive_, dryRun_ ? OpenMode::Read : OpenMode::Write);
  std::vector<Served> served;
  {
    const Transaction reading = store->BeginRead();
    const std::map<StationId, std::string> names = StationNames(*store);
    for (const ForwardingRow& row : store->Forwardings()) {
      const auto name = names.find(row.Station);
      // A station is served when its forwarding is enabled, its name is known, and either no
      // --station was given or the name matches it.
      if (row.Enabled && name != names.end() && (station_.empty() || station_ == name->second))
        served.push_back({name->second, row, std::nullopt});
    }
  }
  // Nothing to serve is a failure (1); the message names the station that was asked for, or says
  // every station.
  if (served.empty()) {
    err_ << ProgramName << ": " << archive_ << ": forwarding is off"
         << (station_.empty() ? std::string(" for every station") : " for station " + station_) << '\n';
    return 1;
  }
  // A single station that can't send stops the whole run before any lease is taken.
  for (Served& station : served) {
    if (const auto why = forward::WhyNothingIsSent(SettingsOf(station.Settings))) {
      err_ << ProgramName << ": " << station.Name << ": " << *why << '\n';
      return 1;
    }
  }
  // Prints the body of every queued entry of every served station, skipping empty texts, which the
  // loop below records as gone instead.
  if (dryRun_) {
    const Transaction reading = store->BeginRead();
    for (const Served& station : served) {
      for (const QueueEntry& entry : store->QueuedEntries(station.Settings.Station, 0))
        if (!entry.Text.empty())
          out_ << forward::SidsFormBody(SettingsOf(station.Settings), OutgoingOf(entry), TESKA_VERSION)
               << '\n';
    }
    return 0;
  }
  for (Served& station : served) {
    // The stored server address gets the same check as in Enable before anything is posted.
    if (const auto problem = forward::CheckServerAddress(station.Settings.Server)) {
      err_ << ProgramName << ": " << station.Name << ": " << *problem << '\n';
      return 1;
    }
    // No token file: Token stays nullopt.
    if (station.Settings.TokenFile.empty()) continue;
    try {
      station.Token = forward::ReadTokenFile(station.Settings.TokenFile);
    } catch (const forward::TokenFileError& error) {
      err_ << ProgramName << ": " << station.Name << ": " << error.what() << '\n';
      return 1;
    }
  }
  // The holder string identifies this sender in every lease it takes, renews or releases.
  const std::string holder = forward::LeaseHolder(environment_.HostName);
  // Passed to TakeLease to judge whether a lease held by another holder may be taken over.
  const auto stale = [&](const LeaseRow& lease) { return forward::LeftBehind(lease, environment_.HostName); };
  // Holds only the stations whose lease was actually taken, so Release never frees a lease that
  // another sender holds.
  std::vector<Served*> leased;
  // Every lease taken goes when the sender ends, however it ends.
  struct Release {
    ArchiveStore& Store;
    const std::string& Holder;
    std::vector<Served*>& Leased;
    // Runs on every return and on exceptions. A failed release is swallowed, so the remaining
    // leases are still tried and the destructor does not throw.
    ~Release() {
      for (Served* station : Leased) {
        try {
          ReleaseLease(Store, station->Name, station->Settings.Station, Holder);
        } catch (const ArchiveFailure&) {
          // It lapses by itself.
        }
      }
    }
  } release{*store, holder, leased};
  // Leases are taken station by station. If a later one is held elsewhere, the run returns 1, and
  // Release frees the leases already taken.
  for (Served& station : served) {
    const UtcNanos now = NowUtc();
    // A non-empty result is the other holder's lease, meaning this one was refused.
    if (const auto held = TakeLease(*store, station.Name, station.Settings.Station, holder, now,
                                    now + LeaseLength, stale)) {
      err_ << ProgramName << ": " << station.Name << ": its queue is sent by " << held->Holder
           << " (lease until " << FormatUtc(held->Expires) << ")\n";
      return 1;
    }
    // The pointer stays valid because served is never resized after this point.
    leased.push_back(&station);
  }

  forward::HttpPoster poster;
  forward::RequestPacer pacer;
  // Reset before every send as well, so the renewal below happens only after LeaseRenewal (20 s)
  // with no send.
  auto renewed = std::chrono::steady_clock::now();
  const std::atomic<int>* signal = environment_.Signal;
  // With a null signal, the loop ends only through a return.
  while (signal == nullptr || signal->load() == 0) {
    const UtcNanos now = NowUtc();
    // The oldest reception due among the stations' queues; each queue waits on its oldest.
    Served* next = nullptr;
    std::optional<QueueEntry> entry;
    // Each station offers only the head of its queue, so a head that waits for a retry holds back
    // its whole station. Among the heads that are due, the one received earliest wins: if A's head
    // was received at 10:00 and B's at 09:00 but B's is not due yet, A's is sent.
    for (Served& station : served) {
      std::optional<QueueEntry> head = OldestQueued(*store, station.Settings.Station);
      if (!head || head->NextAttempt > now) continue;
      if (!entry || head->Received < entry->Received) {
        entry = std::move(head);
        next = &station;
      }
    }
    // Nothing is due. With --once the run ends with 0; otherwise the leases are renewed when they
    // are due and the sender sleeps 1 s before looking again.
    if (next == nullptr) {
      if (once_) return 0;
      if (std::chrono::steady_clock::now() - renewed >= LeaseRenewal) {
        for (Served& station : served) {
          const UtcNanos at = NowUtc();
          // A station whose lease now belongs to another holder ends the run with 1.
          if (const auto held = TakeLease(*store, station.Name, station.Settings.Station, holder, at,
                                          at + LeaseLength, stale)) {
            err_ << ProgramName << ": " << station.Name << ": its queue is sent by " << held->Holder
                 << " now\n";
            return 1;
          }
        }
        renewed = std::chrono::steady_clock::now();
      }
      Pause(std::chrono::seconds(1), signal);
      continue;
    }
    // The gone entry is recorded without pacing, and the loop picks again.
    if (entry->Text.empty()) {
      // Its reception was filed into another one since: there is nothing of its own to send.
      forward::RecordGone(*store, next->Name, *entry);
      continue;
    }
    // Waits for the pacer's spacing between posts; a signal cuts the wait short, and then nothing
    // more is sent.
    Pause(pacer.WaitBefore(std::chrono::steady_clock::now()), signal);
    if (signal != nullptr && signal->load() != 0) break;
    renewed = std::chrono::steady_clock::now();
    pacer.Started(renewed);
    const forward::SentEntry sent =
        forward::SendEntry(*store, next->Name, next->Settings, next->Token, *entry, holder, poster);
    // The entry is no longer at the head of its queue, so nothing is reported and the next one is
    // chosen.
    if (sent.Marked == InFlight::NoLongerFirst) continue;
    if (sent.Marked == InFlight::LeaseLost) {
      err_ << ProgramName << ": " << next->Name << ": its queue is no longer this sender's\n";
      return 1;
    }
    const forward::PostAnswer& answer = sent.Answer;
    const std::string received = FormatUtc(entry->Received);
    // Sent and Rejected go to out_ and the run goes on; StopQueue keeps the queue and ends with 1;
    // Retry reports when the entry is tried next. std::endl flushes each line, so it shows at once
    // through a pipe.
    switch (answer.Outcome) {
      case forward::PostAnswer::Kind::Sent:
        out_ << next->Name << ": reception of " << received << " sent (" << answer.Status << ")" << std::endl;
        break;
      case forward::PostAnswer::Kind::Rejected:
        out_ << next->Name << ": reception of " << received << " rejected (" << answer.Status << " "
             << answer.Detail << ")" << std::endl;
        break;
      case forward::PostAnswer::Kind::StopQueue:
        err_ << ProgramName << ": " << next->Name << ": " << next->Settings.Server << " answered "
             << answer.Status << ": " << forward::StopQueueReason(answer.Status).value_or(answer.Detail)
             << "; the queue is kept and sending stopped\n";
        return 1;
      case forward::PostAnswer::Kind::Retry:
        out_ << next->Name << ": reception of " << received << " not sent ("
             << (answer.Status != 0 ? std::to_string(answer.Status) + " " : std::string()) << answer.Detail
             << "); tried again at " << FormatUtc(sent.End.NextAttempt) << std::endl;
        break;
    }
  }
  // Reached only when the signal stopped the loop; the exit code is 128 plus the signal number, so
  // SIGINT (2) gives 130.
  return signal != nullptr ? 128 + signal->load() : 0;
}

}  // namespace teska::cli
