// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ingest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/atomic_file.h"
#include "core/freed_memory.h"
#include "core/keyword_scan.h"
#include "core/open_log.h"
#include "core/parser.h"

namespace teska {
namespace {

constexpr std::size_t BlockSize = 1 << 20;

// A frame beyond a full table is only tallied. When that holds for every frame of
// the line, tallies them and returns true, so that the line need not be decoded.
bool TallyFramesOfFullTables(LoadState& state, const KeywordLine& line) {
  if ((line.HasSyst && !state.SystRecords.Full()) || (line.HasMems && !state.MemsRecords.Full()))
    return false;
  if (line.HasSyst) state.SystRecords.Append();
  if (line.HasMems) state.MemsRecords.Append();
  return true;
}

// Hands the frames of one line, just taken into the tables or tallied beyond them, to a
// watcher: a stored frame as stored, the values it wants of one beyond the table decoded
// into beyond.
class LineWatch {
 public:
  LineWatch(FrameWatcher& watcher, TelemetryRecord& beyond) : watcher_(watcher), beyond_(beyond) {}

  // upperCased: the line went through the parser, which upper-cased it in place; end: how
  // the line ended, which decides what of its last token may be trusted.
  void Show(const LoadState& state, const KeywordLine& line, std::span<char> text,
            const std::array<std::int16_t, 2>& storedBefore, bool upperCased, LineEnding end) {
    bool upper = upperCased;
    for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
      if (!(kind == FrameKind::Syst ? line.HasSyst : line.HasMems)) continue;
      const RecordTable& table = state.Records(kind);
      const std::int64_t number = table.Count() + table.Dropped();
      if (table.Count() > storedBefore[KindIndex(kind)]) {
        watcher_.Take(kind, table(table.Count()), number);
        continue;
      }
      const std::bitset<ValueCount> wanted = watcher_.Wanted(kind);
      if (wanted.none()) continue;
      if (!upper) UpperCaseAscii(text);
      upper = true;
      DecodeFrameValues(kind, std::string_view(text.data(), text.size()), wanted, beyond_, end);
      watcher_.Take(kind, beyond_, number);
    }
  }

 private:
  FrameWatcher& watcher_;
  TelemetryRecord& beyond_;
};

// Decodes each line the scan finds into the tables, and shows its frames to a watcher when
// there is one.
class KeywordLineDecoder final : public KeywordLineSink {
 public:
  KeywordLineDecoder(LoadState& state, char* data, LineEnding lastLine, std::optional<LineWatch> watch)
      : state_(state), data_(data), lastLine_(lastLine), watch_(watch) {}

  void Take(const KeywordLine& line) override {
    const std::span<char> text(data_ + line.Start, line.End - line.Start);
    const std::array<std::int16_t, 2> storedBefore{state_.SystCount(), state_.MemsCount()};
    const bool parsed = !TallyFramesOfFullTables(state_, line);
    if (parsed) ClassifyLineInPlace(state_, text, lastLine_);
    if (watch_) watch_->Show(state_, line, text, storedBefore, parsed, lastLine_);
  }

 private:
  LoadState& state_;
  char* data_;
  LineEnding lastLine_;
  std::optional<LineWatch> watch_;
};

// Hands every line of text[0, size) that holds a frame keyword to
// ClassifyLineInPlace. The text starts at a line start and ends at a line end or
// at the end of the input. Lines end at CR LF, CR or LF; lines without a keyword
// cannot hold a frame and are skipped unread, which keeps ingestion close to the
// speed of reading the file.
// Complete lines have their line end Written; an unfinished last line (one line, without
// a line end) has lastLine.
void ClassifyKeywordLines(LoadState& state, char* data, std::size_t size, LineEnding lastLine,
                          FrameWatcher* watcher, TelemetryRecord& beyond) {
  KeywordLineDecoder decoder(
      state, data, lastLine,
      watcher == nullptr ? std::nullopt : std::optional<LineWatch>(std::in_place, *watcher, beyond));
  ScanKeywordLines(std::string_view(data, size), decoder);
}

std::optional<IoFailure> ReadAll(LogDecoder& decoder, int fd, const std::string& path) {
  while (true) {
    const std::span<char> block = decoder.Reserve(BlockSize);
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return FailureFromErrno(path, errno);
    }
    if (got == 0) break;
    decoder.Commit(static_cast<std::size_t>(got));
  }
  decoder.Finish(LineEnding::Missing);
  return std::nullopt;
}

// Runs decode into scratch. A line that does not fit into memory is a failure of
// this load, never the end of the program.
template <typename Decode>
std::optional<IoFailure> DecodeGuarded(const std::string& path, Decode decode) {
  try {
    return decode();
  } catch (const std::bad_alloc&) {
    return FailureFromErrno(path, ENOMEM);
  }
}

