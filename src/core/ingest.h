// SPDX-License-Identifier: GPL-3.0-or-later
// Turns a log file, a stream of log bytes or pasted text into the current load.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/atomic_file.h"
#include "core/io_failure.h"
#include "core/line_buffer.h"
#include "core/parser.h"
#include "core/records.h"

namespace teska {

inline constexpr std::string_view ProgramTitle = "TESKA-5 (VORLAN) Telemetry Decoder";

// The banner that starts every load's report file, CR LF line ends.
std::string ReportBanner();

// Sees every frame a load decodes, in the log's order, those beyond the full tables too:
// for a reader that counts over a whole log (its limits) while the tables keep only the
// first RecordCapacity frames of each kind. A frame the tables keep is handed on as
// stored; of one beyond them only the values the watcher wants are decoded, for it alone,
// so that a load without a watcher costs what it always did.
class FrameWatcher {
 public:
  // The values of kind's frames beyond the tables to decode; none: such frames are not
  // decoded or handed on at all.
  virtual std::bitset<ValueCount> Wanted(FrameKind kind) const = 0;
  // Frame number (from 1, counted on beyond the table) of its kind, as the parser decodes
  // it. A frame beyond the tables carries only the values wanted, and no RawText.
  virtual void Take(FrameKind kind, const TelemetryRecord& record, std::int64_t number) = 0;

 protected:
  ~FrameWatcher() = default;
};

// Decodes log bytes that arrive in pieces split anywhere (inside a line, between
// the CR and LF of a line end, one byte at a time) exactly as the whole text would
// decode: complete lines are decoded as they arrive, the unfinished last line is
// carried until its end comes or Finish() is called. Frames go into the tables of
// the LoadState given at construction, which must outlive the decoder. Memory
// stays bounded by the longest line plus one block.
//
// Feed, Reserve/Commit and Finish throw std::bad_alloc when a line does not fit
// into memory; the tables then hold the frames decoded so far.
class LogDecoder {
 public:
  explicit LogDecoder(LoadState& into);
  // The same, handing every frame to watcher as well, which must outlive the decoder.
  LogDecoder(LoadState& into, FrameWatcher& watcher);
  ~LogDecoder();
  LogDecoder(const LogDecoder&) = delete;
  LogDecoder& operator=(const LogDecoder&) = delete;

  // Decodes bytes, which may end anywhere.
  void Feed(std::string_view bytes);

  // For a reader that reads straight into the decoder: room for up to size bytes
  // after the carried part; Commit(count) then decodes the first count of them.
  std::span<char> Reserve(std::size_t size);
  void Commit(std::size_t count);

  // The input has ended: decodes the carried unfinished line, whose line end is
  // Missing (the end of a log read to its end, which may have been cut inside its last
  // token) or Written (pasted text, which ends where the person chose), and gives its
  // memory back. Feeding may start again after.
  void Finish(LineEnding lastLine);

  // Drops the carried unfinished line undecoded (its file was replaced) and gives
  // its memory back.
  void Discard();

  // Bytes of the unfinished last line held back so far.
  std::size_t CarriedBytes() const { return lines_.CarriedBytes(); }

 private:
  LoadState& state_;
  FrameWatcher* watcher_ = nullptr;
  TelemetryRecord beyondTables_;  // a frame decoded for the watcher alone, its memory kept
  LineBuffer lines_;
};

struct [[nodiscard]] LoadOutcome {
  // The log could not be opened or read, or did not fit into memory: nothing of
  // the load changed.
  std::optional<IoFailure> LogFailure;
  // The report banner could not be written: the frames were still decoded.
  std::optional<IoFailure> ReportFailure;

  bool Loaded() const { return !LogFailure.has_value(); }
};

// Whether a load starts its report with the banner, or leaves the report to a caller
// that writes it once, in its final form (the command-line decoder).
enum class ReportStart { Banner, LeftToCaller };

// Makes a new load current in state, before its frames go into the tables: both tables
// emptied, the report named reportPath and, unless start leaves it to the caller, begun
// with the banner, and the log's identity kept so that no output ever replaces the log.
// Every load starts here, read whole or followed. The banner's failure, if any; the
// load starts either way.
[[nodiscard]] std::optional<IoFailure> StartLoad(LoadState& state, std::string reportPath,
                                                 std::optional<FileIdentity> logIdentity, ReportStart start);

// Reads the log at path as a stream (memory stays bounded by the longest line) and,
// once it has been read whole, makes it the current load (a last line without a line end
// loses its last token, which may have been cut): ReportPath, LogIdentity,
// banner, tables. Only a regular file is read; a FIFO, socket, device or folder is
// refused at once (IoError::NotARegularFile) without blocking. On any failure to
// open or read it, state stays exactly as it was. The caller keeps LogPath.
LoadOutcome LoadLogFile(LoadState& state, const std::string& path);

// The same for a descriptor the caller has opened (standard input, a pipe): reads
// it to its end, blocking as the descriptor does, and does not close it. logPath
// names the log for ReportPath and for messages.
LoadOutcome LoadLogDescriptor(LoadState& state, int fd, const std::string& logPath,
                              ReportStart start = ReportStart::Banner);

// The same, every frame of the log handed to watcher as it is read, in the log's order.
// The watcher sees the frames of a log that then fails too: its caller judges them by the
// outcome.
LoadOutcome LoadLogDescriptor(LoadState& state, int fd, const std::string& logPath, ReportStart start,
                              FrameWatcher& watcher);

// Makes text the current load, with temp.txt and temp.info in programDir standing
// for the log and the report. Its last line counts as it stands, line end or not.
LoadOutcome IngestPastedText(LoadState& state, std::string_view text, const std::string& programDir);

}  // namespace teska
