// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/limits/limits_file.h"

#include <toml++/toml.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <new>
#include <utility>

#include "core/open_log.h"

namespace teska::limits {
namespace {

class LimitsErrorCategoryImpl : public std::error_category {
 public:
  const char* name() const noexcept override { return "teska-limits"; }

  std::string message(int value) const override {
    switch (static_cast<LimitsError>(value)) {
      case LimitsError::TooLarge:
        return "too large for a limits file (over 1 MiB)";
      case LimitsError::Mistake:
        return "not a valid limits file";
    }
    return "unknown limits file error";
  }
};

// Names quoted from the file are cut to this many bytes in a message, and the parser's
// words (which may quote the file too) to DescriptionBytes: a key may be as long as the file.
constexpr std::size_t QuotedBytes = 60;
constexpr std::size_t DescriptionBytes = 200;

// How much of text to keep for at most bytes, ending on a character boundary of UTF-8.
std::size_t CutAt(std::string_view text, std::size_t bytes) {
  std::size_t end = std::min(text.size(), bytes);
  while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

// Text from the file, quoted for a message: control characters escaped, a long text cut.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  const std::size_t end = CutAt(text, QuotedBytes);
  for (const char c : text.substr(0, end)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\') {
      constexpr char Hex[] = "0123456789ABCDEF";
      quoted += c == '"' || c == '\\' ? std::string{'\\', c}
                                      : std::string{'\\', 'x', Hex[byte >> 4], Hex[byte & 15]};
    } else {
      quoted += c;
    }
  }
  if (end < text.size()) quoted += "...";
  return quoted + "\"";
}

std::string Number(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, error == std::errc() ? end : buffer);
}

// A name compared loosely: trailing blanks gone, letters in lower case.
std::string Loosely(std::string_view name) {
  std::string loose(name.substr(0, name.find_last_not_of(' ') + 1));
  for (char& c : loose) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return loose;
}

// What is wrong with a channel name that names no channel, and how it would be right.
std::string UnknownChannel(std::string_view name) {
  if (name == "Time")
    return "unknown channel \"Time\": the two mission times are \"SYST Time\" and \"MEMS Time\"";
  if (name == "not used") return "channel \"not used\" carries no value to limit";
  for (const std::string_view key : {"warning", "critical", "min_violations", "min_conformance"}) {
    if (name == key) {
      return std::string(key) +
             " stands outside any channel's table: write it under its channel's name, such " +
             "as [\"Battery Voltage\"]";
    }
  }
  for (int channel = 0; channel < ChannelCount; ++channel) {
    if (CanHaveLimits(channel) && Loosely(LimitsNameOf(channel)) == Loosely(name)) {
      return "unknown channel " + Quoted(name) + ": the name is \"" + LimitsNameOf(channel) +
             "\", as the exports write it";
    }
  }
  return "unknown channel " + Quoted(name);
}

// The first mistake of a text in reading order, whichever order the checks meet them in:
// a table's keys come sorted, not as written.
class Mistakes {
 public:
  void Note(const toml::source_position& at, std::string what) {
    if (Before(at)) first_.emplace(at, std::move(what));
  }
  // Whether a mistake at would come before the first so far, for a message that costs
  // something to make.
  bool Before(const toml::source_position& at) const { return !first_ || Earlier(at, first_->first); }
  // The same, at the key that names what is wrong.
  void Note(const toml::key& key, std::string what) { Note(key.source().begin, std::move(what)); }

  const std::optional<std::pair<toml::source_position, std::string>>& First() const { return first_; }

 private:
  // A place the parser could not tell (line 0) comes after every known place.
  static bool Earlier(const toml::source_position& a, const toml::source_position& b) {
    if (a.line == 0) return false;
    return b.line == 0 || a < b;
  }

  std::optional<std::pair<toml::source_position, std::string>> first_;
};

std::optional<double> FiniteNumber(const toml::node& node) {
  if (!node.is_number()) return std::nullopt;
  const std::optional<double> value = node.value<double>();
  return value && std::isfinite(*value) ? value : std::nullopt;
}

// A range's min or max into range.
void ReadEnd(std::string_view end, const toml::node& node, std::optional<double>& into, Mistakes& mistakes) {
  if (!node.is_number()) return mistakes.Note(node.source().begin, std::string(end) + " must be a number");
  into = FiniteNumber(node);
  if (!into) mistakes.Note(node.source().begin, std::string(end) + " must be a finite number");
}

