// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-built loads, a display that records what it was given, and temp folders,
// shared by the frame view and output file tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/records.h"
#include "present/frame_view.h"
#include "support/example_frames.h"
#include "support/test_support.h"

namespace teska::testing {

// Numbers as the satellite writes them, with a full stop.
inline const NumberStyle Plain{"."};

// The values the example SYST line decodes to: readings in double arithmetic on single-precision counts.
inline std::array<double, ValueCount> ExampleSystValues() {
  const auto count = [](int raw) { return static_cast<double>(static_cast<float>(raw)); };
  // clang-format off
  return {725, 2, 14, 60, 1, 26.25, 500, 25.5, 512, 25, 0, 24.5, 0, 24, 0, -1, 0, 0,
          count(0x0C00) / 2 / 2047 * 25, count(0x0800) / 2 / 2047 * 5, count(0x0100) / 2 / 2047 * 0.5 * 1000};
  // clang-format on
}

// A frame that carried every value.
inline void AppendRecord(RecordTable& table, const std::array<double, ValueCount>& values,
                         const std::string& rawText) {
  TelemetryRecord* record = table.Append();
  ASSERT_NE(record, nullptr);
  record->Value = values;
  record->Present.set();
  record->RawText = rawText;
}

// A record whose only nonzero values are the given leading ones.
inline std::array<double, ValueCount> LeadingValues(std::initializer_list<double> leading) {
  std::array<double, ValueCount> values{};
  std::size_t i = 0;
  for (const double v : leading) values[i++] = v;
  return values;
}

// Remembers every view it was asked to show.
class RecordingDisplay : public FrameDisplay {
 public:
  void PutSystView(const FrameView& view) override { SystViews.push_back(view); }
  void PutMemsView(const FrameView& view) override { MemsViews.push_back(view); }

  std::vector<FrameView> SystViews;
  std::vector<FrameView> MemsViews;
};

}  // namespace teska::testing
