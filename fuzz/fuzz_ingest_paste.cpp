// Arbitrary bytes as pasted text: ingestion must decode exactly what plain
// line-by-line reading decodes.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/ingest.h"
#include "fuzz_support.h"

namespace {
const std::string& ProgramDir() {
  static const std::string dir = [] {
    const auto path =
        std::filesystem::temp_directory_path() / ("teska-fuzz-paste-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  teska::LoadState state;
  const teska::LoadOutcome outcome = teska::IngestPastedText(state, text, ProgramDir());
  if (!outcome.Loaded() || outcome.ReportFailure) std::abort();
  teska::fuzz::CheckSameAsLineByLine(state, text);
  return 0;
}