void ReadFlag(std::string_view flag, const toml::node& node, bool& into, Mistakes& mistakes) {
  if (const toml::value<bool>* value = node.as_boolean()) {
    into = value->get();
  } else {
    mistakes.Note(node.source().begin, std::string(flag) + " must be true or false");
  }
}

// What is wrong with the ends of a range that read well one by one, if anything.
std::optional<std::string> EndsMistake(const Range& range, bool minExclusiveSet, bool maxExclusiveSet,
                                       std::string_view level) {
  const std::string where = " in the " + std::string(level) + " range";
  if (!range.Min && !range.Max) return "the " + std::string(level) + " range sets neither min nor max";
  if (minExclusiveSet && !range.Min) return "min_exclusive without min" + where;
  if (maxExclusiveSet && !range.Max) return "max_exclusive without max" + where;
  if (!range.Min || !range.Max) return std::nullopt;
  if (*range.Min > *range.Max)
    return "min " + Number(*range.Min) + " is above max " + Number(*range.Max) + where;
  if (*range.Min == *range.Max && (range.MinExclusive || range.MaxExclusive)) {
    return "the " + std::string(level) + " range holds no value: min and max are both " + Number(*range.Min) +
           " and an end is exclusive";
  }
  return std::nullopt;
}

// One level's range, from the table under levelKey.
std::optional<Range> ReadRange(const toml::key& levelKey, const toml::node& node, Mistakes& mistakes) {
  const std::string_view level = levelKey.str();
  const toml::table* table = node.as_table();
  if (!table) {
    mistakes.Note(node.source().begin,
                  std::string(level) + " must be a table such as { min = 7.0, max = 8.3 }");
    return std::nullopt;
  }
  Mistakes own;
  Range range;
  bool minExclusiveSet = false;
  bool maxExclusiveSet = false;
  for (const auto& [key, value] : *table) {
    const std::string_view name = key.str();
    if (name == "min") {
      ReadEnd(name, value, range.Min, own);
    } else if (name == "max") {
      ReadEnd(name, value, range.Max, own);
    } else if (name == "min_exclusive") {
      minExclusiveSet = true;
      ReadFlag(name, value, range.MinExclusive, own);
    } else if (name == "max_exclusive") {
      maxExclusiveSet = true;
      ReadFlag(name, value, range.MaxExclusive, own);
    } else {
      own.Note(key, "unknown key " + Quoted(name) + " in the " + std::string(level) +
                        " range: expected min, max, min_exclusive or max_exclusive");
    }
  }
  if (!own.First()) {
    if (auto mistake = EndsMistake(range, minExclusiveSet, maxExclusiveSet, level))
      own.Note(levelKey, *mistake);
  }
  if (own.First()) {
    mistakes.Note(own.First()->first, own.First()->second);
    return std::nullopt;
  }
  return range;
}

std::optional<std::int64_t> ReadFrames(const toml::key& key, const toml::node& node, Mistakes& mistakes) {
  const std::optional<std::int64_t> frames = node.is_integer() ? node.value<std::int64_t>() : std::nullopt;
  if (frames && *frames >= 1 && *frames <= MaxPersistenceFrames) return frames;
  mistakes.Note(node.source().begin, std::string(key.str()) + " must be a whole number from 1 to " +
                                         std::to_string(MaxPersistenceFrames));
  return std::nullopt;
}

// One channel's table.
std::optional<ChannelLimits> ReadChannel(const toml::key& channelKey, const toml::node& node,
                                         Mistakes& mistakes) {
  const toml::table* table = node.as_table();
  if (!table) {
    mistakes.Note(node.source().begin, Quoted(channelKey.str()) + " must be a table of its limits");
    return std::nullopt;
  }
  Mistakes own;
  ChannelLimits limits;
  std::optional<std::int64_t> violations;
  std::optional<std::int64_t> conformance;
  for (const auto& [key, value] : *table) {
    const std::string_view name = key.str();
    if (name == "warning") {
      limits.Warning = ReadRange(key, value, own);
    } else if (name == "critical") {
      limits.Critical = ReadRange(key, value, own);
    } else if (name == "min_violations") {
      violations = ReadFrames(key, value, own);
    } else if (name == "min_conformance") {
      conformance = ReadFrames(key, value, own);
    } else if (value.is_table()) {
      own.Note(key, "unknown level " + Quoted(name) + " for " + Quoted(channelKey.str()) +
                        ": the levels are warning and critical");
    } else {
      own.Note(key, "unknown key " + Quoted(name) + " for " + Quoted(channelKey.str()) +
                        ": expected warning, critical, min_violations or min_conformance");
    }
  }
  // A misspelt level says more about what is wrong than the missing range it leaves.
  if (!own.First() && !table->contains("warning") && !table->contains("critical")) {
    own.Note(channelKey, Quoted(channelKey.str()) + " sets neither a warning nor a critical range");
  }
  if (own.First()) {
    mistakes.Note(own.First()->first, own.First()->second);
    return std::nullopt;
  }
  limits.Frames.MinViolations = violations.value_or(1);
  limits.Frames.MinConformance = conformance.value_or(limits.Frames.MinViolations);
  return limits;
}

