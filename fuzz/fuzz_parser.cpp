// SPDX-License-Identifier: GPL-3.0-or-later
// One line of arbitrary bytes through the frame parser: no crash, no undefined
// behaviour, counts within the table, every decoded value finite.
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static teska::LoadState state;  // kept across inputs, as a long session keeps it
  if (state.SystRecords.Full() || state.MemsRecords.Full()) state = teska::LoadState{};
  const int systBefore = state.SystCount();
  const int memsBefore = state.MemsCount();
  teska::ClassifyLine(state, std::string_view(reinterpret_cast<const char*>(data), size));
  teska::fuzz::CheckRecords(state.SystRecords, systBefore + 1);
  teska::fuzz::CheckRecords(state.MemsRecords, memsBefore + 1);
  return 0;
}
