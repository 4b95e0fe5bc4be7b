// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/import_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <variant>

#define XXH_STATIC_LINKING_ONLY  // XXH3_state_t on the stack
#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h>
#endif

#include "archive/archive_error.h"
#include "archive/boot_keeping.h"
#include "archive/frame_filing.h"
#include "archive/write_attempts.h"
#include "core/ingest.h"
#include "core/open_log.h"

namespace teska::archive {
namespace {

constexpr std::size_t ReadPiece = 1 << 20;
// Hashed pieces are smaller, so that each is still in the processor's cache when the
// hash reads it straight after the copy from the page cache.
constexpr std::size_t HashPiece = 1 << 17;

UtcNanos Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The library picks the widest vector unit the processor has (AVX2, AVX-512) at run
// time: hashing then costs less than reading the log.
void UpdateHash(XXH3_state_t& state, const char* bytes, std::size_t size) {
#if defined(__x86_64__) || defined(__i386__)
  XXH3_128bits_update_dispatch(&state, bytes, size);
#else
  XXH3_128bits_update(&state, bytes, size);
#endif
}

ContentHash DigestOf(const XXH3_state_t& state) {
  const XXH128_hash_t digest = XXH3_128bits_digest(&state);
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, digest);
  ContentHash hash{};
  std::copy(std::begin(canonical.digest), std::end(canonical.digest), hash.begin());
  return hash;
}

// A log's bytes, read piece by piece from a descriptor, only up to the size it had
// when the import began: what a writer appends meanwhile waits for the next import.
class LogSource {
 public:
  LogSource(int fd, std::string name, std::uint64_t size, ImportProgress* progress)
      : fd_(fd), name_(std::move(name)), size_(size), progress_(progress) {}

  std::uint64_t Size() const { return size_; }

  // Reads [from, Size()) in pieces, handing each to take(span, offset).
  template <typename Take>
  std::optional<IoFailure> Read(std::uint64_t from, Take&& take, const ArchiveStore& store,
                                const std::atomic<int>* cancel) {
    std::vector<char> piece;
    std::uint64_t offset = from;
    while (offset < size_) {
      StopIfCancelled(store, cancel);
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(take.Piece(), size_ - offset));
      std::span<char> room = take.Room(want);
      const ssize_t got = ::pread(fd_, room.data(), room.size(), static_cast<off_t>(offset));
      if (got < 0) {
        if (errno == EINTR) continue;
        return FailureFromErrno(name_, errno);
      }
      if (got == 0) {
        // The log shrank under us: it is not the log whose size was taken.
        return FailureFromErrno(name_, EIO);
      }
      take.Take(static_cast<std::size_t>(got));
      offset += static_cast<std::uint64_t>(got);
      if (progress_ != nullptr) progress_->Done.fetch_add(static_cast<std::uint64_t>(got));
    }
    return std::nullopt;
  }

  // Both readings of the log lie ahead: the whole for its hash, then from resumeAt on.
  void ExpectReadings(std::uint64_t resumeAt) const {
    if (progress_ != nullptr) progress_->Total.store(size_ + (size_ - std::min(resumeAt, size_)));
  }

 private:
  int fd_;
  std::string name_;
  std::uint64_t size_;
  ImportProgress* progress_;
};

// Hashes a log, taking the hash of each of a few prefixes on the way.
class PrefixHasher {
 public:
  explicit PrefixHasher(std::vector<std::uint64_t> prefixes) : prefixes_(std::move(prefixes)) {
    XXH3_128bits_reset(&state_);
    std::sort(prefixes_.begin(), prefixes_.end());
    TakeDigestsAt(0);
  }

  static std::size_t Piece() { return HashPiece; }
  std::span<char> Room(std::size_t size) {
    buffer_.resize(size);
    return buffer_;
  }

