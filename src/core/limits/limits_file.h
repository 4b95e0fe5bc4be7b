// SPDX-License-Identifier: GPL-3.0-or-later
// The limits file: TOML, one table per channel keyed by its name as the exports write it
// (see LimitsNameOf), each with a warning and a critical range (the normal side) and the
// frames in a row that raise and clear its alarm:
//
//   ["Battery Voltage"]
//   warning  = { min = 7.0, max = 8.3 }
//   critical = { min = 6.6, max = 8.5, max_exclusive = true }
//   min_violations = 2        # frames in a row out of limits that raise the alarm (1)
//   min_conformance = 3       # frames in a row in limits that clear it (min_violations)
//
// A range sets min, max or both; min_exclusive and max_exclusive (false) leave its end
// out. A file with any mistake (not TOML, an unknown channel or key, a level other than
// warning and critical, a value of the wrong type, a range without ends or with min above
// max) is refused whole, with the line and column of its first mistake: nothing of it
// applies. The file is outside input: only a regular file of at most MaxLimitsFileBytes is
// read, and a FIFO or device in its place is refused without blocking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "core/limits/limits.h"

namespace teska::limits {

inline constexpr std::size_t MaxLimitsFileBytes = std::size_t{1} << 20;
// The most frames in a row min_violations and min_conformance may ask for.
inline constexpr std::int64_t MaxPersistenceFrames = 1'000'000;

// Why a limits file was refused, where no errno says it.
enum class LimitsError {
  TooLarge = 1,  // over MaxLimitsFileBytes
  Mistake,       // its text: Line, Column and What say where and what
};
const std::error_category& LimitsErrorCategory();
std::error_code make_error_code(LimitsError error);

struct LimitsFailure {
  std::string Path;
  // An errno value, IoError::NotARegularFile or a LimitsError.
  std::error_code Code;
  // Where the mistake starts, counted from 1; both 0 when the failure is not about a place
  // in the text.
  std::uint32_t Line = 0;
  std::uint32_t Column = 0;
  std::string What;  // what is wrong, for LimitsError::Mistake

  // "<path>:<line>:<column>: <what>", or "<path>: <reason>".
  std::string Message() const;
  bool operator==(const LimitsFailure&) const = default;
};

struct [[nodiscard]] LimitsReading {
  LimitSet Limits;  // empty when Failure is set
  std::optional<LimitsFailure> Failure;

  bool Read() const { return !Failure.has_value(); }
};

// Reads and checks the limits file at path.
LimitsReading ReadLimitsFile(const std::string& path);

// Checks the text of a limits file; name stands for its path in a failure.
LimitsReading ParseLimitsText(std::string_view text, const std::string& name);

}  // namespace teska::limits

template <>
struct std::is_error_code_enum<teska::limits::LimitsError> : std::true_type {};
