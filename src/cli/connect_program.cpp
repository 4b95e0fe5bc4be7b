// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/connect_program.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "archive/archive_error.h"
#include "archive/import_log.h"
#include "archive/open_archive.h"
#include "cli/import_schedule.h"
#include "core/descriptor.h"
#include "core/receiver/receiver.h"

namespace teska::cli {
namespace {

using receiver::Receiver;
using receiver::ReceiverStatus;
using Clock = ImportSchedule::Clock;

constexpr const char* ProgramName = "teska-decode";

// Standard error is where an unattended station's status goes (a terminal, a journal).
void Tell(const std::string& text) {
  std::cerr << ProgramName << ": " << text << '\n' << std::flush;
}

// The signals that end a receiving run, blocked in this thread (and so in every thread it
// starts from now on) and read from a descriptor instead, until Unblock.
class StopSignals {
 public:
  StopSignals() {
    ::sigemptyset(&set_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&set_, signal);
    ::pthread_sigmask(SIG_BLOCK, &set_, &before_);
    fd_ = Descriptor(::signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK));
  }
  ~StopSignals() { Unblock(); }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  int Fd() const { return fd_.Get(); }
  bool Valid() const { return fd_.Valid(); }

  // The signal that came, or 0 when none is waiting.
  int Take() const {
    signalfd_siginfo info{};
    if (::read(fd_.Get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
    return static_cast<int>(info.ssi_signo);
  }

  // From now on a stop signal is handled as the program set it up: it ends the program.
  void Unblock() {
    if (unblocked_) return;
    unblocked_ = true;
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }

 private:
  sigset_t set_{};
  sigset_t before_{};
  Descriptor fd_;
  bool unblocked_ = false;
};

// What the receiver's thread hands the main thread: status lines to tell, and a wake-up
// when enough lines arrived for an import. The receiver never waits on standard error.
class ReceiverNews {
 public:
  explicit ReceiverNews(receiver::ReceiverAddress address)
      : address_(std::move(address)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  int Fd() const { return wake_.Get(); }
  bool Valid() const { return wake_.Valid(); }

  // On the receiver's thread.
  void StatusChanged(const ReceiverStatus& status) {
    {
      const std::lock_guard hold(lock_);
      told_.push_back(receiver::DescribeStatus(address_, status));
    }
    Wake();
  }
  void LineReceived(std::uint64_t lines) {
    {
      const std::lock_guard hold(lock_);
      lines_ = lines;
      if (lines < wakeAtLines_) return;
      wakeAtLines_ = NoWake;
    }
    Wake();
  }

  // On the main thread: wake it once lines reach count, at once if they have. Under the
  // lock the receiver's thread takes, so that a line that arrives meanwhile wakes it too.
  void WakeAtLines(std::uint64_t count) {
    {
      const std::lock_guard hold(lock_);
      if (lines_ < count) {
        wakeAtLines_ = count;
        return;
      }
    }
    Wake();
  }

  // Tells every status line waiting, and takes the wake-up.
  void TellWaiting() {
    std::uint64_t count = 0;
    (void)!::read(wake_.Get(), &count, sizeof count);
    std::deque<std::string> told;
    {
      const std::lock_guard hold(lock_);
      told.swap(told_);
    }
    for (const std::string& line : told) Tell(line);
  }

 private:
  void Wake() {
    const std::uint64_t one = 1;
    (void)!::write(wake_.Get(), &one, sizeof one);
  }

  static constexpr std::uint64_t NoWake = std::numeric_limits<std::uint64_t>::max();

  const receiver::ReceiverAddress address_;
  Descriptor wake_;
  std::mutex lock_;
  std::deque<std::string> told_;  // status lines not yet told
  std::uint64_t lines_ = 0;       // received so far
  std::uint64_t wakeAtLines_ = NoWake;
};

// The mission archive that takes the station log as it grows. A failure is told once,
// until an import works again; the archive is opened again for the next import, so that a
// server that went away and came back, or a disk that has room again, is used again.
class GrowingLogArchive {
 public:
  GrowingLogArchive(std::string name, std::string station) : name_(std::move(name)) {
    options_.Station = std::move(station);
  }

  // Opens the archive at the start: false, told, when it cannot be opened.
  bool Open() {
    try {
      store_ = archive::OpenArchiveStore(name_, archive::OpenMode::Create);
      return true;
    } catch (const archive::ArchiveFailure& failure) {
      Tell(failure.what());
      return false;
    }
  }

  // Whether path is one of the archive's own files: a log written there would ruin it.
  bool HoldsFile(const std::string& path) const {
    for (const std::string& own : store_->OwnFiles()) {
      std::error_code error;
      if (std::filesystem::equivalent(path, own, error)) return true;
    }
    return false;
  }

  void Take(std::string log) { log_ = std::move(log); }

  // Adds what the log gained since the last import, in one transaction.
  void Import() {
    std::optional<std::string> failure;
    try {
      if (!store_) store_ = archive::OpenArchiveStore(name_, archive::OpenMode::Create);
      const archive::ImportOutcome outcome = archive::ImportLog(*store_, log_, options_);
      if (outcome.LogFailure) {
        failure = outcome.LogFailure->Message();
      } else {
        framesRead_ += outcome.Result->FramesRead;
        newFrames_ += outcome.Result->NewFrames;
      }
    } catch (const archive::ArchiveFailure& thrown) {
      failure = thrown.what();
      store_.reset();
    }
    TellChange(failure);
  }

  // "/data/2026-12-13_09-41-06Z.txt: 45 frames added to mission.teska, 12 new"
  std::string Summary() const {
    return log_ + ": " + std::to_string(framesRead_) + " frames added to " +
           archive::ArchiveShortName(name_) + ", " + std::to_string(newFrames_) + " new";
  }

 private:
  void TellChange(const std::optional<std::string>& failure) {
    if (failure == failure_) return;
    const std::string into =
        log_ + (failure ? " not added to " : " added to ") + archive::ArchiveShortName(name_);
    Tell(failure ? into + ": " + *failure + "; tried again as more arrives" : into + " again");
    failure_ = failure;
  }

  std::string name_;
  std::string log_;
  archive::ImportOptions options_;
  std::unique_ptr<archive::ArchiveStore> store_;
  std::optional<std::string> failure_;  // the last import's, while imports fail
  std::uint64_t framesRead_ = 0;
  std::uint64_t newFrames_ = 0;
};

// One receiving run from its start to the first stop signal: the receiver's news told as
// it comes, and, with an archive, what arrived added on the import schedule.
class ReceivingRun {
 public:
  ReceivingRun(const Receiver& running, const StopSignals& signals, ReceiverNews& news,
               GrowingLogArchive* archive)
      : running_(running), signals_(signals), news_(news), archive_(archive), schedule_(Clock::now()) {}

  // Receives until a stop signal: its number; nullopt when waiting failed.
  std::optional<int> UntilStopped() {
    pollfd fds[2] = {{signals_.Fd(), POLLIN, 0}, {news_.Fd(), POLLIN, 0}};
    while (true) {
      const std::uint64_t lines = Lines();
      if (archive_ != nullptr && schedule_.Due(Clock::now(), lines)) {
        ImportNow(lines);
        continue;
      }
      if (archive_ != nullptr) news_.WakeAtLines(schedule_.WakeAtLines(lines));
      if (::poll(fds, 2, WaitMilliseconds(lines)) < 0 && errno != EINTR) {
        Tell(std::string("waiting for the receiver: ") + std::strerror(errno));
        return std::nullopt;
      }
      if (fds[1].revents != 0) news_.TellWaiting();
      if (fds[0].revents != 0) {
        if (const int signal = signals_.Take(); signal != 0) return signal;
      }
    }
  }

  // After the receiver stopped: what arrived since the last import goes in too.
  void ImportTheRest() {
    if (archive_ != nullptr && schedule_.Waiting(Lines())) ImportNow(Lines());
  }

 private:
  std::uint64_t Lines() const { return running_.Status().Counters.Lines; }

  void ImportNow(std::uint64_t lines) {
    schedule_.Imported(Clock::now(), lines);
    archive_->Import();
  }

  // How long to sleep: until the next import could fall due, or until woken.
  int WaitMilliseconds(std::uint64_t lines) const {
    if (archive_ == nullptr || !schedule_.Waiting(lines)) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(schedule_.NextTime() - Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, std::numeric_limits<int>::max()));
  }

  const Receiver& running_;
  const StopSignals& signals_;
  ReceiverNews& news_;
  GrowingLogArchive* archive_;
  ImportSchedule schedule_;
};

// Where the station log goes: the file named, or a new one in the per-user data folder.
std::optional<std::string> LogFolderProblem(const DecodeOptions& options,
                                            const DecodeEnvironment& environment) {
  if (options.StationLogFile || !environment.DataFolder.empty()) return std::nullopt;
  return "this user has no data folder (HOME is not set) for the station log: name one with --log";
}

}  // namespace

int RunConnect(const DecodeOptions& options, const DecodeEnvironment& environment) {
  // A file size limit is a full disk, and a reader of standard error that went away ends nothing.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  StopSignals signals;
  ReceiverNews news(*options.Connect);
  if (!signals.Valid() || !news.Valid()) {
    Tell(std::string("cannot wait for signals: ") + std::strerror(errno));
    return 1;
  }
  if (const auto problem = LogFolderProblem(options, environment)) {
    Tell(*problem);
    return 1;
  }
  std::optional<GrowingLogArchive> archive;
  if (options.Archive) {
    archive.emplace(*options.Archive, options.Station.value_or(environment.HostName));
    if (!archive->Open()) return 1;
    if (options.StationLogFile && archive->HoldsFile(*options.StationLogFile)) {
      Tell(*options.StationLogFile + " is a file of the archive " + *options.Archive + ", not a station log");
      return 1;
    }
  }
  Receiver running({*options.Connect, options.StationLogFile.value_or(std::string()), environment.DataFolder,
                    receiver::DefaultRetrySchedule(),
                    [&news](const ReceiverStatus& status) { news.StatusChanged(status); },
                    [&news](std::uint64_t lines) { news.LineReceived(lines); }});
  if (const auto failure = running.Start()) {
    Tell("cannot write the station log: " + failure->Message());
    return 1;
  }
  Tell("receiving into " + running.LogPath());
  if (archive) archive->Take(running.LogPath());
  ReceivingRun run(running, signals, news, archive ? &*archive : nullptr);
  const std::optional<int> signal = run.UntilStopped();

  signals.Unblock();
  running.Stop();
  news.TellWaiting();
  run.ImportTheRest();
  if (archive) Tell(archive->Summary());
  return signal ? 128 + *signal : 1;
}

}  // namespace teska::cli