  void Take(std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      std::size_t piece = count - done;
      const auto next = std::upper_bound(prefixes_.begin(), prefixes_.end(), hashed_);
      if (next != prefixes_.end() && *next - hashed_ < piece)
        piece = static_cast<std::size_t>(*next - hashed_);
      UpdateHash(state_, buffer_.data() + done, piece);
      hashed_ += piece;
      done += piece;
      TakeDigestsAt(hashed_);
    }
  }

  ContentHash Whole() const { return DigestOf(state_); }
  std::optional<ContentHash> At(std::uint64_t size) const {
    const auto found = digests_.find(size);
    return found == digests_.end() ? std::nullopt : std::optional<ContentHash>(found->second);
  }

 private:
  void TakeDigestsAt(std::uint64_t size) {
    if (std::binary_search(prefixes_.begin(), prefixes_.end(), size)) digests_[size] = DigestOf(state_);
  }

  std::vector<std::uint64_t> prefixes_;
  std::map<std::uint64_t, ContentHash> digests_;
  std::vector<char> buffer_;
  XXH3_state_t state_;
  std::uint64_t hashed_ = 0;
};

// Feeds read pieces straight into a frame line reader.
class ReaderFeed {
 public:
  explicit ReaderFeed(FrameLineReader& reader) : reader_(reader) {}
  static std::size_t Piece() { return ReadPiece; }
  std::span<char> Room(std::size_t size) { return reader_.Reserve(size); }
  void Take(std::size_t count) { reader_.Commit(count); }

 private:
  FrameLineReader& reader_;
};

// Decodes every frame of the lines it is given, decides each reception's boot, and hands
// each copy on for filing.
class FrameImporter final : public FrameLineSink {
 public:
  // A log that may grow gets its last line again, whole, from a later import.
  enum class LastLine { Final, MayGrow };

  FrameImporter(CopyFiling& filing, BootKeeper& boots, const ImportOptions& options, ImportResult& result,
                const ArchiveStore& store, LogRow& log, StationId station, LastLine lastLine)
      : filing_(filing),
        boots_(boots),
        options_(options),
        result_(result),
        store_(store),
        log_(log),
        station_(station),
        lastLine_(lastLine) {}

  void Take(const FrameLine& line) override {
    StopIfCancelled(store_, options_.Cancel);
    // The time is read as received; the frames from the line upper-cased in place.
    const std::string_view text(line.Text.data(), line.Text.size());
    const LineTime time = ReadLineTime(text, options_.AssumedZone);
    if (time.UnknownZone) ++result_.UnknownZoneLines;
    UpperCaseAscii(line.Text);
    if (line.HasSyst) Import(FrameKind::Syst, text, line, time.Time);
    if (line.HasMems) Import(FrameKind::Mems, text, line, time.Time);
  }

 private:
  // A line without its line end is filed as a cut copy of what can be trusted of it: a
  // copy where it has grown whole then completes the frame, as any whole copy does. In a
  // log that may grow, one cut before its mission time was whole waits instead: its copy
  // could never be told to be the frame the grown line holds, and would stay beside it.
  void Import(FrameKind kind, std::string_view upperLine, const FrameLine& line,
              std::optional<UtcNanos> time) {
    const std::uint64_t number = line.Number;
    if (line.End == LineEnding::Missing)
      upperLine = TrustedPart(upperLine, upperLine.find(FrameKeyword(kind)));
    DecodeFrame(kind, upperLine, record_);
    if (line.End == LineEnding::Missing) {
      if (lastLine_ == LastLine::MayGrow && !record_.Has(0)) return;
      ++result_.CutLastLineFrames;
    }
    FrameCopy copy;
    copy.Kind = kind;
    copy.Log = log_.Id;
    copy.Station = station_;
    copy.Line = number;
    copy.Time = time;
    copy.Text = FrameIdentityText(record_.RawText, copy.Blanks);
    copy.Record = &record_;
    if (!record_.Has(0)) {
      copy.Boot.Role = ReceptionRole::Untimed;
    } else if (time) {
      copy.Boot = boots_.Decide(station_, log_.Path, *time, record_.Value[0]);
      copy.Target = boots_.TargetOf(copy.Boot.Cluster);
    } else {
      copy.Boot = boots_.DecideTimeless(log_, record_.Value[0]);
      copy.Target = boots_.TargetOf(copy.Boot.Cluster);
    }
    ++result_.FramesRead;
    filing_.Add(copy, boots_.DecisionsFinal());
  }