// The parser's own words for what is not TOML. Its versions up to 3.4.0 at least garble the name of
// a table defined twice when the name is quoted (as channel names are): the place the
// message gives names the table, so the garbled name is left out.
std::string Description(const toml::parse_error& error) {
  std::string description(error.description());
  constexpr std::string_view Redefined = "cannot redefine existing ";
  if (const std::size_t at = description.find(Redefined); at != std::string::npos) {
    description.erase(std::min(description.size(), description.find(" '", at)));
  }
  if (const std::size_t end = CutAt(description, DescriptionBytes); end < description.size()) {
    description.erase(end);
    description += "...";
  }
  return description;
}

LimitsReading Refused(LimitsFailure failure) {
  LimitsReading reading;
  reading.Failure = std::move(failure);
  return reading;
}

// A file refused as a whole, for a reason no place in its text explains.
LimitsReading RefusedFile(const std::string& path, std::error_code code) {
  return Refused({path, code, 0, 0, {}});
}

LimitsReading RefusedAt(const std::string& name, const toml::source_position& at, std::string what) {
  return Refused({name, LimitsError::Mistake, at.line, at.column, std::move(what)});
}

// The text parsed and checked; std::bad_alloc when memory runs out.
LimitsReading CheckLimitsText(std::string_view text, const std::string& name) {
  toml::table root;
  try {
    root = toml::parse(text, name);
  } catch (const toml::parse_error& error) {
    return RefusedAt(name, error.source().begin, "not TOML: " + Description(error));
  }
  Mistakes mistakes;
  LimitsReading reading;
  for (const auto& [key, node] : root) {
    const std::optional<int> channel = ChannelOfLimitsName(key.str());
    if (!channel) {
      if (mistakes.Before(key.source().begin)) mistakes.Note(key, UnknownChannel(key.str()));
      continue;
    }
    if (const auto limits = ReadChannel(key, node, mistakes)) reading.Limits.Set(*channel, *limits);
  }
  if (const auto& first = mistakes.First()) return RefusedAt(name, first->first, first->second);
  return reading;
}

}  // namespace

const std::error_category& LimitsErrorCategory() {
  static const LimitsErrorCategoryImpl category;
  return category;
}

std::error_code make_error_code(LimitsError error) {
  return {static_cast<int>(error), LimitsErrorCategory()};
}

std::string LimitsFailure::Message() const {
  if (Code == LimitsError::Mistake) {
    return Path + ":" + std::to_string(Line) + ":" + std::to_string(Column) + ": " + What;
  }
  return Path + ": " + Code.message();
}

LimitsReading ParseLimitsText(std::string_view text, const std::string& name) {
  // The parsed tree of the largest file takes some tens of MiB: under a tight memory limit
  // the file is refused, and the program goes on.
  try {
    return CheckLimitsText(text, name);
  } catch (const std::bad_alloc&) {
    return RefusedFile(name, std::make_error_code(std::errc::not_enough_memory));
  }
}

LimitsReading ReadLimitsFile(const std::string& path) {
  OpenedLog file = OpenLog(path);
  if (!file.Opened()) return RefusedFile(path, file.Failure->Code);
  if (file.Size > MaxLimitsFileBytes) return RefusedFile(path, LimitsError::TooLarge);
  std::string text;
  try {
    // One byte more than a limits file may hold tells a file that grew since it was opened.
    text.resize(MaxLimitsFileBytes + 1);
  } catch (const std::bad_alloc&) {
    return RefusedFile(path, std::make_error_code(std::errc::not_enough_memory));
  }
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(file.File.Get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return RefusedFile(path, std::error_code(errno, std::generic_category()));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > MaxLimitsFileBytes) return RefusedFile(path, LimitsError::TooLarge);
  text.resize(got);
  return ParseLimitsText(text, path);
}

}  // namespace teska::limits
