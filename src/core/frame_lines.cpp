// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/frame_lines.h"

#include <algorithm>
#include <cstring>

#include "core/keyword_scan.h"

namespace teska {
namespace {

constexpr std::size_t FeedPiece = 1 << 20;

// Counts the line ends of text into position; a CR LF pair is one.
void CountLineEnds(std::string_view text, LinePosition& position) {
  for (const char c : text) {
    if (c == '\n') {
      if (!position.AfterCr) ++position.Lines;
      position.AfterCr = false;
    } else if (c == '\r') {
      ++position.Lines;
      position.AfterCr = true;
    } else {
      position.AfterCr = false;
    }
  }
}

// Numbers the keyword lines of one text: the line ends between them are counted
// as the scan passes them.
class NumberingSink final : public KeywordLineSink {
 public:
  NumberingSink(std::span<char> text, LinePosition& position, FrameLineSink& sink)
      : text_(text), position_(position), sink_(sink) {}

  void Take(const KeywordLine& line) override {
    CountLineEnds(Gap(line.Start), position_);
    position_.AfterCr = false;  // the line's own bytes stand between the last line end and the next
    cursor_ = line.End;
    FrameLine frame;
    frame.Number = position_.Lines + 1;
    frame.Offset = position_.Offset + line.Start;
    frame.Text = text_.subspan(line.Start, line.End - line.Start);
    frame.HasSyst = line.HasSyst;
    frame.HasMems = line.HasMems;
    sink_.Take(frame);
  }

  // Counts the line ends after the last keyword line.
  void Finish() { CountLineEnds(Gap(text_.size()), position_); }

 private:
  std::string_view Gap(std::size_t end) const { return {text_.data() + cursor_, end - cursor_}; }

  std::span<char> text_;
  LinePosition& position_;
  FrameLineSink& sink_;
  std::size_t cursor_ = 0;
};

}  // namespace

FrameLineReader::FrameLineReader(FrameLineSink& sink, LinePosition start) : sink_(sink), position_(start) {}

std::span<char> FrameLineReader::Reserve(std::size_t size) {
  return lines_.Reserve(size);
}

void FrameLineReader::Commit(std::size_t count) {
  lines_.Commit(count, [this](std::span<char> text) { ReadLines(text); });
}

void FrameLineReader::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t piece = std::min(bytes.size(), FeedPiece);
    std::memcpy(Reserve(piece).data(), bytes.data(), piece);
    Commit(piece);
    bytes.remove_prefix(piece);
  }
}

void FrameLineReader::ReadLines(std::span<char> text) {
  NumberingSink numbering(text, position_, sink_);
  ScanKeywordLines(std::string_view(text.data(), text.size()), numbering);
  numbering.Finish();
  position_.Offset += text.size();
}

void FrameLineReader::Finish() {
  const std::span<char> rest = lines_.Carried();
  if (!rest.empty()) {
    ReadLines(rest);
    ++position_.Lines;  // the last line, which had no line end
    position_.AfterCr = false;
  }
  lines_.Release();
}

}  // namespace teska