  CopyFiling& filing_;
  BootKeeper& boots_;
  const ImportOptions& options_;
  ImportResult& result_;
  const ArchiveStore& store_;
  LogRow& log_;
  StationId station_;
  LastLine lastLine_;
  TelemetryRecord record_;  // reused, so that its text keeps its memory
};

// and read like a log file, and no pipe keeps the archive locked while it trickles.
std::FILE* SpoolStandardInput(std::optional<IoFailure>& failure, const std::atomic<int>* cancel) {
  std::FILE* spool = std::tmpfile();
  if (spool == nullptr) {
    failure = FailureFromErrno("standard input", errno);
    return nullptr;
  }
  std::vector<char> piece(ReadPiece);
  while (true) {
    const ssize_t got = ::read(STDIN_FILENO, piece.data(), piece.size());
    if (got < 0 && errno == EINTR && (cancel == nullptr || cancel->load() == 0)) continue;
    if (got < 0 || (got > 0 && std::fwrite(piece.data(), 1, static_cast<std::size_t>(got), spool) !=
                                   static_cast<std::size_t>(got))) {
      failure = FailureFromErrno(got < 0 ? "standard input" : "temporary copy of standard input", errno);
      std::fclose(spool);
      return nullptr;
    }
    if (got == 0) break;
  }
  if (std::fflush(spool) != 0) {
    failure = FailureFromErrno("temporary copy of standard input", errno);
    std::fclose(spool);
    return nullptr;
  }
  return spool;
}

struct SpoolCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};

// How a file that is no receiver's log begins: an SQLite database, its write-ahead log, or
// its rollback journal.
constexpr std::string_view SqliteHeader("SQLite format 3\0", 16);
constexpr std::string_view WalMagics[] = {std::string_view("\x37\x7f\x06\x82", 4),
                                          std::string_view("\x37\x7f\x06\x83", 4)};
constexpr std::string_view JournalMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
// A text log holds no NUL in this many bytes after its leading NULs (a log regrown after a
// copy-and-truncate starts with a run of them).
constexpr std::size_t TextProbe = 4096;

// Reads up to bytes.size() bytes at offset; fewer at the log's end.
std::optional<IoFailure> ReadAt(int fd, std::uint64_t offset, std::vector<char>& bytes,
                                const std::string& name) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailureFromErrno(name, errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return std::nullopt;
}

// Whether the file is binary data rather than a receiver's log (or why it could not be read).
std::optional<IoFailure> RefuseBinary(int fd, std::uint64_t size, const std::string& name) {
  std::vector<char> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, 16)));
  if (auto failure = ReadAt(fd, 0, head, name)) return failure;
  const std::string_view start(head.data(), head.size());
  bool binary = start.starts_with(SqliteHeader) || start.starts_with(JournalMagic);
  for (const std::string_view magic : WalMagics) binary = binary || start.starts_with(magic);
  std::uint64_t offset = 0;
  std::vector<char> piece;
  while (!binary && offset < size) {
    piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, HashPiece)));
    if (auto failure = ReadAt(fd, offset, piece, name)) return failure;
    if (piece.empty()) break;
    const auto text = std::find_if(piece.begin(), piece.end(), [](char c) { return c != '\0'; });
    if (text == piece.end()) {
      offset += piece.size();
      continue;
    }
    offset += static_cast<std::uint64_t>(text - piece.begin());
    std::vector<char> probe(TextProbe);
    if (auto failure = ReadAt(fd, offset, probe, name)) return failure;
    binary = std::find(probe.begin(), probe.end(), '\0') != probe.end();
    break;
  }
  if (binary) return IoFailure{name, make_error_code(IoError::BinaryData)};
  return std::nullopt;
}

