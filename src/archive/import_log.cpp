// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/import_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <variant>

#define XXH_STATIC_LINKING_ONLY  // XXH3_state_t on the stack
#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h>
#endif

#include "archive/archive_error.h"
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

void StopIfCancelled(const ArchiveStore& store, const std::atomic<int>* cancel) {
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed) != 0) {
    throw ArchiveFailure(store.Name(), ArchiveError::Interrupted);
  }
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

// Decodes every frame of the lines it is given and hands each copy on for filing.
class FrameImporter final : public FrameLineSink {
 public:
  // A log that may grow gets its last line again, whole, from a later import.
  enum class LastLine { Final, MayGrow };

  FrameImporter(CopyFiling& filing, const ImportOptions& options, ImportResult& result,
                const ArchiveStore& store, LastLine lastLine)
      : filing_(filing), options_(options), result_(result), store_(store), lastLine_(lastLine) {}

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
    copy.Line = number;
    copy.Time = time;
    copy.Text = FrameIdentityText(record_.RawText, copy.TrailingBlanks);
    copy.Record = &record_;
    ++result_.FramesRead;
    filing_.Add(copy);
  }

  CopyFiling& filing_;
  const ImportOptions& options_;
  ImportResult& result_;
  const ArchiveStore& store_;
  LastLine lastLine_;
  TelemetryRecord record_;  // reused, so that its text keeps its memory
};

// Standard input copied into an unnamed temporary file, so that it can be hashed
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

// The import itself, inside the caller's transaction.
std::variant<ImportResult, IoFailure> ImportWithin(ArchiveStore& store, LogSource& source,
                                                   const std::string& log, bool wholeStream,
                                                   const ImportOptions& options) {
  ImportResult result;
  result.Log = log;
  std::vector<LogRow> earlier;
  if (!wholeStream) earlier = store.FindLogsByPath(options.Station, log);
  std::vector<std::uint64_t> prefixes;
  for (const LogRow& row : earlier) {
    if (row.Size <= source.Size()) prefixes.push_back(row.Size);
  }
  PrefixHasher hasher(prefixes);
  source.ExpectReadings(0);
  if (auto failure = source.Read(0, hasher, store, options.Cancel)) return *failure;
  const ContentHash whole = hasher.Whole();
  if (const auto same = store.FindLogByContent(options.Station, source.Size(), whole)) {
    result.Unchanged = true;
    result.SameAs = same->Path;
    return result;
  }

  const UtcNanos now = Now();
  LogRow row;
  const auto grown = std::find_if(earlier.rbegin(), earlier.rend(), [&](const LogRow& before) {
    return before.Size <= source.Size() && hasher.At(before.Size) == before.Hash;
  });
  if (grown != earlier.rend()) {
    row = *grown;
    result.Resumed = true;
  } else {
    row.Station = options.Station;
    row.Path = log;
    row.FirstImport = now;
    row.Id = store.InsertLog(row);
  }

  source.ExpectReadings(row.Read.Offset);
  const std::unique_ptr<CopyFiling> filing = store.FileCopies(row.Id, source.Size() - row.Read.Offset);
  FrameImporter importer(*filing, options, result, store,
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
  result.NewFrames = counts.NewFrames;
  result.NewReceptions = counts.NewReceptions;
  result.CompletedFrames = counts.CompletedFrames;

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

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Settles a frame whose receptions changed: gone with its last reception, or cut
// back to the longest copy still received, or given the earliest time left.
bool SettleFrame(ArchiveStore& store, FrameId id) {
  const std::vector<Reception> receptions = store.ReceptionsOf(id);
  if (receptions.empty()) {
    store.DeleteFrame(id);
    return true;
  }
  std::optional<StoredFrame> frame = store.Frame(id);
  if (!frame) return false;
  std::uint32_t longest = 0;
  frame->FirstReception.reset();
  for (const Reception& r : receptions) {
    longest = std::max(longest, r.Length);
    if (r.Time && (!frame->FirstReception || *r.Time < *frame->FirstReception))
      frame->FirstReception = r.Time;
  }
  if (longest < frame->Text.size()) {
    frame->Text.resize(longest);
    frame->TrailingBlanks = 0;
    DecodeFrame(frame->Kind, frame->Text, frame->Record);
    frame->Record.RawText = frame->Text;
    // Cut back, it may now be a cut copy of another whole frame.
    if (const auto time = frame->MissionTime()) {
      for (const FrameText& other : store.FramesAt(frame->Kind, *time)) {
        if (other.Id != id && StartsWith(other.Text, frame->Text)) {
          store.MoveReceptions(id, other.Id);
          store.DeleteFrame(id);
          if (frame->FirstReception) store.NoteReceptionTime(other.Id, *frame->FirstReception);
          return true;
        }
      }
    }
  }
  store.UpdateFrame(*frame);
  return false;
}

// How often a write is tried while other stations' imports get in its way.
constexpr int WriteAttempts = 10;

// Runs a write transaction, again from its start when the database gave it up for
// another's sake (a deadlock, or another import filing the same frame first): such a
// transaction was rolled back whole, so trying again is safe. Only a shared server
// gives writes up this way.
template <typename Attempt>
auto WithRetries(const ArchiveStore& store, const std::atomic<int>* cancel, Attempt&& attempt) {
  std::minstd_rand random(std::random_device{}());
  for (int tried = 1;; ++tried) {
    try {
      return attempt();
    } catch (const ArchiveFailure& failure) {
      if (failure.Code() != ArchiveError::Conflict) throw;
      if (tried == WriteAttempts) {
        throw ArchiveFailure(
            failure.Name(), ArchiveError::Conflict,
            "gave up after " + std::to_string(tried) + " attempts; the last: " + failure.Detail());
      }
      StopIfCancelled(store, cancel);
      // Apart at random, so that the ones that met do not meet again.
      std::uniform_int_distribution<int> pause(10, 50 * tried);
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
      StopIfCancelled(store, cancel);
    }
  }
}

template <typename Work>
auto InOneTransaction(ArchiveStore& store, const std::atomic<int>* cancel, Work&& work) {
  return WithRetries(store, cancel, [&] {
    Transaction write = store.BeginWrite();
    auto result = work();
    write.Commit();
    return result;
  });
}

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

std::string_view FrameIdentityText(std::string_view rawText, int& blanks) {
  const std::size_t end = rawText.find_last_not_of(' ');
  const std::size_t kept = end == std::string_view::npos ? 0 : end + 1;
  blanks = static_cast<int>(std::min<std::size_t>(rawText.size() - kept, INT32_MAX));
  return rawText.substr(0, kept);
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
      if (!attempt.Result->Unchanged) import.Commit();
    } catch (const std::bad_alloc&) {
      attempt.LogFailure = FailureFromErrno(log, ENOMEM);
    }
    return attempt;
  });
}

