// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/frame_lines.h"

#include <algorithm>
#include <cstring>
#include <string>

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
// as the scan passes them. A line that reaches the text's end has its end as lastLine says.
class NumberingSink final : public KeywordLineSink {
 public:
  NumberingSink(std::span<char> text, LinePosition& position, FrameLineSink& sink, LineEnding lastLine,
                std::size_t longest, TooLongLines& tooLong)
      : text_(text),
        position_(position),
        sink_(sink),
        lastLine_(lastLine),
        longest_(longest),
        tooLong_(tooLong) {}

  void Take(const KeywordLine& line) override {
    CountLineEnds(Gap(line.Start), position_);
    position_.AfterCr = false;  // the line's own bytes stand between the last line end and the next
    cursor_ = line.End;
    if (line.End - line.Start > longest_) {
      ++tooLong_.Count;
      if (tooLong_.First.size() < TooLongLines::NumbersKept) tooLong_.First.push_back(position_.Lines + 1);
      return;
    }
    FrameLine frame;
    frame.Number = position_.Lines + 1;
    frame.Offset = position_.Offset + line.Start;
    frame.Text = text_.subspan(line.Start, line.End - line.Start);
    frame.HasSyst = line.HasSyst;
    frame.HasMems = line.HasMems;
    frame.End = line.End == text_.size() ? lastLine_ : LineEnding::Written;
    sink_.Take(frame);
  }

  // Counts the line ends after the last keyword line.
  void Finish() { CountLineEnds(Gap(text_.size()), position_); }

 private:
  std::string_view Gap(std::size_t end) const { return {text_.data() + cursor_, end - cursor_}; }

  std::span<char> text_;
  LinePosition& position_;
  FrameLineSink& sink_;
  LineEnding lastLine_;
  std::size_t longest_;
  TooLongLines& tooLong_;
  std::size_t cursor_ = 0;
};

// Whether a text without line ends holds a frame keyword.
class KeywordSeen final : public KeywordLineSink {
 public:
  void Take(const KeywordLine&) override { Seen = true; }
  bool Seen = false;
};

bool HoldsKeyword(std::string_view text) {
  KeywordSeen seen;
  ScanKeywordLines(text, seen);
  return seen.Seen;
}

std::size_t FirstLineEnd(std::span<const char> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') return i;
  }
  return bytes.size();
}

}  // namespace

FrameLineReader::FrameLineReader(FrameLineSink& sink, LinePosition start) : sink_(sink), position_(start) {}

std::span<char> FrameLineReader::Reserve(std::size_t size) {
  room_ = lines_.Reserve(size);
  return room_;
}

void FrameLineReader::Commit(std::size_t count) {
  if (passing_) {
    // Nothing is carried while a line is passed over: the room begins the buffer.
    const std::size_t end = FirstLineEnd(room_.first(count));
    PassOver(std::string_view(room_.data(), end));
    if (end == count) return;
    EndPassedLine();
    std::memmove(room_.data(), room_.data() + end, count - end);
    count -= end;
  }
  lines_.Commit(count, [this](std::span<char> text) { ReadLines(text, LineEnding::Written); });
  if (lines_.CarriedBytes() > longest_) StartPassingOver();
}

void FrameLineReader::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t piece = std::min(bytes.size(), FeedPiece);
    std::memcpy(Reserve(piece).data(), bytes.data(), piece);
    Commit(piece);
    bytes.remove_prefix(piece);
  }
}

void FrameLineReader::ReadLines(std::span<char> text, LineEnding lastLine) {
  NumberingSink numbering(text, position_, sink_, lastLine, longest_, tooLong_);
  ScanKeywordLines(std::string_view(text.data(), text.size()), numbering);
  numbering.Finish();
  position_.Offset += text.size();
}

void FrameLineReader::StartPassingOver() {
  passing_.emplace(PassedLine{});
  const std::span<char> carried = lines_.Carried();
  PassOver(std::string_view(carried.data(), carried.size()));
  lines_.DropCarried();
}

void FrameLineReader::PassOver(std::string_view bytes) {
  PassedLine& line = *passing_;
  if (!line.HasKeyword) {
    // A keyword may begin in the bytes before and end in these.
    std::string seam(line.Tail, line.TailSize);
    seam.append(bytes.substr(0, 3));
    line.HasKeyword = HoldsKeyword(seam) || HoldsKeyword(bytes);
  }
  std::string tail(line.Tail, line.TailSize);
  tail.append(bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 3)));
  tail = tail.substr(tail.size() - std::min<std::size_t>(tail.size(), 3));
  std::memcpy(line.Tail, tail.data(), tail.size());
  line.TailSize = tail.size();
  line.Bytes += bytes.size();
}

// The line passed over has ended: told where it held a keyword, and read past.
void FrameLineReader::EndPassedLine() {
  if (passing_->HasKeyword) {
    ++tooLong_.Count;
    if (tooLong_.First.size() < TooLongLines::NumbersKept) tooLong_.First.push_back(position_.Lines + 1);
  }
  position_.Offset += passing_->Bytes;
  position_.AfterCr = false;
  passing_.reset();
}

void FrameLineReader::Finish() {
  if (passing_) {
    EndPassedLine();
    ++position_.Lines;  // the last line, which had no line end
  } else if (const std::span<char> rest = lines_.Carried(); !rest.empty()) {
    ReadLines(rest, LineEnding::Missing);
    ++position_.Lines;  // the last line, which had no line end
    position_.AfterCr = false;
  }
  lines_.Release();
}

void FrameLineReader::EndBeforeUnfinishedLine() {
  const LinePosition before = position_;
  if (passing_) {
    EndPassedLine();
  } else if (const std::span<char> rest = lines_.Carried(); !rest.empty()) {
    ReadLines(rest, LineEnding::Missing);
  }
  position_ = before;
  lines_.Release();
}

}  // namespace teska
