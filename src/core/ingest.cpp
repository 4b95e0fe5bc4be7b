#include "core/ingest.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "core/keyword_scan.h"
#include "core/parser.h"

namespace teska {
namespace {

constexpr std::size_t BlockSize = 1 << 20;

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// Start of the line that holds text[at]; lineStart is a known earlier line start.
std::size_t LineStart(std::string_view text, std::size_t lineStart, std::size_t at) {
  while (at > lineStart && !IsLineEnd(text[at - 1])) --at;
  return at;
}

// End of the line that holds text[at]. Searches a window at a time, so that a text
// with only one kind of line end never makes memchr run far past the line.
std::size_t LineEnd(std::string_view text, std::size_t at) {
  constexpr std::size_t Window = 512;
  while (at < text.size()) {
    const std::size_t length = std::min(Window, text.size() - at);
    const char* window = text.data() + at;
    const void* lf = std::memchr(window, '\n', length);
    const std::size_t limit =
        lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - window) : length;
    const void* cr = std::memchr(window, '\r', limit);
    if (cr != nullptr) return at + static_cast<std::size_t>(static_cast<const char*>(cr) - window);
    if (lf != nullptr) return at + limit;
    at += length;
  }
  return text.size();
}

// A frame beyond a full table is only tallied. When that holds for every frame of
// the line (firstHit: where its first keyword is), tallies them and returns true,
// so that the line need not be decoded.
bool TallyFramesOfFullTables(LoadState& state, std::string_view line, std::size_t firstHit) {
  if (!state.SystRecords.Full() && !state.MemsRecords.Full()) return false;
  bool hasSyst = false;
  bool hasMems = false;
  for (std::size_t at = firstHit; at != std::string_view::npos; at = FindKeyword(line, at + 1)) {
    ((line[at] | 0x20) == 's' ? hasSyst : hasMems) = true;
  }
  if ((hasSyst && !state.SystRecords.Full()) || (hasMems && !state.MemsRecords.Full())) return false;
  if (hasSyst) state.SystRecords.Append();
  if (hasMems) state.MemsRecords.Append();
  return true;
}

// Hands every line of text that holds a frame keyword to ClassifyLine. text starts
// at a line start and ends at a line end or at the end of the input. Lines end at
// CR LF, CR or LF; lines without a keyword cannot hold a frame and are skipped
// unread, which keeps ingestion close to the speed of reading the file.
void ClassifyKeywordLines(LoadState& state, std::string_view text) {
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = FindKeyword(text, pos);
    if (hit == std::string_view::npos) return;
    const std::size_t start = LineStart(text, pos, hit);
    const std::size_t end = LineEnd(text, hit);
    const std::string_view line = text.substr(start, end - start);
    if (!TallyFramesOfFullTables(state, line, hit - start)) ClassifyLine(state, line);
    pos = end;
  }
}

// End of the last complete line in text, 0 when there is none. The first carried
// bytes are the start of an unfinished line and hold no line end, so they are not
// searched again: a very long line costs one pass, not one per block.
std::size_t EndOfLastLine(std::string_view text, std::size_t carried) {
  for (std::size_t i = text.size(); i > carried; --i) {
    if (IsLineEnd(text[i - 1])) return i;
  }
  return 0;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The reader's buffer: a block after the carried part of the unfinished line.
// Left uninitialised, so that a small log touches only the memory it fills.
class BlockBuffer {
 public:
  char* Data() { return data_.get(); }

  // Makes room for a block after the first carried bytes, which are kept.
  char* BlockAfter(std::size_t carried) {
    if (carried + BlockSize > capacity_) {
      const std::size_t capacity = std::max(2 * capacity_, carried + BlockSize);
      auto grown = std::make_unique_for_overwrite<char[]>(capacity);
      if (carried > 0) std::memcpy(grown.get(), data_.get(), carried);
      data_ = std::move(grown);
      capacity_ = capacity;
    }
    return data_.get() + carried;
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
};

// Reads the file block by block into scratch; only the unfinished last line is
// carried from one block to the next, so memory stays bounded by the longest line.
std::optional<IoFailure> DecodeFile(LoadState& scratch, const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return IoFailure{path, std::generic_category().message(errno)};
  std::setvbuf(file.get(), nullptr, _IONBF, 0);

  BlockBuffer buffer;
  std::size_t carried = 0;
  while (true) {
    const std::size_t got = std::fread(buffer.BlockAfter(carried), 1, BlockSize, file.get());
    if (std::ferror(file.get())) return IoFailure{path, std::generic_category().message(errno)};
    const std::string_view text(buffer.Data(), carried + got);
    if (got == 0) {
      ClassifyKeywordLines(scratch, text);
      return std::nullopt;
    }
    const std::size_t complete = EndOfLastLine(text, carried);
    ClassifyKeywordLines(scratch, text.substr(0, complete));
    carried = text.size() - complete;
    std::memmove(buffer.Data(), buffer.Data() + complete, carried);
  }
}

void AdoptTables(LoadState& state, LoadState&& scratch) {
  state.SystRecords = std::move(scratch.SystRecords);
  state.MemsRecords = std::move(scratch.MemsRecords);
  state.CurrentLine = std::move(scratch.CurrentLine);
  state.LineTokens = std::move(scratch.LineTokens);
}

}  // namespace

void LogDecoder::Feed(std::string_view bytes) {
  std::size_t from = 0;
  if (!carried_.empty()) {
    // Only the line the carried part belongs to needs joining; the rest is decoded in place.
    const auto end = std::find_if(bytes.begin(), bytes.end(), IsLineEnd);
    from = static_cast<std::size_t>(end - bytes.begin());
    carried_.append(bytes.substr(0, from));
    if (from == bytes.size()) return;
    ClassifyKeywordLines(state_, carried_);
    carried_.clear();
  }
  const std::string_view rest = bytes.substr(from);
  const std::size_t complete = EndOfLastLine(rest, 0);
  ClassifyKeywordLines(state_, rest.substr(0, complete));
  carried_.assign(rest.substr(complete));
}

void LogDecoder::Finish() {
  ClassifyKeywordLines(state_, carried_);
  carried_.clear();
}

std::string ReportBanner() {
  std::string banner(ProgramTitle);
  banner += "   decoded by the ground station software team\r\n";
  banner += std::string(61, '=') + "\r\n";
  banner += "\r\n";
  return banner;
}

LoadOutcome LoadLogFile(LoadState& state, const std::string& path) {
  LoadOutcome outcome;
  LoadState scratch;
  if (auto failure = DecodeFile(scratch, path)) {
    outcome.LogFailure = std::move(failure);
    return outcome;
  }
  state.ReportPath = DerivePath(path, ".info");
  outcome.ReportFailure = ReplaceFileContents(state.ReportPath, ReportBanner());
  AdoptTables(state, std::move(scratch));
  ++state.LoadSerial;
  return outcome;
}

LoadOutcome IngestPastedText(LoadState& state, std::string_view text, const std::string& programDir) {
  LoadOutcome outcome;
  state.ReportPath = programDir + "/temp.info";
  state.LogPath = programDir + "/temp.txt";
  outcome.ReportFailure = ReplaceFileContents(state.ReportPath, ReportBanner());
  state.SystRecords.Clear();
  state.MemsRecords.Clear();
  ++state.LoadSerial;
  ClassifyKeywordLines(state, text);
  return outcome;
}

}  // namespace teska