std::optional<IoFailure> DecodeText(LoadState& scratch, std::string_view text) {
  LogDecoder decoder(scratch);
  decoder.Feed(text);
  decoder.Finish(LineEnding::Written);
  return std::nullopt;
}

std::optional<FileIdentity> RegularFileIdentity(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return IdentityOfDescriptor(fd);
}

// Makes the decoded tables the current load.
LoadOutcome AdoptLoad(LoadState& state, LoadState&& scratch, std::string reportPath,
                      std::optional<FileIdentity> logIdentity, ReportStart start) {
  LoadOutcome outcome;
  outcome.ReportFailure = StartLoad(state, std::move(reportPath), logIdentity, start);
  state.SystRecords = std::move(scratch.SystRecords);
  state.MemsRecords = std::move(scratch.MemsRecords);
  return outcome;
}

}  // namespace

std::string ReportBanner() {
  std::string banner(ProgramTitle);
  banner += "   decoded by the ground station software team\r\n";
  banner += std::string(61, '=') + "\r\n";
  banner += "\r\n";
  return banner;
}

LogDecoder::LogDecoder(LoadState& into) : state_(into) {}

LogDecoder::LogDecoder(LoadState& into, FrameWatcher& watcher) : state_(into), watcher_(&watcher) {}

LogDecoder::~LogDecoder() = default;

std::span<char> LogDecoder::Reserve(std::size_t size) {
  return lines_.Reserve(size);
}

void LogDecoder::Commit(std::size_t count) {
  lines_.Commit(count, [this](std::span<char> text) {
    ClassifyKeywordLines(state_, text.data(), text.size(), LineEnding::Written, watcher_, beyondTables_);
  });
}

void LogDecoder::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t piece = std::min(bytes.size(), BlockSize);
    std::memcpy(Reserve(piece).data(), bytes.data(), piece);
    Commit(piece);
    bytes.remove_prefix(piece);
  }
}

void LogDecoder::Finish(LineEnding lastLine) {
  const std::span<char> rest = lines_.Carried();
  if (!rest.empty())
    ClassifyKeywordLines(state_, rest.data(), rest.size(), lastLine, watcher_, beyondTables_);
  Discard();
}

void LogDecoder::Discard() {
  lines_.Release();
}

std::optional<IoFailure> StartLoad(LoadState& state, std::string reportPath,
                                   std::optional<FileIdentity> logIdentity, ReportStart start) {
  state.SystRecords.Clear();
  state.MemsRecords.Clear();
  ++state.LoadSerial;
  state.LogIdentity = logIdentity;
  state.ReportPath = std::move(reportPath);
  if (start == ReportStart::LeftToCaller) return std::nullopt;
  return ReplaceFileAtomically(state.ReportPath, ReportBanner(), state.LogIdentity);
}

LoadOutcome LoadLogFile(LoadState& state, const std::string& path) {
  OpenedLog log = OpenLog(path);
  if (!log.Opened()) return LoadOutcome{std::move(log.Failure), std::nullopt};
  return LoadLogDescriptor(state, log.File.Get(), path);
}

namespace {

// Reads fd to its end into a scratch load through decoder, then makes it the current load.
LoadOutcome ReadIntoLoad(LoadState& state, LoadState& scratch, LogDecoder& decoder, int fd,
                         const std::string& logPath, ReportStart start) {
  auto failure = DecodeGuarded(logPath, [&] { return ReadAll(decoder, fd, logPath); });
  if (failure) scratch = LoadState{};  // its records go back with the read buffers
  // A large log must not leave its longest line's worth of memory behind in the window.
  GiveBackFreedMemory();
  if (failure) return LoadOutcome{std::move(failure), std::nullopt};
  return AdoptLoad(state, std::move(scratch), DerivePath(logPath, ".info"), RegularFileIdentity(fd), start);
}

}  // namespace

LoadOutcome LoadLogDescriptor(LoadState& state, int fd, const std::string& logPath, ReportStart start) {
  LoadState scratch;
  LogDecoder decoder(scratch);
  return ReadIntoLoad(state, scratch, decoder, fd, logPath, start);
}

LoadOutcome LoadLogDescriptor(LoadState& state, int fd, const std::string& logPath, ReportStart start,
                              FrameWatcher& watcher) {
  LoadState scratch;
  LogDecoder decoder(scratch, watcher);
  return ReadIntoLoad(state, scratch, decoder, fd, logPath, start);
}

LoadOutcome IngestPastedText(LoadState& state, std::string_view text, const std::string& programDir) {
  const std::string logPath = programDir + "/temp.txt";
  LoadState scratch;
  if (auto failure = DecodeGuarded(logPath, [&] { return DecodeText(scratch, text); })) {
    return LoadOutcome{std::move(failure), std::nullopt};
  }
  state.LogPath = logPath;
  return AdoptLoad(state, std::move(scratch), programDir + "/temp.info", IdentityOfPath(logPath),
                   ReportStart::Banner);
}

}  // namespace teska
