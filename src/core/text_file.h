// Whole-file writes that never leave a half-written file behind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace teska {

// A file operation that failed: which file, and the system's reason.
struct IoFailure {
  std::string Path;
  std::string Reason;

  // "<path>: <reason>", for a status line or a message box.
  std::string Message() const { return Path + ": " + Reason; }
  bool operator==(const IoFailure&) const = default;
};

// Replaces the file at path with bytes. A regular (or missing) target is written
// to a new file beside it and renamed over it once complete, so readers and a
// crash mid-write never see a truncated file and a failed write keeps the old
// one. Anything else at the path (a device such as /dev/null) is written in place.
std::optional<IoFailure> ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace teska
