// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/frame_identity.h"

#include <algorithm>
#include <numeric>

#include "core/parser.h"

namespace teska::archive {

std::string_view FrameIdentityText(std::string_view rawText, int& blanks) {
  // Only trailing spaces are cut. "ABC  " gives "ABC" and blanks 2; an all-blank line gives an
  // empty text and blanks equal to its length.
  const std::size_t end = rawText.find_last_not_of(' ');
  const std::size_t kept = end == std::string_view::npos ? 0 : end + 1;
  // Clamped so that a huge tail fits in an int.
  blanks = static_cast<int>(std::min<std::size_t>(rawText.size() - kept, INT32_MAX));
  return rawText.substr(0, kept);
}

void DecodeCopy(FrameKind kind, std::string_view text, int blanks, TelemetryRecord& record) {
  // Zero or fewer blanks decode the text exactly as stored.
  if (blanks <= 0) {
    DecodeFrame(kind, text, record);
    return;
  }
  // One blank decodes as any number of them: only whether the last token is followed by
  // one matters.
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back(' ');
  DecodeFrame(kind, line, record);
}

bool Agree(const TelemetryRecord& a, const TelemetryRecord& b) {
  // Only values both records carry are compared, so two records sharing no value agree.
  const std::bitset<ValueCount> both = a.Present & b.Present;
  for (std::size_t i = 0; i < ValueCount; ++i) {
    if (both.test(i) && !(a.Value[i] == b.Value[i])) return false;
  }
  return true;
}

void MergeInto(TelemetryRecord& merged, const TelemetryRecord& copy) {
  for (std::size_t i = 0; i < ValueCount; ++i) {
    // Skips values copy lacks and values merged already holds, so the first value merged in wins.
    if (!copy.Has(i) || merged.Has(i)) continue;
    merged.Value[i] = copy.Value[i];
    merged.Present.set(i);
  }
}

bool CarriesAllOf(const TelemetryRecord& a, const TelemetryRecord& b) {
  // True when b has no present value that a lacks, including when b carries nothing.
  return (b.Present & ~a.Present).none();
}

std::vector<std::vector<std::size_t>> GroupCopies(std::span<const CopyValues> copies) {
  std::vector<std::size_t> order(copies.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorting by values carried, then text, makes the grouping independent of input order.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const std::size_t carriedA = copies[a].Record->Present.count();
    const std::size_t carriedB = copies[b].Record->Present.count();
    if (carriedA != carriedB) return carriedA > carriedB;
    return copies[a].Text < copies[b].Text;
  });
  std::vector<std::vector<std::size_t>> groups;
  std::vector<TelemetryRecord> merged;
  for (const std::size_t i : order) {
    const TelemetryRecord& record = *copies[i].Record;
    // Agreeing with the merged values is agreeing with every copy: each value of it is one
    // that every copy carrying it holds.
    const auto joined = std::find_if(merged.begin(), merged.end(),
                                     [&](const TelemetryRecord& group) { return Agree(group, record); });
    // No existing frame agrees, so the copy starts a frame of its own with its values as that
    // frame's merged record.
    if (joined == merged.end()) {
      groups.push_back({i});
      merged.emplace_back();
      MergeInto(merged.back(), record);
      continue;
    }
    const auto at = static_cast<std::size_t>(joined - merged.begin());
    groups[at].push_back(i);
    // The group's merged values grow, so later copies are tested against everything the group
    // carries.
    MergeInto(*joined, record);
  }
  return groups;
}

}  // namespace teska::archive
