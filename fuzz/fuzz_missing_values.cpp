// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary log bytes, read as a log is read: every value of every frame is present,
// with exactly the value its line alone decodes to, or missing, holding 0 and shown
// and exported as nothing; never a value left over from another frame. Each line is
// also decoded on its own, in a load of its own, so that nothing can leak into it.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/ingest.h"
#include "fuzz_support.h"
#include "present/frame_view.h"
#include "present/output_files.h"

namespace {

using teska::TelemetryRecord;

// Each line in a load of its own, the records in line order.
struct LineByLine {
  std::vector<TelemetryRecord> Syst;
  std::vector<TelemetryRecord> Mems;
};

LineByLine DecodeEachLineAlone(std::string_view text) {
  LineByLine records;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    teska::LoadState alone;
    teska::ClassifyLine(alone, text.substr(start, end - start));
    if (alone.SystCount() == 1) records.Syst.push_back(alone.SystRecords(1));
    if (alone.MemsCount() == 1) records.Mems.push_back(alone.MemsRecords(1));
    if (end == text.size()) break;
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return records;
}

// Whether value i of a frame with these raw tokens is a reading, by the rules for
// what a number is: the unused SYST value always; otherwise a token that is there,
// is not the possibly cut last token of a short frame, and reads in its channel's form.
bool ExpectedPresent(const TelemetryRecord& record, bool syst, int i) {
  if (syst && i == 17) return true;
  const teska::FrameTokens tokens = teska::SplitFrameTokens(record.RawText, 0);
  const std::size_t carried = syst ? teska::SystFrameValues : teska::MemsFrameValues;
  std::size_t usable = tokens.Count;
  if (usable > 0 && usable < carried) --usable;
  const auto index = static_cast<std::size_t>(i);
  if (index >= usable || index >= carried) return false;
  const std::string_view token = tokens.Tokens[index];
  const bool decimal = !syst || i <= 4;
  return decimal ? teska::ReadDecimal(token).has_value() : teska::HexToSingle(token).has_value();
}

// The fields of one export row, without the CR LF.
std::vector<std::string> RowFields(const TelemetryRecord& record, int values) {
  std::string row;
  teska::AppendCsvRow(row, record, values, teska::NumberStyle{"."});
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t semicolon; (semicolon = row.find(';', start)) != std::string::npos; start = semicolon + 1)
    fields.push_back(row.substr(start, semicolon - start));
  if (row.substr(start) != "\r\n") std::abort();
  return fields;
}

void CheckTable(const teska::LoadState& state, bool syst, const std::vector<TelemetryRecord>& alone) {
  const teska::RecordTable& table = syst ? state.SystRecords : state.MemsRecords;
  const int values = syst ? teska::SystFrameValues : teska::MemsFrameValues;
  const int firstChannel = syst ? 0 : teska::FirstMemsChannel;
  if (static_cast<std::size_t>(table.Count()) + static_cast<std::size_t>(table.Dropped()) != alone.size())
    std::abort();
  const teska::NumberStyle style{"."};
  for (int n = 1; n <= table.Count(); ++n) {
    const TelemetryRecord& record = table(n);
    const TelemetryRecord& expected = alone[static_cast<std::size_t>(n - 1)];
    if (record.RawText != expected.RawText || record.Present != expected.Present) std::abort();
    const teska::FrameView view =
        syst ? teska::BuildSystView(state, n, style) : teska::BuildMemsView(state, n, style);
    const std::vector<std::string> fields = RowFields(record, values);
    if (fields.size() != static_cast<std::size_t>(values)) std::abort();
    for (int i = 0; i < teska::ValueCount; ++i) {
      const auto index = static_cast<std::size_t>(i);
      const bool present = record.Has(index);
      if (present != (i < values && ExpectedPresent(record, syst, i))) std::abort();
      // A reading is the one its line gives; a missing value holds +0, nothing stale.
      const double want = present ? expected.Value[index] : 0.0;
      if (std::memcmp(&record.Value[index], &want, sizeof want) != 0) std::abort();
      if (i >= values) continue;
      const auto channel = static_cast<std::size_t>(firstChannel + i);
      if (view.ChannelTexts[channel].empty() == present || view.Missing.test(channel) == present)
        std::abort();
      if (fields[index].empty() == present) std::abort();
    }
    if (view.ElapsedText.empty() == record.Has(0)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  teska::LoadState state;
  teska::LogDecoder decoder(state);
  decoder.Feed(text);
  decoder.Finish(teska::LineEnding::Written);
  const LineByLine alone = DecodeEachLineAlone(text);
  CheckTable(state, true, alone.Syst);
  CheckTable(state, false, alone.Mems);
  return 0;
}
