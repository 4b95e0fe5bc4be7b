// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as pasted text: ingestion must decode exactly what plain
// line-by-line reading decodes.
#include <cstdint>
#include <string>

#include "core/ingest.h"
#include "fuzz_support.h"

namespace {
const std::string& ProgramDir() {
  static const teska::fuzz::TempFolder folder("teska-fuzz-paste");
  return folder.Path();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  teska::LoadState state;
  const teska::LoadOutcome outcome = teska::IngestPastedText(state, text, ProgramDir());
  if (!outcome.Loaded() || outcome.ReportFailure) std::abort();
  // A paste ends where the person chose: its last line counts as it stands.
  teska::fuzz::CheckSameAsLineByLine(state, text, teska::LineEnding::Written);
  return 0;
}
