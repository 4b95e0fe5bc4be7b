#include "core/ingest.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "core/parser.h"

namespace teska {
namespace {

constexpr std::size_t BlockSize = 1 << 20;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

std::uint32_t LowerWord(const char* text) {
  std::uint32_t word;
  std::memcpy(&word, text, 4);
  return word | 0x20202020u;  // lower-cases ASCII letters; other bytes never match a keyword
}

// Position of the first ASCII-case-insensitive "SYST" or "MEMS" at or after pos.
// Most of a receiver log is noise, so the scan first tests 16 positions at a time
// for a keyword's first and last letter, a loop the compiler vectorises.
std::size_t FindKeyword(std::string_view text, std::size_t pos) {
  static const std::uint32_t syst = LowerWord("syst");
  static const std::uint32_t mems = LowerWord("mems");
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  constexpr std::size_t Chunk = 16;
  for (; pos + Chunk + 3 <= text.size(); pos += Chunk) {
    bool candidate = false;
    for (std::size_t j = 0; j < Chunk; ++j) {
      const unsigned first = bytes[pos + j] | 0x20u;
      const unsigned last = bytes[pos + j + 3] | 0x20u;
      candidate |= (first == 's' && last == 't') || (first == 'm' && last == 's');
    }
    if (!candidate) continue;
    for (std::size_t j = 0; j < Chunk; ++j) {
      const std::uint32_t word = LowerWord(text.data() + pos + j);
      if (word == syst || word == mems) return pos + j;
    }
  }
  for (; pos + 4 <= text.size(); ++pos) {
    const std::uint32_t word = LowerWord(text.data() + pos);
    if (word == syst || word == mems) return pos;
  }
  return std::string_view::npos;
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
    std::size_t start = hit;
    while (start > pos && !IsLineEnd(text[start - 1])) --start;
    std::size_t end = hit;
    while (end < text.size() && !IsLineEnd(text[end])) ++end;
    ClassifyLine(state, text.substr(start, end - start));
    pos = end;
  }
}

std::size_t EndOfLastLine(std::string_view text) {
  for (std::size_t i = text.size(); i > 0; --i) {
    if (IsLineEnd(text[i - 1])) return i;
  }
  return 0;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads the file block by block into scratch; only the unfinished last line is
// carried from one block to the next, so memory stays bounded by the longest line.
std::optional<IoFailure> DecodeFile(LoadState& scratch, const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return IoFailure{path, std::generic_category().message(errno)};
  std::setvbuf(file.get(), nullptr, _IONBF, 0);

  std::string buffer;
  std::size_t carried = 0;
  while (true) {
    buffer.resize(carried + BlockSize);
    const std::size_t got = std::fread(buffer.data() + carried, 1, BlockSize, file.get());
    if (std::ferror(file.get())) return IoFailure{path, std::generic_category().message(errno)};
    const std::string_view text(buffer.data(), carried + got);
    if (got == 0) {
      ClassifyKeywordLines(scratch, text);
      return std::nullopt;
    }
    const std::size_t complete = EndOfLastLine(text);
    ClassifyKeywordLines(scratch, text.substr(0, complete));
    carried = text.size() - complete;
    std::memmove(buffer.data(), buffer.data() + complete, carried);
  }
}

void AdoptTables(LoadState& state, LoadState&& scratch) {
  state.SystRecords = std::move(scratch.SystRecords);
  state.MemsRecords = std::move(scratch.MemsRecords);
  state.CurrentLine = std::move(scratch.CurrentLine);
  state.LineTokens = std::move(scratch.LineTokens);
}

}  // namespace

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
  return outcome;
}

LoadOutcome IngestPastedText(LoadState& state, std::string_view text, const std::string& programDir) {
  LoadOutcome outcome;
  state.ReportPath = programDir + "/temp.info";
  state.LogPath = programDir + "/temp.txt";
  outcome.ReportFailure = ReplaceFileContents(state.ReportPath, ReportBanner());
  state.SystRecords.Clear();
  state.MemsRecords.Clear();
  ClassifyKeywordLines(state, text);
  return outcome;
}

}  // namespace teska