// Files a copy of a known log under its own path: it holds every reception the log holds, so
// that removing either leaves what the other still holds.
void AddCopyOfLog(ArchiveStore& store, const LogRow& known, const std::string& path) {
  LogRow copy = known;
  copy.Path = path;
  copy.FirstImport = copy.LastImport = Now();
  copy.FramesRead = copy.NewFrames = copy.NewReceptions = 0;
  copy.Rewritten = 0;
  copy.AsTyped = false;
  copy.Id = store.InsertLog(copy);
  store.CopyLinesOfLog(known.Id, copy.Id);
}

// The import itself, inside the caller's transaction.
std::variant<ImportResult, IoFailure> ImportWithin(ArchiveStore& store, LogSource& source,
                                                   const std::string& log, bool wholeStream,
                                                   const ImportOptions& options) {
  ImportResult result;
  result.Log = log;
  result.Path = wholeStream ? std::string(StandardInputLog) : AbsoluteLogPath(log);
  const std::optional<LogRow> earlier = store.FindLog(options.Station, result.Path);
  std::vector<std::uint64_t> prefixes;
  if (earlier && !wholeStream && earlier->Size <= source.Size()) prefixes.push_back(earlier->Size);
  PrefixHasher hasher(prefixes);
  source.ExpectReadings(0);
  if (auto failure = source.Read(0, hasher, store, options.Cancel)) return *failure;
  const ContentHash whole = hasher.Whole();
  const bool pathUnchanged = earlier && earlier->Size == source.Size() && earlier->Hash == whole;
  // A log whose own earlier bytes changed is read again below, even when it now equals another.
  if (const auto same = store.FindLogByContent(options.Station, source.Size(), whole);
      same && (!earlier || pathUnchanged)) {
    result.Unchanged = true;
    result.SameAs = pathUnchanged ? result.Path : same->Path;
    if (!earlier) {
      AddCopyOfLog(store, *same, result.Path);
      result.LogAdded = true;
    }
    return result;
  }

  const UtcNanos now = Now();
  LogRow row;
  if (earlier && !prefixes.empty() && hasher.At(earlier->Size) == earlier->Hash) {
    row = *earlier;
    result.Resumed = true;
  } else if (earlier) {
    // Its earlier bytes changed (emptied and written anew, edited): read again whole. What it
    // held before stays; what it holds again is known to the archive already.
    row = *earlier;
    row.Read = {};
    row.TimelessBoot = 0;
    row.TimelessLast.reset();
    if (!wholeStream) {
      ++row.Rewritten;
      result.Rewritten = true;
    }
  } else {
    row.Station = options.Station;
    row.Path = result.Path;
    row.FirstImport = now;
    row.Id = store.InsertLog(row);
  }

  source.ExpectReadings(row.Read.Offset);
  const StationId station = store.Station(options.Station);
  const std::optional<ForwardingRow> forwarding = store.Forwarding(station);
  const std::uint64_t linesBefore = row.Read.Lines;
  BootKeeper boots(store);
  const std::unique_ptr<CopyFiling> filing = store.FileCopies(source.Size() - row.Read.Offset);
  FrameImporter importer(*filing, boots, options, result, store, row, station,
                         wholeStream ? FrameImporter::LastLine::Final : FrameImporter::LastLine::MayGrow);
  FrameLineReader reader(importer, row.Read);
  reader.PassOverLinesLongerThan(LongestFrameLine);
  ReaderFeed feed(reader);
  if (auto failure = source.Read(row.Read.Offset, feed, store, options.Cancel)) return *failure;
  if (wholeStream) {
    reader.Finish();
  } else {
    // A log may grow: what its last line holds so far is filed, and read again next time.
    result.WaitingBytes = reader.CarriedBytes();
    reader.EndBeforeUnfinishedLine();
  }
  result.TooLong = reader.TooLong();
  const FilingCounts counts = filing->Finish();
  FrameFiler filer(store);
  boots.Finish(filer);
  // What the boots' changes filed again is counted with what the filing did.
  const FilingCounts moved = filer.Counts();
  const auto net = [](std::uint64_t filed, std::int64_t change) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(static_cast<std::int64_t>(filed) + change, 0));
  };
  result.NewFrames = net(counts.NewFrames, filer.FramesNet());
  result.NewReceptions = net(counts.NewReceptions, filer.ReceptionsNet());
  result.CompletedFrames = counts.CompletedFrames + moved.CompletedFrames;
  result.NewConflicts = counts.NewConflicts + moved.NewConflicts;
  std::map<BootId, std::string> opened;
  for (const BootId id : boots.Opened()) {
    const BootRow* boot = boots.Row(id);
    if (boot == nullptr || boots.TargetOf(id) != id) continue;
    result.BootsOpened.push_back({id, boot->Name, boot->Timeless});
    if (!boot->Timeless) opened[id] = options.Station;
  }
  result.ClockSuspects = FindClockSuspects(store, opened);

  if (forwarding && forwarding->Enabled) {
    // What this import filed anew, from its complete lines: a last line that may grow is
    // queued once the import that finds it whole has read it.
    QueueSelection selection;
    selection.Station = station;
    selection.Log = row.Id;
    selection.FromLine = linesBefore;
    selection.ToLine = reader.Position().Lines;
    selection.After = forwarding->QueueAfter;
    store.QueueReceptions(selection, now);
  }

  row.Size = source.Size();
  row.Hash = whole;
  row.Read = reader.Position();
  row.LastImport = now;
  row.FramesRead += result.FramesRead;
  row.NewFrames += result.NewFrames;
  row.NewReceptions += result.NewReceptions;
  store.UpdateLog(row);
  return result;
}

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() < 19 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The logs a remove names: by id, or by path (of one station, and as an older version kept
// it where it kept it as typed).
std::vector<LogRow> NamedLogs(ArchiveStore& store, const RemoveRequest& request) {
  std::vector<LogRow> logs;
  if (AllDigits(request.Log)) {
    if (auto log = store.LogById(std::stoll(request.Log))) logs.push_back(std::move(*log));
    return logs;
  }
  const std::string path = AbsoluteLogPath(request.Log);
  auto add = [&](std::vector<LogRow> found, bool asTypedOnly) {
    for (LogRow& log : found) {
      if (log.Station != request.Station || (asTypedOnly && !log.AsTyped)) continue;
      const bool known =
          std::any_of(logs.begin(), logs.end(), [&](const LogRow& l) { return l.Id == log.Id; });
      if (!known) logs.push_back(std::move(log));
    }
  };
  add(store.FindLogsByPath(path), false);
  if (request.Log != path) add(store.FindLogsByPath(request.Log), true);
  return logs;
}

// The decoded values of a frame's copies, merged as the frame carries them.
TelemetryRecord MergedCopies(FrameKind kind, const std::vector<CopyRow>& copies,
                             std::vector<TelemetryRecord>& records) {
  records.clear();
  for (const CopyRow& copy : copies) {
    records.emplace_back();
    DecodeCopy(kind, copy.Text, copy.Blanks, records.back());
    records.back().RawText.clear();
  }
  std::vector<CopyValues> values;
  for (std::size_t i = 0; i < copies.size(); ++i) values.push_back({copies[i].Text, &records[i]});
  TelemetryRecord merged;
  for (const auto& group : GroupCopies(values)) {
    for (const std::size_t i : group) MergeInto(merged, records[i]);
  }
  return merged;
}

// A copy whose mission time changed with a new decoding: each of its receptions is filed
// again, its boot decided anew (finally by the replay from the earliest of them).
void RefileCopy(ArchiveStore& store, BootKeeper& boots, FrameFiler& filer, CopyId id,
                std::optional<UtcNanos>& earliest) {
  const std::optional<CopyRow> copy = store.CopyById(id);
  if (!copy) return;
  const std::optional<SlotFrame> frame = store.FrameWithCopies(copy->Frame);
  if (!frame) return;
  TelemetryRecord record;
  DecodeCopy(frame->Frame.Kind, copy->Text, copy->Blanks, record);
  for (ReceptionRow reception : store.ReceptionsOfCopy(id)) {
    if (reception.Cluster != 0) boots.MayBeEmpty(reception.Cluster);
    if (!record.Has(0)) {
      reception.Cluster = 0;
      reception.Role = ReceptionRole::Untimed;
      reception.Offset.reset();
      reception.Running.reset();
      filer.Refile(reception, 0);
      continue;
    }
    BootDecision decision;
    if (reception.Time) {
      decision = boots.Decide(reception.Station, {}, *reception.Time, record.Value[0]);
      if (!earliest || *reception.Time < *earliest) earliest = reception.Time;
    } else if (const auto line = store.FirstLineOf(reception.Id)) {
      std::optional<LogRow> log = store.LogById(line->Log);
      if (!log) continue;
      decision = boots.DecideTimeless(*log, record.Value[0]);
      store.UpdateLog(*log);
    }
    reception.Cluster = decision.Cluster;
    reception.Role = decision.Role;
    reception.Offset = decision.Offset;
    reception.Running = decision.Running;
    filer.Refile(reception, boots.TargetOf(decision.Cluster));
  }
}

}  // namespace

