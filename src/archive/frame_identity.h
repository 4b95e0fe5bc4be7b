// SPDX-License-Identifier: GPL-3.0-or-later
// The identity rule for the copies of one frame, without any store: when two copies of one
// kind at one mission time (in one boot) are one frame, what that frame then carries, and
// how the distinct copies at one mission time fall into frames whatever the order they came in.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace teska::archive {

// The identity of a frame text: the upper-cased line from its keyword on, without
// trailing blanks; blanks gets how many were cut.
std::string_view FrameIdentityText(std::string_view rawText, int& blanks);

// Decodes a stored copy (its identity text and the blanks cut from it) exactly as its line
// was decoded: a frame of one token reads its mission time only with a blank after it.
void DecodeCopy(FrameKind kind, std::string_view text, int blanks, TelemetryRecord& record);

// Whether two copies are one frame: every value that both carry is equal. A value one of
// them does not carry (cut off, or damaged) takes no part.
bool Agree(const TelemetryRecord& a, const TelemetryRecord& b);

// Gives merged each value that copy carries and merged does not; a value merged carries is
// never replaced.
void MergeInto(TelemetryRecord& merged, const TelemetryRecord& copy);

// Whether every value that b carries, a carries too.
bool CarriesAllOf(const TelemetryRecord& a, const TelemetryRecord& b);

// A copy as the grouping sees it.
struct CopyValues {
  std::string_view Text;
  const TelemetryRecord* Record = nullptr;
};

// The frames that the distinct copies at one mission time make, each a list of indexes into
// copies: the copies in the order of the most values carried first (ties by text as bytes),
// each joining the first frame all of whose copies it agrees with, or making a frame of its
// own. Copies that disagree on a value both carry are then in different frames: a conflict.
// The same copies give the same frames in whatever order they were given.
std::vector<std::vector<std::size_t>> GroupCopies(std::span<const CopyValues> copies);

}  // namespace teska::archive
