// Turns a log file or pasted text into the current load.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"
#include "core/text_file.h"

namespace teska {

inline constexpr std::string_view ProgramTitle = "TESKA-5 (VORLAN) Telemetry Decoder";

// The banner that starts every load's report file, CR LF line ends.
std::string ReportBanner();

// Decodes log bytes that arrive in pieces split anywhere (inside a line, between
// the CR and LF of a line end, one byte at a time) exactly as the whole text would
// decode: complete lines are decoded as they arrive, the unfinished last line is
// carried until its end comes or Finish() is called. Frames go into the tables of
// the LoadState given at construction, which must outlive the decoder.
class LogDecoder {
 public:
  explicit LogDecoder(LoadState& into) : state_(into) {}

  // Decodes bytes, which may end anywhere.
  void Feed(std::string_view bytes);

  // The input has ended: decodes the carried unfinished line as a load does at
  // the end of a file. Feeding may start again after.
  void Finish();

  // Bytes of the unfinished last line held back so far.
  std::size_t CarriedBytes() const { return carried_.size(); }

 private:
  LoadState& state_;
  std::string carried_;
};

struct LoadOutcome {
  // The log could not be opened or read: nothing of the load changed.
  std::optional<IoFailure> LogFailure;
  // The report banner could not be written: the frames were still decoded.
  std::optional<IoFailure> ReportFailure;

  bool Loaded() const { return !LogFailure.has_value(); }
};

// Reads the log at path as a stream (memory stays bounded by the longest line) and,
// once it has been read whole, makes it the current load: ReportPath, banner,
// tables. On a failure to open or read it, state stays exactly as it was.
// The caller keeps LogPath.
LoadOutcome LoadLogFile(LoadState& state, const std::string& path);

// Makes text the current load, with temp.txt and temp.info in programDir standing
// for the log and the report.
LoadOutcome IngestPastedText(LoadState& state, std::string_view text, const std::string& programDir);

}  // namespace teska
