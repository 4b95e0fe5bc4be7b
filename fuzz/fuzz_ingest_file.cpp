// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a log file: the streaming reader must decode exactly what
// plain line-by-line reading of the whole text decodes.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/ingest.h"
#include "fuzz_support.h"

namespace {
const std::string& LogPath() {
  static const teska::fuzz::TempFolder folder("teska-fuzz-file");
  static const std::string path = folder.Path() + "/beacon.txt";
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(LogPath().c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  teska::LoadState state;
  const teska::LoadOutcome outcome = teska::LoadLogFile(state, LogPath());
  if (!outcome.Loaded() || outcome.ReportFailure) std::abort();
  // A file is read to its end: a last line without a line end may have been cut.
  teska::fuzz::CheckSameAsLineByLine(state, std::string_view(reinterpret_cast<const char*>(data), size),
                                     teska::LineEnding::Missing);
  return 0;
}
