// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes appended to a followed log in random pieces, read in random
// bounded updates: the follower must end with exactly the tables and report that
// one load of the final file gives. The first input byte seeds the splits.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "core/ingest.h"
#include "core/log_follower.h"
#include "fuzz_support.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path dir = [] {
    auto made = std::filesystem::temp_directory_path() / ("teska-fuzz-follow-" + std::to_string(getpid()));
    std::filesystem::create_directories(made);
    return made;
  }();
  return dir;
}

void Append(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
}

std::string ReadAll(const std::string& path) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) std::abort();
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
  std::fclose(file);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::minstd_rand random(data[0]);
  // The final log ends with a line end: a partial last line waits for its end by design.
  const std::string text = std::string(reinterpret_cast<const char*>(data) + 1, size - 1) + "\n";
  const std::string followedLog = (Folder() / "followed.txt").string();
  const std::string loadedLog = (Folder() / "loaded.txt").string();
  std::filesystem::remove(followedLog);
  Append(followedLog, "");

  teska::LoadState followed;
  teska::LogFollower follower(followed, followedLog);
  for (std::size_t written = 0; written < text.size();) {
    const std::size_t piece = std::min<std::size_t>(text.size() - written, 1 + random() % 64);
    Append(followedLog, std::string_view(text).substr(written, piece));
    written += piece;
    teska::FollowUpdate update;
    do {
      update = follower.Update(1 + random() % 96);
      if (update.LogFailure || update.Vanished || update.ReportFailure) std::abort();
    } while (update.MoreToRead);
  }
  if (follower.Offset() != text.size()) std::abort();
  const std::string followedReport = ReadAll(followed.ReportPath);

  std::filesystem::remove(loadedLog);
  Append(loadedLog, text);
  teska::LoadState loaded;
  if (!teska::LoadLogFile(loaded, loadedLog).Loaded()) std::abort();
  teska::fuzz::CheckSameTable(followed.SystRecords, loaded.SystRecords);
  teska::fuzz::CheckSameTable(followed.MemsRecords, loaded.MemsRecords);
  if (followedReport != ReadAll(loaded.ReportPath)) std::abort();
  return 0;
}