std::string AbsoluteLogPath(const std::string& path) {
  if (path == StandardInputLog || path.empty()) return path;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  std::filesystem::path kept;
  for (const std::filesystem::path& part : absolute) {
    if (part == "." || part.empty()) continue;
    kept /= part;
  }
  return kept.string();
}

ImportOutcome ImportLog(ArchiveStore& store, const std::string& log, const ImportOptions& options) {
  ImportOutcome outcome;
  const bool standardInput = log == StandardInputLog;
  std::optional<IoFailure> failure;
  std::unique_ptr<std::FILE, SpoolCloser> spool;
  OpenedLog opened;
  int fd = -1;
  if (standardInput) {
    spool.reset(SpoolStandardInput(failure, options.Cancel));
    if (spool) fd = ::fileno(spool.get());
  } else {
    opened = OpenLog(log);
    failure = opened.Failure;
    fd = opened.File.Get();
  }
  if (fd < 0) {
    outcome.LogFailure = failure;
    return outcome;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    outcome.LogFailure = FailureFromErrno(log, errno);
    return outcome;
  }
  if (auto binary = RefuseBinary(fd, static_cast<std::uint64_t>(info.st_size), log)) {
    outcome.LogFailure = std::move(*binary);
    return outcome;
  }
  LogSource source(fd, standardInput ? std::string("standard input") : log,
                   static_cast<std::uint64_t>(info.st_size), options.Progress);
  return WithRetries(store, options.Cancel, [&] {
    ImportOutcome attempt;
    // Another attempt reads the log again from its start.
    if (options.Progress != nullptr) options.Progress->Done = 0;
    Transaction import = store.BeginImport(options.Station);
    try {
      auto imported = ImportWithin(store, source, log, standardInput, options);
      if (auto* readFailure = std::get_if<IoFailure>(&imported)) {
        attempt.LogFailure = *readFailure;
        return attempt;
      }
      attempt.Result = std::get<ImportResult>(std::move(imported));
      // An unchanged log wrote nothing worth keeping.
      if (!attempt.Result->Unchanged || attempt.Result->LogAdded) import.Commit();
    } catch (const std::bad_alloc&) {
      attempt.LogFailure = FailureFromErrno(log, ENOMEM);
    }
    return attempt;
  });
}