std::optional<RemoveResult> RemoveLog(ArchiveStore& store, const std::string& log,
                                      const std::optional<std::string>& station) {
  return InOneTransaction(store, nullptr, [&]() -> std::optional<RemoveResult> {
    const std::vector<LogRow> logs =
        station ? store.FindLogsByPath(*station, log) : store.FindLogsByPathAnyStation(log);
    if (logs.empty()) return std::nullopt;
    RemoveResult result;
    result.Log = log;
    std::set<FrameId> touched;
    for (const LogRow& row : logs) {
      const std::vector<FrameId> frames = store.DeleteLog(row.Id);
      result.ReceptionsRemoved += frames.size();
      touched.insert(frames.begin(), frames.end());
      ++result.LogsRemoved;
    }
    for (const FrameId id : touched) {
      if (SettleFrame(store, id)) ++result.FramesRemoved;
    }
    return result;
  });
}

RedecodeResult RedecodeFrames(ArchiveStore& store, const std::atomic<int>* cancel) {
  return InOneTransaction(store, cancel, [&] {
    RedecodeResult result;
    TelemetryRecord decoded;
    for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
      const int firstChannel = kind == FrameKind::Syst ? 0 : FirstMemsChannel;
      const int values = kind == FrameKind::Syst ? FirstMemsChannel : ChannelCount - FirstMemsChannel;
      store.ForEachFrameOfKind(kind, [&](const StoredFrame& frame) {
        StopIfCancelled(store, cancel);
        ++result.FramesDecoded;
        DecodeFrame(kind, frame.Text + std::string(static_cast<std::size_t>(frame.TrailingBlanks), ' '),
                    decoded);
        bool changed = false;
        for (int i = 0; i < ValueCount; ++i) {
          const auto index = static_cast<std::size_t>(i);
          const bool had = frame.Record.Has(index);
          const bool has = decoded.Has(index);
          if (had == has && (!has || SameBits(frame.Record.Value[index], decoded.Value[index]))) continue;
          changed = true;
          if (i < values) ++result.ChangesByChannel[static_cast<std::size_t>(firstChannel + i)];
        }
        if (!changed) return;
        ++result.FramesChanged;
        StoredFrame updated = frame;
        updated.Record.Value = decoded.Value;
        updated.Record.Present = decoded.Present;
        store.UpdateFrame(updated);
      });
    }
    return result;
  });
}

}  // namespace teska::archive