RemoveResult RemoveLogs(ArchiveStore& store, const RemoveRequest& request) {
  return InOneTransaction(store, nullptr, [&] {
    RemoveResult result;
    result.Logs = NamedLogs(store, request);
    if (result.Logs.size() > 1 && !request.All) {
      result.Refused = true;
      return result;
    }
    FrameFiler filer(store);
    BootKeeper boots(store);
    std::optional<UtcNanos> earliest;
    for (const LogRow& log : result.Logs) {
      result.ReceptionsUnqueued += store.UnqueueLog(log.Id);
      std::vector<ReceptionId> held = store.DeleteLinesOf(log.Id);
      result.LinesRemoved += held.size();
      std::sort(held.begin(), held.end());
      held.erase(std::unique(held.begin(), held.end()), held.end());
      for (const ReceptionId id : held) {
        if (store.LineCount(id) > 0) continue;
        const std::optional<ReceptionRow> reception = store.Reception(id);
        if (!reception) continue;
        if (const auto copy = store.CopyById(reception->Copy)) filer.Touch(copy->Frame);
        store.DeleteReception(id);
        ++result.ReceptionsRemoved;
        if (reception->Cluster != 0) boots.MayBeEmpty(reception->Cluster);
        if (reception->Role == ReceptionRole::Member && reception->Time &&
            (!earliest || *reception->Time < *earliest)) {
          earliest = reception->Time;
        }
      }
      store.DeleteLog(log.Id);
    }
    filer.SettleTouched();
    if (earliest) {
      boots.ReplayFrom(*earliest, filer);
    } else {
      boots.Settle(filer);
    }
    result.FramesRemoved = filer.FramesDeleted();
    return result;
  });
}

RedecodeResult RedecodeFrames(ArchiveStore& store, const std::atomic<int>* cancel) {
  return InOneTransaction(store, cancel, [&] {
    RedecodeResult result;
    FrameFiler filer(store);
    BootKeeper boots(store);
    std::vector<TelemetryRecord> records;
    std::vector<CopyId> moved;  // copies whose mission time is no longer their frame's
    for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
      const int firstChannel = FirstChannelOf(kind);
      const int values = EndChannelOf(kind) - firstChannel;
      store.ForEachFrameOfKind(kind, [&](const SlotFrame& held) {
        StopIfCancelled(store, cancel);
        ++result.FramesDecoded;
        result.CopiesDecoded += held.Copies.size();
        const TelemetryRecord decoded = MergedCopies(kind, held.Copies, records);
        const TelemetryRecord& stored = held.Frame.Record;
        for (std::size_t i = 0; i < held.Copies.size(); ++i) {
          const bool sameTime = records[i].Has(0) == stored.Has(0) &&
                                (!stored.Has(0) || SameBits(records[i].Value[0], stored.Value[0]));
          if (!sameTime) moved.push_back(held.Copies[i].Id);
        }
        bool changed = false;
        for (int i = 0; i < ValueCount; ++i) {
          const auto index = static_cast<std::size_t>(i);
          const bool had = stored.Has(index);
          const bool has = decoded.Has(index);
          if (had == has && (!has || SameBits(stored.Value[index], decoded.Value[index]))) continue;
          changed = true;
          if (i < values) ++result.ChangesByChannel[static_cast<std::size_t>(firstChannel + i)];
        }
        if (!changed) return;
        ++result.FramesChanged;
        filer.Touch(held.Frame.Id);
      });
    }
    std::optional<UtcNanos> earliest;
    for (const CopyId id : moved) RefileCopy(store, boots, filer, id, earliest);
    filer.SettleTouched();
    if (earliest) {
      boots.ReplayFrom(*earliest, filer);
    } else {
      boots.Settle(filer);
    }
    return result;
  });
}

std::string JoinBoots(ArchiveStore& store, BootId keep, BootId joined) {
  return InOneTransaction(store, nullptr, [&] {
    FrameFiler filer(store);
    BootKeeper boots(store);
    return boots.Join(keep, joined, filer);
  });
}

std::string SplitBoot(ArchiveStore& store, UtcNanos at, BootId& made) {
  return InOneTransaction(store, nullptr, [&] {
    FrameFiler filer(store);
    BootKeeper boots(store);
    std::string why;
    if (const auto id = boots.Split(at, filer, why)) made = *id;
    return why;
  });
}

}  // namespace teska::archive
